#include "toolkit/TGroupBox.h"

#include <QPainter>
#include <qdrawutil.h>

namespace toolkit {

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) { setFlat(false); }

void TGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // The frame runs through the middle of the caption's line, the caption on the form's colour.
    qDrawShadeRect(&p, rect().adjusted(0, fm.height() / 2, 0, 0), palette(), true, 1, 0);
    if (title().isEmpty())
        return;
    const QRect caption(8, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    p.fillRect(caption, palette().color(QPalette::Window));
    p.setPen(palette().color(foregroundRole()));
    p.drawText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, title());
}

} // namespace toolkit
