/*
 * Leaves painting the bevel to QFrame, which shades it from the palette.
 */
#include "toolkit/TPanel.h"

namespace toolkit {

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

} // namespace toolkit
