#include "WorldView.h"

#include "world/Vehicle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace brickSim {

namespace {

// The vehicle's colours stand out on bright and dark floors alike; the body's
// is what the screenshot test looks for at the vehicle's place.
const QColor kBody(40, 100, 220);
const QColor kWheel(30, 30, 30);
const QColor kForward(60, 200, 80);
const QColor kBackward(230, 50, 40);
const QColor kTrail(240, 120, 20);
const QColor kWall(95, 70, 50);
const QColor kBox(205, 150, 70);
const QColor kBumperFree(90, 90, 90);
const QColor kBumperHit(240, 30, 30);
const QColor kSensorRing(250, 220, 0);
const QColor kOutside(58, 66, 84);  // beyond the floor: not to be taken for a dark patch

QColor floorGrey(int brightness)
{
    const int v = 25 + std::clamp(brightness, 0, 100) * 225 / 100;
    return QColor(v, v, v);
}

bool samePose(const world::Pose& a, const world::Pose& b)
{
    return a.x == b.x && a.y == b.y && a.heading == b.heading;
}

// Whether two snapshots draw the same picture, the trail aside: it grows only
// as the vehicle moves. (Time alone is not drawn here.)
bool drawsTheSame(const world::WorldSnapshot& a, const world::WorldSnapshot& b)
{
    const auto samePoint = [](world::Point p, world::Point q) { return p.x == q.x && p.y == q.y; };
    if (!samePose(a.vehicle, b.vehicle) || a.auxAngle != b.auxAngle || a.motors != b.motors || a.bumper != b.bumper ||
        a.floorLight != b.floorLight || a.boxes.size() != b.boxes.size())
        return false;
    for (std::size_t i = 0; i < a.boxes.size(); ++i)
        if (!samePoint(a.boxes[i].centre, b.boxes[i].centre) || a.boxes[i].angle != b.boxes[i].angle)
            return false;
    return true;
}

void fillBlock(QPainter& p, const ViewMapping& m, world::Point centre, double width, double height, double angle,
               const QColor& colour)
{
    const double s = m.pixelsPerMetre();
    p.save();
    p.translate(m.toWidget(centre));
    p.rotate(ViewMapping::screenDegrees(angle));
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawRect(QRectF(-width * s / 2, -height * s / 2, width * s, height * s));
    p.restore();
}

// An arrow along the vehicle's x axis from `at`, as long as the power is high;
// pointing back for a motor that runs backward. Off: a short bar across (brake) or nothing (float).
void motorArrow(QPainter& p, QPointF at, const brick::MotorState& motor, double maxLength)
{
    if (!motor.on) {
        if (motor.brake) {
            p.setPen(QPen(kWheel.lighter(250), 2));
            p.drawLine(at + QPointF(0, -maxLength / 5), at + QPointF(0, maxLength / 5));
        }
        return;
    }
    const double length = maxLength * (std::clamp(motor.power, brick::kMinPower, brick::kMaxPower) + 1) /
                          (brick::kMaxPower + 1.0);
    const double dir = motor.forward ? 1 : -1;
    const QColor colour = motor.forward ? kForward : kBackward;
    const QPointF tip = at + QPointF(dir * length, 0);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at, tip);
    const double head = std::min(8.0, length / 2);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF{tip + QPointF(dir * head * 0.6, 0), tip + QPointF(-dir * head * 0.4, -head * 0.6),
                            tip + QPointF(-dir * head * 0.4, head * 0.6)});
}

} // namespace

WorldView::WorldView(world::World& world, QWidget* parent)
    : QWidget(parent), m_world(world), m_scene(world.scene()), m_shown(world.snapshot())
{
    setMinimumSize(240, 240);
    setMouseTracking(true);  // the cursor shows where the vehicle can be grabbed
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(tr("Fahrzeug mit der linken Maustaste ziehen, mit der rechten Maustaste oder dem Mausrad drehen."));
}

QSize WorldView::sizeHint() const
{
    return {560, 560};
}

ViewMapping WorldView::mapping() const
{
    if (m_fit == Fit::Vehicle && m_region.isValid())
        return ViewMapping(m_region, QSizeF(m_scene.width, m_scene.height), size(), kMargin);
    return ViewMapping(m_scene.width, m_scene.height, size(), kMargin);
}

void WorldView::setFit(Fit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    m_region = QRectF();
    m_shown = m_world.snapshot();
    follow();
    m_floor = QPixmap();
    update();
}

