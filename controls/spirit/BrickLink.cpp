#include "BrickLink.h"

#include "InProcessLink.h"
#include "brick/VirtualBrick.h"
#include "desktop/InstallLayout.h"
#include "link/LinkClient.h"
#include "link/LinkSettings.h"
#include "world/Scenes.h"

namespace spirit {

std::unique_ptr<dravik::Link> makeBrickLink(const QByteArray& settingsBytes)
{
    // The settings file may override the kind the persisted bytes name.
    dravik::link::LinkSettings settings = dravik::link::LinkSettings::load(settingsBytes);
    if (settings.valid() && settings.kind == dravik::link::LinkKind::Virtual) {
        // The brick drives a world; a scene that does not load is a settings error,
        // which the client below reports at OpenLink.
        world::WorldResult made = world::makeWorld(
            settings.scene.isEmpty() ? QLatin1String(world::kDefaultScene) : settings.scene, {}, settings.sceneBaseDir);
        if (made.ok()) {
            brick::BrickOptions options;
            options.sharedEnvironment = std::shared_ptr<brick::Environment>(std::move(made.value));
            return std::make_unique<InProcessLink>(std::make_unique<brick::VirtualBrick>(std::move(options)));
        }
        settings.addError(made.description);
    }
    // The brick server is started on demand from the program's own folder. Bad
    // settings are reported by the client when the link is to be opened.
    return std::make_unique<dravik::link::LinkClient>(std::move(settings), dravik::install::helperProgram(QStringLiteral("brick-sim")));
}

} // namespace spirit
