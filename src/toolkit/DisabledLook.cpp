/*
 * Overwrites the disabled brushes of a container and all its descendants with their active ones,
 * as they are at the call; later colour changes or new children need another call.
 */
#include "toolkit/DisabledLook.h"

#include <QWidget>

namespace toolkit {

namespace {
void copyActiveToDisabled(QWidget* w)
{
    QPalette pal = w->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        // NoRole lies inside the counted range but names no brush.
        if (r == QPalette::NoRole)
            continue;
        pal.setBrush(QPalette::Disabled, r, pal.brush(QPalette::Active, r));
    }
    w->setPalette(pal);
}
} // namespace

void keepLookWhenDisabled(QWidget* container)
{
    copyActiveToDisabled(container);
    for (QWidget* child : container->findChildren<QWidget*>())
        copyActiveToDisabled(child);
}

} // namespace toolkit