void WorldView::follow()
{
    if (m_fit != Fit::Vehicle || m_drag != Drag::None)
        return;  // a region moving under a dragged vehicle would carry it away
    if (m_shown.trail.size() < m_trailShown)
        m_region = QRectF();  // reset or placed: start afresh round the vehicle
    m_trailShown = m_shown.trail.size();
    double left = m_shown.vehicle.x, right = left, bottom = m_shown.vehicle.y, top = bottom;
    for (const world::Point& p : m_shown.trail) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    const QRectF region = followRegion(m_region, QRectF(left, bottom, right - left, top - bottom),
                                       QSizeF(m_scene.width, m_scene.height), kFollowLeast);
    if (region != m_region) {
        m_region = region;
        m_floor = QPixmap();
    }
}

void WorldView::refresh()
{
    if (drawsTheSame(m_world.snapshot(world::World::Trail::Without), m_shown))
        return;
    m_shown = m_world.snapshot();
    follow();
    update();
}

void WorldView::sceneChanged()
{
    m_scene = m_world.scene();
    m_floor = QPixmap();
    m_shown = m_world.snapshot();
    m_region = QRectF();
    follow();
    update();
}

void WorldView::resizeEvent(QResizeEvent*)
{
    m_floor = QPixmap();
}

void WorldView::paintEvent(QPaintEvent*)
{
    const ViewMapping m = mapping();
    if (m_floor.isNull() || m_floor.size() != size() * devicePixelRatioF()) {
        m_floor = QPixmap(size() * devicePixelRatioF());
        m_floor.setDevicePixelRatio(devicePixelRatioF());
        QPainter fp(&m_floor);
        paintFloor(fp, m);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_floor);
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxes(p, m);
    paintTrail(p, m);
    paintVehicle(p, m);
    ++m_frames;
}

void WorldView::paintFloor(QPainter& p, const ViewMapping& m) const
{
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), kOutside);
    p.fillRect(m.floorRect(), floorGrey(m_scene.floorBrightness));
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m.pixelsPerMetre();
    for (const world::Patch& patch : m_scene.patches) {
        if (patch.points.empty())
            continue;
        QPainterPath path(m.toWidget(patch.points.front()));
        for (std::size_t i = 1; i < patch.points.size(); ++i)
            path.lineTo(m.toWidget(patch.points[i]));
        const QColor grey = floorGrey(patch.brightness);
        if (patch.shape == world::Patch::Shape::Polygon) {
            path.closeSubpath();
            p.fillPath(path, grey);
        } else {
            if (patch.closed)
                path.closeSubpath();
            p.strokePath(path, QPen(grey, patch.width * s, Qt::SolidLine, patch.closed ? Qt::FlatCap : Qt::RoundCap,
                                    Qt::RoundJoin));
        }
    }
    for (const world::Block& wall : m_scene.walls)
        fillBlock(p, m, wall.centre, wall.width, wall.height, wall.angle, kWall);
}

void WorldView::paintBoxes(QPainter& p, const ViewMapping& m) const
{
    for (std::size_t i = 0; i < m_scene.boxes.size() && i < m_shown.boxes.size(); ++i) {
        const world::Block& box = m_scene.boxes[i];
        fillBlock(p, m, m_shown.boxes[i].centre, box.width, box.height, m_shown.boxes[i].angle, kBox);
    }
}

