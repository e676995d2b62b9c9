#include "BrickLink.h"

#include "InProcessLink.h"
#include "PersistedState.h"
#include "brick/VirtualBrick.h"

namespace spirit {

std::unique_ptr<dravik::BrickCalls> makeBrickLink(const QByteArray& settingsBytes)
{
    const auto linkType = settingsBytes.size() >= 6
                              ? std::uint16_t(std::uint8_t(settingsBytes[4]) | (std::uint8_t(settingsBytes[5]) << 8))
                              : std::uint16_t(LinkKind::LocalSocket);
    switch (static_cast<LinkKind>(linkType)) {
    case LinkKind::Virtual:
        return std::make_unique<InProcessLink>(std::make_unique<brick::VirtualBrick>());
    case LinkKind::Serial:
    case LinkKind::LocalSocket:
    case LinkKind::Tcp:
        // Until the link client is in, these also get the brick in process.
        return std::make_unique<InProcessLink>(std::make_unique<brick::VirtualBrick>());
    }
    return std::make_unique<InProcessLink>(std::make_unique<brick::VirtualBrick>());
}

} // namespace spirit
