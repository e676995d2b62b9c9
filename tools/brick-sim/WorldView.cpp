#include "WorldView.h"

#include "FloorPaint.h"
#include "SceneColours.h"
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
const QColor kTrail(240, 120, 20);  // the first lap's
// Each lap after the first in the next of these, round again after the last.
const QColor kLapColours[] = {kTrail, QColor(210, 60, 200), QColor(30, 170, 230), QColor(110, 190, 30),
                              QColor(150, 90, 240)};
const QColor kHit(240, 30, 30);
const QColor kScale(20, 20, 20);
const QColor kBumperFree(90, 90, 90);
const QColor kBumperHit(240, 30, 30);
const QColor kSensorRing(250, 220, 0);

using look::floorGrey;
using look::kBox;
using look::kGrid;
using look::kOutside;
using look::kStart;
using look::kWall;

bool samePose(const world::Pose& a, const world::Pose& b)
{
    return a.x == b.x && a.y == b.y && a.heading == b.heading;
}

// A wheel whose motor drives it but which barely turns: something holds it.
bool blocked(const brick::MotorState& motor, double speed)
{
    return motor.on && motor.power > 0 && std::abs(speed) < 0.2 * world::vehicle::speedFor(motor.power);
}

bool sameBoxes(const world::WorldSnapshot& a, const world::WorldSnapshot& b)
{
    if (a.boxes.size() != b.boxes.size())
        return false;
    for (std::size_t i = 0; i < a.boxes.size(); ++i)
        if (a.boxes[i].centre.x != b.boxes[i].centre.x || a.boxes[i].centre.y != b.boxes[i].centre.y ||
            a.boxes[i].angle != b.boxes[i].angle)
            return false;
    return true;
}

// Whether two snapshots draw the same picture. The light reading is left out: its
// noise changes every unit, and the spot's grey only matters where the vehicle moved.
// (Time alone is not drawn here.)
bool drawsTheSame(const world::WorldSnapshot& a, const world::WorldSnapshot& b)
{
    if (!samePose(a.vehicle, b.vehicle) || a.auxAngle != b.auxAngle || a.motors != b.motors || a.bumper != b.bumper)
        return false;
    for (std::size_t i : {std::size_t(0), std::size_t(1)}) {
        const auto& motor = a.motors[i == 0 ? 0 : 2];
        if (blocked(motor, a.wheelSpeed[i]) != blocked(motor, b.wheelSpeed[i]))
            return false;
    }
    return sameBoxes(a, b);
}

// Round the vehicle, its wheels' arrows and its sensor's spot, in widget pixels.
QRectF vehicleArea(const world::WorldSnapshot& s, const ViewMapping& m)
{
    namespace v = world::vehicle;
    const double r = std::hypot(v::kLength / 2 + v::kBumperDepth, v::kWidth / 2) * m.pixelsPerMetre() + 16;
    const QPointF c = m.toWidget({s.vehicle.x, s.vehicle.y});
    return QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
}

double distance(world::Point a, world::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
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
// A blocked wheel's arrow is hollow.
void motorArrow(QPainter& p, QPointF at, const brick::MotorState& motor, double maxLength, bool isBlocked)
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
    if (isBlocked) {
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::white);
    } else {
        p.setBrush(colour);
    }
    p.drawPolygon(QPolygonF{tip + QPointF(dir * head * 0.6, 0), tip + QPointF(-dir * head * 0.4, -head * 0.6),
                            tip + QPointF(-dir * head * 0.4, head * 0.6)});
}

} // namespace

WorldView::WorldView(world::World& world, QWidget* parent)
    : QWidget(parent), m_world(world), m_scene(world.scene())
{
    take(world.snapshotSince(m_epoch, 0));
    setMinimumSize(300, 300);  // the floor stays readable on a small screen
    setMouseTracking(true);  // the cursor shows where the vehicle can be grabbed
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(tr("Fahrzeug mit der linken Maustaste ziehen, mit der rechten Maustaste oder dem Mausrad drehen."));
}

QColor WorldView::lapColour(int lap)
{
    return kLapColours[static_cast<std::size_t>(lap) % std::size(kLapColours)];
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
    follow();
    invalidateLayers();
    update();
}

void WorldView::invalidateLayers()
{
    m_floor = QPixmap();
    m_trailLayer = QPixmap();
}

void WorldView::follow()
{
    if (m_fit != Fit::Vehicle || m_drag != Drag::None)
        return;  // a region moving under a dragged vehicle would carry it away
    Bounds content = m_pathBounds;
    content.add({m_shown.vehicle.x, m_shown.vehicle.y});
    const QRectF box(content.left, content.bottom, content.right - content.left, content.top - content.bottom);
    const QRectF region = followRegion(m_region, box, QSizeF(m_scene.width, m_scene.height), kFollowLeast);
    if (region != m_region) {
        m_region = region;
        invalidateLayers();
    }
}

