#include "toolkit/TPanel.h"

#include "toolkit/Colors.h"

namespace toolkit {

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::setColor(const QString& name)
{
    m_color = name;
    setAutoFillBackground(!name.isEmpty());
    setRoleColor(this, QPalette::Window, resolveColor(name));
}

} // namespace toolkit
