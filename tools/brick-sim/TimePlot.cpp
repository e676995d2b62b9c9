/*
 * Keeps a queue of samples in order of time and paints it as three lanes of stepped curves. add()
 * thins and trims the queue and asks for a repaint, while paintEvent() only reads it and places
 * each sample by its distance from the newest. The picture therefore moves with the kept samples,
 * not with the wall clock.
 */
#include "TimePlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brickSim {

namespace {
const QColor kLight(240, 200, 40);
const QColor kThreshold(230, 60, 60);
const QColor kBumper(240, 30, 30);
const QColor kLeft(60, 160, 240);
const QColor kRight(60, 200, 80);
const QColor kBack(34, 38, 46);
const QColor kRule(80, 86, 100);
const QColor kText(200, 205, 215);
} // namespace

TimePlot::TimePlot(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background with this set, so paintEvent() must fill the whole widget
    // before it can return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(tr("Die letzten 20 s: Licht (gelb) mit der Schwelle des Programms (rot gestrichelt), "
                  "Stoßstange, Motor links (blau) und rechts (grün): oben vorwärts, unten rückwärts."));
}

QSize TimePlot::sizeHint() const
{
    return {400, 130};
}

QSize TimePlot::minimumSizeHint() const
{
    return {200, 60};
}

bool TimePlot::add(const Sample& sample)
{
    // The step back in time is tested first, since the other tests take the last sample to be the
    // older one. A quiet sample after an active one still goes on to the spacing test, so the
    // curves can come down to rest before the plot stops.
    if (!m_samples.empty()) {
        const Sample& last = m_samples.back();
        if (sample.time < last.time)
            m_samples.clear();  // a new brick: its time starts again
        else if (sample.quiet && last.quiet)
            return false;
        else if (sample.time - last.time < kSampleUnits)
            return false;
    }
    m_samples.push_back(sample);
    // Looks at the second sample, not the first, because the first holds its value until the
    // second and may still reach into the span. With times 0, 100 and 2050, the second is 1950
    // old, so the sample at 0 stays. At most the first sample is thus older than the span.
    while (m_samples.size() > 2 && m_samples.back().time - m_samples[1].time > kSpanUnits)
        m_samples.pop_front();
    update();
    return true;
}

void TimePlot::clear()
{
    m_samples.clear();
    update();
}

void TimePlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBack);
    // Counted ahead of the early returns, so a frame that is too small or has no samples counts
    // too.
    ++m_frames;
    const QFontMetrics fm = fontMetrics();
    const int labelWidth = fm.horizontalAdvance(tr("Motoren")) + 8;
    const QRectF plot = QRectF(rect()).adjusted(labelWidth, 4, -4, -4);
    if (plot.width() < 10 || plot.height() < 20)
        return;
    // Three lanes: light (half the height), bumper (a tenth), motors (the rest).
    const double h = plot.height();
    const QRectF lightLane(plot.left(), plot.top(), plot.width(), h * 0.5);
    const QRectF bumperLane(plot.left(), lightLane.bottom() + 3, plot.width(), h * 0.1);
    const QRectF motorLane(plot.left(), bumperLane.bottom() + 3, plot.width(), plot.bottom() - bumperLane.bottom() - 3);
    p.setPen(kText);
    p.drawText(QRectF(0, lightLane.top(), labelWidth - 4, lightLane.height()), Qt::AlignRight | Qt::AlignVCenter,
               tr("Licht"));
    p.drawText(QRectF(0, bumperLane.top() - 4, labelWidth - 4, bumperLane.height() + 8),
               Qt::AlignRight | Qt::AlignVCenter, tr("Stoß"));
    p.drawText(QRectF(0, motorLane.top(), labelWidth - 4, motorLane.height()), Qt::AlignRight | Qt::AlignVCenter,
               tr("Motoren"));
    p.setPen(kRule);
    p.drawRect(lightLane);
    p.drawRect(bumperLane);
    p.drawRect(motorLane);
    p.drawLine(QPointF(motorLane.left(), motorLane.center().y()), QPointF(motorLane.right(), motorLane.center().y()));
    if (m_samples.empty())
        return;

    const brick::Units end = m_samples.back().time;
    // The newest sample lies at the right edge and one 2000 units older at the left: with `end` at
    // 3000, time 2000 falls in the middle. A sample older than that lands left of the plot, which
    // is why the drawing below limits x to plot.left().
    const auto xAt = [&](brick::Units t) {
        return plot.right() - double(end - t) / double(kSpanUnits) * plot.width();
    };
    const auto lightY = [&](int v) { return lightLane.bottom() - std::clamp(v, 0, 100) / 100.0 * lightLane.height(); };
    // Zero is the centre line and forward lies above it, as y grows downwards. Power 8 ends one
    // pixel short of the lane's edge, and 4 goes half as far.
    const auto motorY = [&](int v) {
        return motorLane.center().y() - std::clamp(v, -8, 8) / 8.0 * (motorLane.height() / 2 - 1);
    };
    // Seconds back from the newest sample, every 5 s.
    p.setPen(QPen(kRule, 1, Qt::DotLine));
    // Gives lines at 500, 1000 and 1500 units; 2000 would be the left edge itself.
    for (brick::Units back = 500; back < kSpanUnits; back += 500) {
        const double x = xAt(end - back);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Steps: each sample holds until the next.
    const auto steps = [&](auto value, auto y) {
        QPolygonF line;
        for (std::size_t i = 0; i < m_samples.size(); ++i) {
            const double x = std::max(plot.left(), xAt(m_samples[i].time));
            const double yv = y(value(m_samples[i]));
            // A point at the new x but the old height comes first, so the line runs level and then
            // jumps instead of sloping between samples.
            if (i > 0)
                line << QPointF(x, line.back().y());
            line << QPointF(x, yv);
        }
        return line;
    };
    // The threshold, where a program compares with one.
    p.setPen(QPen(kThreshold, 1.5, Qt::DashLine));
    // Drawn pair by pair, which leaves a gap where no threshold applies. The newest sample has no
    // successor and so no width yet. Only the start of a piece needs limiting to the left edge,
    // since every sample after the first lies within the span.
    for (std::size_t i = 0; i + 1 < m_samples.size(); ++i) {
        const int t = m_samples[i].threshold;
        if (t < 0)
            continue;
        const double y = lightY(t);
        p.drawLine(QPointF(std::max(plot.left(), xAt(m_samples[i].time)), y), QPointF(xAt(m_samples[i + 1].time), y));
    }
    p.setPen(QPen(kLight, 1.5));
    p.drawPolyline(steps([](const Sample& s) { return s.light; }, lightY));
    p.setPen(Qt::NoPen);
    p.setBrush(kBumper);
    for (std::size_t i = 0; i + 1 < m_samples.size(); ++i)
        if (m_samples[i].bumper) {
            // The extra half pixel of width lets the boxes of neighbouring samples overlap, so
            // antialiasing shows no seam between them.
            const double x0 = std::max(plot.left(), xAt(m_samples[i].time));
            p.drawRect(QRectF(x0, bumperLane.top(), xAt(m_samples[i + 1].time) - x0 + 0.5, bumperLane.height()));
        }
    p.setBrush(Qt::NoBrush);
    // The right motor a pixel lower, so both show where they agree.
    p.setPen(QPen(kLeft, 1.5));
    p.drawPolyline(steps([](const Sample& s) { return s.left; }, motorY));
    p.setPen(QPen(kRight, 1.5));
    p.drawPolyline(steps([](const Sample& s) { return s.right; }, [&](int v) { return motorY(v) + 2; }));
}

} // namespace brickSim