void WorldView::addTrailPoint(world::Point at, bool hit)
{
    if (m_trail.empty()) {
        m_lapStart = at;
        m_lapAway = false;
    }
    int lap = m_trail.empty() ? 0 : m_trail.back().lap;
    const double fromStart = distance(at, m_lapStart);
    if (fromStart > kLapAway) {
        m_lapAway = true;
    } else if (m_lapAway && fromStart < kLapClose) {
        ++lap;
        m_lapStart = at;
        m_lapAway = false;
    }
    if (m_trail.size() >= kTrailLimit) {
        // The oldest tenth goes at once, so the layer is painted afresh only now and then.
        m_trail.erase(m_trail.begin(), m_trail.begin() + kTrailLimit / 10);
        m_trailLayer = QPixmap();
    }
    m_trail.push_back({at, lap, hit});
}

void WorldView::Bounds::add(world::Point p)
{
    if (empty) {
        left = right = p.x;
        bottom = top = p.y;
        empty = false;
        return;
    }
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
}

void WorldView::clearTrail()
{
    m_trail.clear();
    m_pathBounds = {};
    m_trailLayer = QPixmap();
    m_region = QRectF();  // start afresh round the vehicle
    follow();
    update();
}

bool WorldView::take(world::WorldSnapshot now)
{
    // Where the picture can change: the vehicle where it was and where it is, and the trail's new part.
    const ViewMapping before = mapping();
    QRectF dirty = vehicleArea(m_shown, before);
    const std::size_t kept = m_trail.size();
    const bool boxesMoved = !sameBoxes(now, m_shown);
    bool grown = false;
    if (now.trailEpoch != m_epoch) {
        // Reset or placed: a new trail, and the view starts afresh round the vehicle.
        m_epoch = now.trailEpoch;
        m_trail.clear();
        m_pathBounds = {};
        m_trailLayer = QPixmap();
        grown = true;
        if (m_drag == Drag::None)
            m_region = QRectF();
        else
            m_restarted = true;
    }
    for (const world::Point& p : now.spotTrail)
        addTrailPoint(p, false);
    grown = grown || !now.spotTrail.empty();
    m_spotsSeen = now.spotAdded;
    if (now.bumper && !m_shown.bumper) {
        addTrailPoint(now.lightSensor, true);
        grown = true;
    }
    if (!grown && drawsTheSame(now, m_shown))
        return false;
    m_shown = std::move(now);
    m_shown.spotTrail.clear();
    m_pathBounds.add({m_shown.vehicle.x, m_shown.vehicle.y});
    follow();
    const ViewMapping after = mapping();
    if (boxesMoved || m_floor.isNull() || m_trailLayer.isNull() || after.pixelsPerMetre() != before.pixelsPerMetre() ||
        after.toWidget({0, 0}) != before.toWidget({0, 0})) {
        update();
        return true;
    }
    dirty |= vehicleArea(m_shown, after);
    for (std::size_t i = kept > 0 ? kept - 1 : 0; i < m_trail.size(); ++i) {
        const QPointF w = after.toWidget(m_trail[i].at);
        dirty |= QRectF(w - QPointF(8, 8), QSizeF(16, 16));  // the line's width, a hit's ring
    }
    update(dirty.toAlignedRect());
    return true;
}

bool WorldView::refresh()
{
    return take(m_world.snapshotSince(m_epoch, m_spotsSeen));
}

void WorldView::sceneChanged()
{
    m_scene = m_world.scene();
    invalidateLayers();
    take(m_world.snapshotSince(m_epoch, m_spotsSeen));
    m_region = QRectF();
    follow();
    update();
}

void WorldView::resizeEvent(QResizeEvent*)
{
    invalidateLayers();
}

