/*
 * Paints the brick and its lamp from two values, the open flag and the error text, which
 * showLink() stores. The same call renews tooltip and accessible description through describe(),
 * so picture and text stay in step.
 */
#include "SpiritFace.h"

#include <QPainter>

namespace spirit {

namespace {
QString describe(bool open, const QString& error)
{
    // An error outranks the open flag, here as in the lamp's colour.
    if (!error.isEmpty())
        return error;
    return open ? QStringLiteral("Verbindung zum Baustein offen") : QStringLiteral("Verbindung zum Baustein geschlossen");
}
} // namespace

SpiritFace::SpiritFace(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Baustein"));
    setAccessibleDescription(describe(m_open, m_error));
    setToolTip(describe(m_open, m_error));
}

void SpiritFace::showLink(bool open, const QString& error)
{
    // Called after each operation on the link, mostly with nothing new; this saves the repaint.
    if (open == m_open && error == m_error)
        return;
    m_open = open;
    m_error = error;
    setAccessibleDescription(describe(open, error));
    setToolTip(describe(open, error));
    update();
}

void SpiritFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(1.5, 5.5, -1.5, -1.5);

    // Studs along the top edge, then the body over them.
    p.setPen(QPen(QColor(120, 95, 0), 1));
    p.setBrush(QColor(235, 190, 0));
    const int studs = 4;
    // At the hinted 57 by 25 the body is 54 wide, so the pitch is 13.5 and a stud 6.75 wide.
    const qreal pitch = body.width() / studs;
    for (int i = 0; i < studs; ++i)
        p.drawRoundedRect(QRectF(body.left() + i * pitch + pitch * 0.25, 1.5, pitch * 0.5, 5), 1, 1);
    p.drawRoundedRect(body, 3, 3);

    // The display window and the link lamp.
    p.setBrush(QColor(60, 70, 60));
    p.drawRect(QRectF(body.left() + 5, body.top() + 4, body.width() * 0.45, body.height() - 8));
    // A body 18 high would give 5.4, so the cap of 5 applies.
    const qreal r = std::min(body.height() * 0.3, 5.0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(!m_error.isEmpty() ? QColor(220, 30, 30) : m_open ? QColor(40, 200, 60) : QColor(150, 150, 150));
    p.drawEllipse(QPointF(body.right() - 4 - r, body.center().y()), r, r);
}

} // namespace spirit