void WorldView::paintTrail(QPainter& p, const ViewMapping& m) const
{
    if (m_shown.trail.size() < 2)
        return;
    // Points closer than a pixel to the last one kept add nothing but work.
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(m_shown.trail.size()) + 1);
    for (const world::Point& pt : m_shown.trail) {
        const QPointF w = m.toWidget(pt);
        if (line.isEmpty() || std::abs(w.x() - line.back().x()) + std::abs(w.y() - line.back().y()) >= 1.0)
            line << w;
    }
    line << m.toWidget({m_shown.vehicle.x, m_shown.vehicle.y});
    p.setPen(QPen(kTrail, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
}

void WorldView::paintVehicle(QPainter& p, const ViewMapping& m) const
{
    namespace v = world::vehicle;
    const double s = m.pixelsPerMetre();
    const world::Pose& pose = m_shown.vehicle;
    p.save();
    p.translate(m.toWidget({pose.x, pose.y}));
    p.rotate(ViewMapping::screenDegrees(pose.heading));
    // Vehicle frame in pixels from here: x forward, y to the vehicle's right (screen y grows downward).
    const double length = v::kLength * s;
    const double width = v::kWidth * s;
    const double wheelLength = length * 0.45;
    const double wheelWidth = std::max(3.0, (v::kWidth - v::kTrack) * s);
    const double bodyWidth = width - 2 * wheelWidth;
    p.setPen(QPen(kBody.darker(160), 1));
    p.setBrush(kBody);
    p.drawRoundedRect(QRectF(-length / 2, -bodyWidth / 2, length, bodyWidth), 3, 3);
    // Wheels: left at -y, right at +y; output 0 drives the left, output 2 the right.
    const std::array<double, 2> side{-1, 1};
    const std::array<int, 2> output{0, 2};
    for (int i = 0; i < 2; ++i) {
        const double y = side[static_cast<std::size_t>(i)] * (width - wheelWidth) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(kWheel);
        p.drawRoundedRect(QRectF(-wheelLength / 2, y - wheelWidth / 2, wheelLength, wheelWidth), 2, 2);
        motorArrow(p, QPointF(0, y), m_shown.motors[static_cast<std::size_t>(output[static_cast<std::size_t>(i)])],
                   length * 0.55);
    }
    // Output 1: a shaft at the back that turns.
    const QPointF shaft(-length * 0.28, 0);
    const double r = std::max(3.0, bodyWidth * 0.16);
    const brick::MotorState& aux = m_shown.motors[1];
    p.setPen(QPen(aux.on ? (aux.forward ? kForward : kBackward) : kWheel, 1.5));
    p.setBrush(kBody.lighter(150));
    p.drawEllipse(shaft, r, r);
    const double a = -m_shown.auxAngle;
    p.drawLine(shaft - QPointF(std::cos(a) * r, std::sin(a) * r), shaft + QPointF(std::cos(a) * r, std::sin(a) * r));
    // The bumper across the front.
    const double bumperDepth = std::max(2.0, v::kBumperDepth * s);
    p.setPen(Qt::NoPen);
    p.setBrush(m_shown.bumper ? kBumperHit : kBumperFree);
    p.drawRect(QRectF(length / 2, -bodyWidth / 2, bumperDepth, bodyWidth));
    p.restore();
    // The light sensor's spot, in the grey it sees.
    const double spot = std::max(3.0, v::kLightSpot * s);
    p.setPen(QPen(kSensorRing, 2));
    p.setBrush(floorGrey(m_shown.floorLight));
    p.drawEllipse(m.toWidget(m_shown.lightSensor), spot, spot);
}

bool WorldView::onVehicle(QPointF widgetPos) const
{
    const ViewMapping m = mapping();
    const QPointF centre = m.toWidget({m_shown.vehicle.x, m_shown.vehicle.y});
    const double reach = std::max(10.0, world::vehicle::kLength * m.pixelsPerMetre() * 0.6);
    const QPointF d = widgetPos - centre;
    return d.x() * d.x() + d.y() * d.y() <= reach * reach;
}

void WorldView::place(const world::Pose& pose)
{
    m_world.place(pose);
    refresh();
}

void WorldView::updateCursor(QPointF widgetPos)
{
    if (m_drag == Drag::Move)
        setCursor(Qt::ClosedHandCursor);
    else if (m_drag == Drag::Turn)
        setCursor(Qt::SizeAllCursor);
    else
        setCursor(onVehicle(widgetPos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void WorldView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_shown = m_world.snapshot();  // grab the vehicle where it is now, not where it was drawn
    update();
    if (event->button() == Qt::LeftButton && onVehicle(at)) {
        const world::Point p = mapping().toWorld(at);
        m_grab = {p.x - m_shown.vehicle.x, p.y - m_shown.vehicle.y};
        m_drag = Drag::Move;
    } else if (event->button() == Qt::RightButton) {
        m_drag = Drag::Turn;
        mouseMoveEvent(event);
    }
    updateCursor(at);
}

void WorldView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const world::Point p = mapping().toWorld(at);
    const world::Pose now = m_world.snapshot(world::World::Trail::Without).vehicle;
    if (m_drag == Drag::Move) {
        place({p.x - m_grab.x, p.y - m_grab.y, now.heading});
    } else if (m_drag == Drag::Turn) {
        const double dx = p.x - now.x;
        const double dy = p.y - now.y;
        if (dx != 0 || dy != 0)
            place({now.x, now.y, std::atan2(dy, dx)});
    }
    updateCursor(at);
}

void WorldView::mouseReleaseEvent(QMouseEvent* event)
{
    if ((m_drag == Drag::Move && event->button() == Qt::LeftButton) ||
        (m_drag == Drag::Turn && event->button() == Qt::RightButton)) {
        m_drag = Drag::None;
        m_shown = m_world.snapshot();
        follow();
        update();
    }
    updateCursor(event->position());
}

void WorldView::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const world::Pose now = m_world.snapshot(world::World::Trail::Without).vehicle;
    place({now.x, now.y, now.heading + notches * kWheelStepDegrees * std::numbers::pi / 180});
    event->accept();
}

} // namespace brickSim