void WorldView::paintEvent(QPaintEvent*)
{
    const ViewMapping m = mapping();
    const qreal dpr = devicePixelRatioF();
    if (m_floor.isNull() || m_floor.size() != size() * dpr) {
        m_floor = QPixmap(size() * dpr);
        m_floor.setDevicePixelRatio(dpr);
        QPainter fp(&m_floor);
        paintFloor(fp, m);
    }
    paintTrailLayer(m);
    QPainter p(this);
    p.drawPixmap(0, 0, m_floor);
    p.drawPixmap(0, 0, m_trailLayer);
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxes(p, m);
    if (!m_trail.empty()) {
        // From the last point kept to where the sensor is now.
        const QPointF a = m.toWidget(m_trail.back().at);
        const QPointF b = m.toWidget(m_shown.lightSensor);
        p.setPen(QPen(lapColour(m_trail.back().lap), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
    paintVehicle(p, m);
    ++m_frames;
}

void WorldView::paintTrailLayer(const ViewMapping& m)
{
    const qreal dpr = devicePixelRatioF();
    if (m_trailLayer.isNull() || m_trailLayer.size() != size() * dpr) {
        m_trailLayer = QPixmap(size() * dpr);
        m_trailLayer.setDevicePixelRatio(dpr);
        m_trailLayer.fill(Qt::transparent);
        m_trailPainted = 0;
    }
    if (m_trailPainted >= m_trail.size())
        return;
    QPainter p(&m_trailLayer);
    p.setRenderHint(QPainter::Antialiasing);
    paintTrail(p, m, m_trailPainted == 0 ? 0 : m_trailPainted - 1);
    m_trailPainted = m_trail.size();
}

void WorldView::paintFloor(QPainter& p, const ViewMapping& m) const
{
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), kOutside);
    p.fillRect(m.floorRect(), floorGrey(m_scene.floorBrightness));
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m.pixelsPerMetre();
    look::paintPatches(p, m, m_scene.patches);
    for (const world::Block& wall : m_scene.walls)
        fillBlock(p, m, wall.centre, wall.width, wall.height, wall.angle, kWall);
    // The start pose: the vehicle's outline there, with its heading.
    namespace v = world::vehicle;
    p.save();
    p.translate(m.toWidget({m_scene.start.x, m_scene.start.y}));
    p.rotate(ViewMapping::screenDegrees(m_scene.start.heading));
    p.setPen(QPen(kStart, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    const QRectF body(-v::kLength * s / 2, -v::kWidth * s / 2, v::kLength * s, v::kWidth * s);
    p.drawRect(body);
    p.setPen(QPen(kStart, 2));
    p.drawLine(QPointF(0, 0), QPointF(body.right() + 6, 0));
    p.restore();
    paintGrid(p, m);
}

void WorldView::paintBoxes(QPainter& p, const ViewMapping& m) const
{
    for (std::size_t i = 0; i < m_scene.boxes.size() && i < m_shown.boxes.size(); ++i) {
        const world::Block& box = m_scene.boxes[i];
        fillBlock(p, m, m_shown.boxes[i].centre, box.width, box.height, m_shown.boxes[i].angle, kBox);
    }
}

void WorldView::paintTrail(QPainter& p, const ViewMapping& m, std::size_t from) const
{
    // One polyline per lap; points closer than a pixel to the last one kept add nothing but work.
    QPolygonF line;
    int lap = -1;
    const auto flush = [&] {
        if (line.size() > 1) {
            p.setPen(QPen(lapColour(lap), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line);
        }
    };
    std::vector<QPointF> hits;
    for (std::size_t i = from; i < m_trail.size(); ++i) {
        const TrailPoint& t = m_trail[i];
        const QPointF w = m.toWidget(t.at);
        if (t.lap != lap) {
            flush();
            const QPointF joint = line.isEmpty() ? w : line.back();
            line.clear();
            line << joint;
            lap = t.lap;
        }
        if (line.isEmpty() || std::abs(w.x() - line.back().x()) + std::abs(w.y() - line.back().y()) >= 1.0)
            line << w;
        if (t.hit)
            hits.push_back(w);
    }
    flush();
    // A hit of the bumper: a red ring where the sensor was then.
    p.setPen(QPen(kHit, 2));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& h : hits)
        p.drawEllipse(h, 5, 5);
}

void WorldView::paintGrid(QPainter& p, const ViewMapping& m) const
{
    // Lines every 10 cm, or 50 cm or 1 m where those would crowd; the scale bar names the step.
    const double s = m.pixelsPerMetre();
    double step = 0.1;
    for (double candidate : {0.1, 0.5, 1.0}) {
        step = candidate;
        if (candidate * s >= 24)
            break;
    }
    const QRectF floor = m.floorRect();
    p.setPen(QPen(kGrid, 1));
    for (double x = 0; x <= m_scene.width + 1e-9; x += step) {
        const double wx = m.toWidget({x, 0}).x();
        p.drawLine(QPointF(wx, floor.top()), QPointF(wx, floor.bottom()));
    }
    for (double y = 0; y <= m_scene.height + 1e-9; y += step) {
        const double wy = m.toWidget({0, y}).y();
        p.drawLine(QPointF(floor.left(), wy), QPointF(floor.right(), wy));
    }
    // The scale, at the view's lower left corner, on whatever is under it.
    const QRectF view(QPointF(0, 0), QSizeF(size()));
    const QRectF visible = view.intersected(floor);
    const QPointF origin(visible.left() + 10, visible.bottom() - 10);
    const double length = step * s;
    const QString label = step < 1 ? tr("%1 cm").arg(qRound(step * 100)) : tr("%1 m").arg(qRound(step));
    const QRectF text(origin.x(), origin.y() - 20, std::max(length, 60.0), 16);
    p.fillRect(QRectF(origin.x() - 4, origin.y() - 22, std::max(length, 60.0) + 8, 28), QColor(255, 255, 255, 170));
    p.setPen(QPen(kScale, 2));
    p.drawLine(origin, origin + QPointF(length, 0));
    p.drawLine(origin + QPointF(0, -4), origin + QPointF(0, 4));
    p.drawLine(origin + QPointF(length, -4), origin + QPointF(length, 4));
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, label);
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
        const brick::MotorState& motor = m_shown.motors[static_cast<std::size_t>(output[static_cast<std::size_t>(i)])];
        motorArrow(p, QPointF(0, y), motor, length * 0.55,
                   blocked(motor, m_shown.wheelSpeed[static_cast<std::size_t>(i)]));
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
    if (m_placer)
        m_placer(pose);
    else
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
    refresh();  // grab the vehicle where it is now, not where it was drawn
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
        refresh();
        if (m_restarted)
            m_region = QRectF();  // placed: start afresh round the vehicle
        m_restarted = false;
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
