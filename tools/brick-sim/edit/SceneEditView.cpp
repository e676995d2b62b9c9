/*
 * Draws the scene and turns mouse, wheel and keys into commands on the document; the scene itself
 * is only read here. A press fixes what is held in m_grab and takes a new drag number, moves go
 * through drag(), which works from the scene as it stands, and the release ends the grab. The
 * block tools push once, on release, while the line tools collect points in m_draft until
 * finishDraft(). hitAt() searches in the reverse of the order in which paintEvent() paints, so
 * what lies on top is found first.
 */
#include "SceneEditView.h"

#include "BlockCommands.h"
#include "FloorCommands.h"
#include "PatchCommands.h"
#include "FloorPaint.h"
#include "SceneColours.h"

#include "world/Geometry.h"
#include "world/SceneWriter.h"
#include "world/Vehicle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace brickSim::edit {

namespace {

const QColor kSelected(0, 120, 215);
const QColor kDraft(220, 40, 160);

// Width, then height. The tool tips in SceneEditor.cpp give 30 cm and 20 cm as plain text, so they
// have to change together with these values.
constexpr double kDefaultWall[2] = {0.30, 0.05};  // a click with the wall tool, m
constexpr double kDefaultBox[2] = {0.20, 0.20};

// Rounded to the whole degrees that the turning commands are given, so a new angle can be compared
// with the present one by a plain !=.
double degreesOf(double radians)
{
    return std::round(world::sceneDegrees(radians));
}

// A positive angle turns the x axis towards the y axis: (1, 0) turned by 90 degrees becomes (0,
// 1). The negative angle takes a vector back into a block's own axes.
world::Point rotated(world::Point v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

world::Point plus(world::Point a, world::Point b)
{
    return {a.x + b.x, a.y + b.y};
}

world::Point minus(world::Point a, world::Point b)
{
    return {a.x - b.x, a.y - b.y};
}

// A corner of the block, 0 to 3: its signs along the block's own x and y axes.
world::Point cornerSigns(int corner)
{
    // Bit 0 picks the side in x and bit 1 the side in y: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1)
    // and 3 is (1, 1). The corner opposite k is therefore 3 - k, which drag() relies on.
    return {corner & 1 ? 1.0 : -1.0, corner & 2 ? 1.0 : -1.0};
}

world::Point corner(const world::Block& b, int k)
{
    const world::Point s = cornerSigns(k);
    return plus(b.centre, rotated({s.x * b.width / 2, s.y * b.height / 2}, b.angle));
}

// The reach is in pixels and divided by the scale, so the handle keeps its distance on the screen
// at any size of the view. At 100 pixels per metre the 22 pixels are 0.22 m beyond the edge.
world::Point turnHandle(const world::Block& b, double pixelsPerMetre)
{
    return plus(b.centre, rotated({0, b.height / 2 + SceneEditView::kTurnReach / pixelsPerMetre}, b.angle));
}

// Lies on the heading line, 14 pixels beyond the vehicle's front. hitAt() and paintSelection()
// both take the place from here, so the handle is grabbed where it is drawn.
world::Point startHandle(const world::Pose& start, double pixelsPerMetre)
{
    const double reach = world::vehicle::kLength / 2 + 14 / pixelsPerMetre;
    return {start.x + reach * std::cos(start.heading), start.y + reach * std::sin(start.heading)};
}

// The reach is half the side of a square around the handle, borders included, not the radius of a
// circle.
bool nearPixel(QPointF a, QPointF b, double reach)
{
    return std::abs(a.x() - b.x()) <= reach && std::abs(a.y() - b.y()) <= reach;
}

// Turning the point back by the block's angle leaves a comparison with half the width and half the
// height; a point on the edge counts as inside.
bool inBlock(world::Point p, const world::Block& b)
{
    const world::Point local = rotated(minus(p, b.centre), -b.angle);
    return std::abs(local.x) <= b.width / 2 && std::abs(local.y) <= b.height / 2;
}

void paintBlock(QPainter& p, const ViewMapping& m, const world::Block& b, const QColor& colour, bool movable)
{
    const double s = m.pixelsPerMetre();
    p.save();
    // With the origin at the block's centre and the axes turned, the rectangle and the cross can
    // be drawn as if the block were straight. The restore at the end keeps this from shifting
    // whatever is painted next.
    p.translate(m.toWidget(b.centre));
    p.rotate(ViewMapping::screenDegrees(b.angle));
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    const QRectF r(-b.width * s / 2, -b.height * s / 2, b.width * s, b.height * s);
    p.drawRect(r);
    if (movable) {  // a cross: it can be pushed
        p.setPen(QPen(colour.darker(170), 1));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
    p.restore();
}

void paintHandle(QPainter& p, QPointF at, bool filled)
{
    p.setPen(QPen(kSelected, 1.5));
    p.setBrush(filled ? kSelected : QColor(Qt::white));
    const double h = SceneEditView::kHandle;
    p.drawRect(QRectF(at.x() - h, at.y() - h, 2 * h, 2 * h));
}

} // namespace

SceneEditView::SceneEditView(SceneDocument& document, QWidget* parent) : QWidget(parent), m_document(document)
{
    setMinimumSize(300, 300);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Without tracking, moves would only arrive while a button is down, and the dotted line from
    // the last draft point could not follow the pointer between clicks.
    setMouseTracking(true);
    // The document sends changed() before it has corrected the selection. That does no harm here
    // because update() only schedules the painting; a repaint() in its place could look up an item
    // that is gone.
    connect(&m_document, &SceneDocument::changed, this, qOverload<>(&SceneEditView::update));
    connect(&m_document, &SceneDocument::selectionChanged, this, qOverload<>(&SceneEditView::update));
}

QSize SceneEditView::sizeHint() const
{
    return {560, 560};
}

ViewMapping SceneEditView::mapping() const
{
    return ViewMapping(m_document.scene().width, m_document.scene().height, size(), 12);
}

void SceneEditView::setTool(Tool tool)
{
    m_tool = tool;
    // finishDraft() takes the shape from the current tool, so points kept across a switch could
    // end up as the wrong kind of patch. A grab likewise belongs to the tool that began it.
    m_draft.clear();
    m_grab = {};
    setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

// Rounds to the nearest grid line: 0.374 m becomes 37.4, then 37, then 0.37 m. kSnaps and kGrid
// describe the same grid and must be changed together.
world::Point SceneEditView::snap(world::Point p)
{
    // Whole centimetres as the file would write them: 0.37, not 0.37000000000000005.
    return {std::round(p.x * kSnaps) / kSnaps, std::round(p.y * kSnaps) / kSnaps};
}

// The pointer leads into the scene's own list and must not be kept across a push, which may
// replace the scene. An index past the end gives null, as does a selection that is no block; solid
// is then left untouched.
const world::Block* SceneEditView::selectedBlock(Solid* solid) const
{
    const Selection s = m_document.selection();
    const world::Scene& scene = m_document.scene();
    if (s.kind == Selection::Kind::Wall && s.index < static_cast<int>(scene.walls.size())) {
        if (solid)
            *solid = Solid::Wall;
        return &scene.walls[std::size_t(s.index)];
    }
    if (s.kind == Selection::Kind::Box && s.index < static_cast<int>(scene.boxes.size())) {
        if (solid)
            *solid = Solid::Box;
        return &scene.boxes[std::size_t(s.index)];
    }
    return nullptr;
}

SceneEditView::Hit SceneEditView::hitAt(QPointF at) const
{
    const ViewMapping m = mapping();
    const double s = m.pixelsPerMetre();
    const world::Scene& scene = m_document.scene();
    const world::Point p = m.toWorld(at);
    const Selection selected = m_document.selection();
    // In pixels: a corner or point answers up to 6 from its middle and the turning handles up to
    // 8, a little more than is drawn.
    const double reach = kHandle + 2;

    // The selection's handles lie over everything.
    if (const world::Block* b = selectedBlock()) {
        if (nearPixel(at, m.toWidget(turnHandle(*b, s)), reach + 2))
            return {selected, Grip::Turn};
        for (int k = 0; k < 4; ++k)
            if (nearPixel(at, m.toWidget(corner(*b, k)), reach))
                return {selected, Grip::Corner, k};
    }
    // Points can be hit only on the patch that is already selected. The hit carries the point's
    // index, so the press selects that point and Delete then removes it alone; a hit on the
    // patch's body resets the index to -1.
    if (selected.kind == Selection::Kind::Patch) {
        const auto& points = scene.patches[std::size_t(selected.index)].points;
        for (int i = static_cast<int>(points.size()) - 1; i >= 0; --i)
            if (nearPixel(at, m.toWidget(points[std::size_t(i)]), reach))
                return {{Selection::Kind::Patch, selected.index, i}, Grip::Point};
    }
    if (selected.kind == Selection::Kind::Start && nearPixel(at, m.toWidget(startHandle(scene.start, s)), reach + 2))
        return {selected, Grip::StartTurn};

    namespace v = world::vehicle;
    // The vehicle is treated as a block of its own length and width around the start, so the same
    // test serves for it.
    if (inBlock(p, {{scene.start.x, scene.start.y}, v::kLength, v::kWidth, scene.start.heading, false}))
        return {{Selection::Kind::Start}, Grip::Body};
    for (int i = static_cast<int>(scene.boxes.size()) - 1; i >= 0; --i)
        if (inBlock(p, scene.boxes[std::size_t(i)]))
            return {{Selection::Kind::Box, i}, Grip::Body};
    for (int i = static_cast<int>(scene.walls.size()) - 1; i >= 0; --i)
        if (inBlock(p, scene.walls[std::size_t(i)]))
            return {{Selection::Kind::Wall, i}, Grip::Body};
    for (int i = static_cast<int>(scene.patches.size()) - 1; i >= 0; --i) {
        const world::Patch& patch = scene.patches[std::size_t(i)];
        bool on = false;
        if (patch.shape == world::Patch::Shape::Polygon) {
            on = world::geometry::insidePolygon(patch.points, p);
        } else {
            // At 100 pixels per metre a band 0.05 m wide is hit up to 0.025 + 0.03 = 0.055 m from
            // its middle line.
            const double half = patch.width / 2 + 3 / s;  // a thin band stays easy to hit
            const std::size_t n = patch.points.size();
            // An open line of 3 points has 2 segments, a closed one has a third from the last
            // point back to the first, which is what the modulo is for. With no points the loop
            // does not run, so there is no modulo by zero.
            for (std::size_t k = 0; k + 1 < n + (patch.closed ? 1 : 0) && !on; ++k)
                on = world::geometry::squaredDistanceToSegment(p, patch.points[k], patch.points[(k + 1) % n]) <=
                     half * half;
        }
        if (on)
            return {{Selection::Kind::Patch, i}, Grip::Body};
    }
    return {};
}

void SceneEditView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const world::Point p = mapping().toWorld(event->position());
    const world::Point at = snap(p);
    // A new number for each press keeps two drags of the same item apart as two undo steps.
    m_drag = m_document.nextDrag();
    switch (m_tool) {
    case Tool::Select: {
        m_grab = hitAt(event->position());
        // The selection has to be set before the centre is looked up, because selectedBlock() asks
        // the document. A press on empty floor gives an empty hit and so clears the selection.
        m_document.select(m_grab.item);
        const world::Scene& scene = m_document.scene();
        world::Point centre{};
        if (const world::Block* b = selectedBlock())
            centre = b->centre;
        else if (m_grab.item.kind == Selection::Kind::Start)
            centre = {scene.start.x, scene.start.y};
        // Keeps the item from jumping under the pointer. Grabbed at (1.03, 0.52) with its centre
        // at (1.00, 0.50), the offset is (0.03, 0.02), and moving the pointer to (1.10, 0.52) puts
        // the centre at (1.07, 0.50).
        m_offset = minus(p, centre);
        break;
    }
    case Tool::Wall:
    case Tool::Box:
        m_grab = {{}, Grip::Span};
        m_pressed = m_pointer = at;
        break;
    case Tool::Band:
    case Tool::Polygon:
        // A second click on the same grid point adds nothing, so the line gets no piece of zero
        // length.
        if (m_draft.empty() || !(m_draft.back() == at))
            m_draft.push_back(at);
        m_pointer = at;
        update();
        break;
    case Tool::Start:
        // Taking the turning grip at once lets the same press go on as a turn. Placing and turning
        // carry the same drag number, so one undo takes both back.
        m_grab = {{Selection::Kind::Start}, Grip::StartTurn};
        m_document.push(std::make_unique<SetStart>(m_document, at, degreesOf(m_document.scene().start.heading), m_drag));
        m_document.select({Selection::Kind::Start});
        break;
    }
}

void SceneEditView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_draft.empty()) {  // the next piece of the line, to where a click would put it
        m_pointer = snap(mapping().toWorld(event->position()));
        update();
    }
    // The grip is None while a line is drawn or after a press on empty floor, and such moves
    // change nothing in the scene.
    if (!(event->buttons() & Qt::LeftButton) || m_grab.grip == Grip::None)
        return;
    drag(mapping().toWorld(event->position()));
}

// Called for every move with the unsnapped pointer. Each case works out the rounded result first
// and pushes only if it differs from the scene, so moves within one grid step leave no commands
// behind.
void SceneEditView::drag(world::Point p)
{
    const world::Scene& scene = m_document.scene();
    const Selection item = m_grab.item;
    Solid solid = Solid::Wall;
    const world::Block* block = selectedBlock(&solid);
    switch (m_grab.grip) {
    case Grip::Body:
        if (block) {
            // The centre is snapped, not the distance moved, so a block whose centre lay between
            // grid lines is brought onto them by its first drag.
            const world::Point centre = snap(minus(p, m_offset));
            if (!(centre == block->centre))
                m_document.push(std::make_unique<MoveBlock>(m_document, solid, item.index, centre, m_drag));
        } else if (item.kind == Selection::Kind::Start) {
            const world::Point at = snap(minus(p, m_offset));
            if (!(at == world::Point{scene.start.x, scene.start.y}))
                m_document.push(std::make_unique<SetStart>(m_document, at, degreesOf(scene.start.heading), m_drag));
        }
        break;
    case Grip::Corner:
        if (block) {
            // The opposite corner stays where it is.
            const world::Point fixed = corner(*block, 3 - m_grab.corner);
            // The pointer seen from the fixed corner, along the block's own axes. Multiplied by
            // the signs, both parts are positive while the pointer is on the proper side,
            // whichever corner is held.
            const world::Point local = rotated(minus(p, fixed), -block->angle);
            const world::Point signs = cornerSigns(m_grab.corner);
            // For the right-hand corners a local x of 0.237 m gives a width of 0.24 m. Pulled past
            // the fixed corner the value is negative, is raised to 0 and ends at the smallest
            // width, 0.02 m.
            const double width = std::max(kGrid * 2, std::round(std::max(0.0, local.x * signs.x) * kSnaps) / kSnaps);
            const double height = std::max(kGrid * 2, std::round(std::max(0.0, local.y * signs.y) * kSnaps) / kSnaps);
            // Measured from the fixed corner with the rounded size and deliberately not snapped,
            // since snapping the centre would move the corner that should stay put.
            const world::Point centre =
                plus(fixed, rotated({signs.x * width / 2, signs.y * height / 2}, block->angle));
            if (width != block->width || height != block->height)
                m_document.push(std::make_unique<ResizeBlock>(m_document, solid, item.index, width, height, centre, m_drag));
        }
        break;
    case Grip::Turn:
        if (block) {
            const world::Point d = minus(p, block->centre);
            // The handle sits on the block's y axis, which points to 90 degrees when the block's
            // angle is 0, hence the quarter turn taken off. A pointer straight along x from the
            // centre gives 0 - 90 = -90 degrees.
            const double degrees = std::round((std::atan2(d.y, d.x) - std::numbers::pi / 2) * 180 / std::numbers::pi);
            if (degrees != degreesOf(block->angle))
                m_document.push(std::make_unique<TurnBlock>(m_document, solid, item.index, degrees, m_drag));
        }
        break;
    case Grip::Point: {
        const world::Point at = snap(p);
        if (!(at == scene.patches[std::size_t(item.index)].points[std::size_t(item.point)]))
            m_document.push(std::make_unique<MovePoint>(m_document, item.index, item.point, at, m_drag));
        break;
    }
    case Grip::StartTurn: {
        const world::Point d = minus(p, {scene.start.x, scene.start.y});
        if (std::hypot(d.x, d.y) * mapping().pixelsPerMetre() < 6)
            break;  // too near to tell a direction
        const double degrees = std::round(std::atan2(d.y, d.x) * 180 / std::numbers::pi);
        if (degrees != degreesOf(scene.start.heading))
            m_document.push(std::make_unique<SetStart>(m_document, world::Point{scene.start.x, scene.start.y}, degrees, m_drag));
        break;
    }
    case Grip::Span:
        m_pointer = snap(p);
        update();
        break;
    case Grip::None:
        break;
    }
}

void SceneEditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_grab.grip == Grip::Span) {
        // The block is built only now, so a span that is still being drawn leaves no trace on the
        // undo stack.
        const bool wall = m_tool == Tool::Wall;
        const Solid solid = wall ? Solid::Wall : Solid::Box;
        const double* size = wall ? kDefaultWall : kDefaultBox;
        world::Block b{m_pressed, size[0], size[1], 0, false};
        const double w = std::abs(m_pointer.x - m_pressed.x), h = std::abs(m_pointer.y - m_pressed.y);
        // A drag shorter than 2 cm in both directions counts as a click and keeps the usual size,
        // centred on the press. One of 0.40 m by 0 becomes a block of 0.40 m by 0.02 m around the
        // middle of the span.
        if (w >= 2 * kGrid || h >= 2 * kGrid) {
            b.width = std::max(w, 2 * kGrid);
            b.height = std::max(h, 2 * kGrid);
            b.centre = snap({(m_pointer.x + m_pressed.x) / 2, (m_pointer.y + m_pressed.y) / 2});
        }
        auto add = std::make_unique<AddBlock>(m_document, solid, b);
        // Read before the push, which takes the command away and leaves add empty. push() returns
        // the reason for a refusal, so an empty result means that the block is in the scene and
        // can be selected.
        const int index = add->index();
        if (!m_document.push(std::move(add)))
            m_document.select({wall ? Selection::Kind::Wall : Selection::Kind::Box, index});
        update();
    }
    m_grab = {};
}

void SceneEditView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt delivers the first click of a double click as an ordinary press, so its point is usually
    // in the draft already and is not added twice. With the other tools the second click has to
    // act as a press of its own.
    if (m_tool == Tool::Band || m_tool == Tool::Polygon) {
        const world::Point at = snap(mapping().toWorld(event->position()));
        if (m_draft.empty() || !(m_draft.back() == at))
            m_draft.push_back(at);
        finishDraft();
    } else {
        mousePressEvent(event);
    }
}

void SceneEditView::finishDraft()
{
    if (m_draft.empty())
        return;
    world::Patch patch;
    const bool band = m_tool == Tool::Band;
    patch.shape = band ? world::Patch::Shape::Band : world::Patch::Shape::Polygon;
    patch.points = m_draft;
    // A band is an open line with a width, a polygon a closed outline whose width is not used and
    // stays 0.
    patch.closed = !band;
    patch.width = band ? kBandWidth : 0;
    patch.brightness = band ? kBandBrightness : kAreaBrightness;
    auto add = std::make_unique<AddPatch>(m_document, patch);
    const int index = add->index();
    if (!m_document.push(std::move(add))) {
        m_draft.clear();
        m_document.select({Selection::Kind::Patch, index});
    }
    // Refused (too few points): the line stays, to be drawn on.
    update();
}

void SceneEditView::wheelEvent(QWheelEvent* event)
{
    Solid solid = Solid::Wall;
    const world::Block* block = selectedBlock(&solid);
    const double notches = event->angleDelta().y() / 120.0;
    // Without Shift, a selected block or a vertical turn, the event is ignored, so Qt offers it to
    // the parent widget.
    if (!(event->modifiers() & Qt::ShiftModifier) || !block || notches == 0) {
        event->ignore();
        return;
    }
    // One notch is 120 units and turns by 5 degrees, so a block at 10 degrees goes to 15. Half a
    // notch gives 12.5, rounded to 13.
    const double degrees = std::round(degreesOf(block->angle) + notches * kWheelDegrees);
    m_document.push(std::make_unique<TurnBlock>(m_document, solid, m_document.selection().index, degrees));
    event->accept();
}

void SceneEditView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelection();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finishDraft();
        break;
    case Qt::Key_Escape:
        // The first Escape drops only the line being drawn; the selection goes with the next one.
        if (!m_draft.empty()) {
            m_draft.clear();
            update();
        } else {
            m_document.select({});
        }
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The start cannot be deleted: it falls under default, as does an empty selection.
void SceneEditView::deleteSelection()
{
    const Selection s = m_document.selection();
    std::unique_ptr<SceneCommand> command;
    switch (s.kind) {
    case Selection::Kind::Wall: command = std::make_unique<DeleteBlock>(m_document, Solid::Wall, s.index); break;
    case Selection::Kind::Box: command = std::make_unique<DeleteBlock>(m_document, Solid::Box, s.index); break;
    case Selection::Kind::Patch:
        if (s.point >= 0)
            command = std::make_unique<DeletePoint>(m_document, s.index, s.point);
        else
            command = std::make_unique<DeletePatch>(m_document, s.index);
        break;
    default: return;
    }
    // The selection has to be reset by hand, because the document only drops an index past the
    // end. After wall 1 of three is deleted, index 1 would name the former wall 2. When a point
    // goes, its patch stays selected as a whole.
    if (!m_document.push(std::move(command)))
        m_document.select(s.point >= 0 ? Selection{s.kind, s.index} : Selection{});
}

void SceneEditView::paintEvent(QPaintEvent*)
{
    const ViewMapping m = mapping();
    const world::Scene& scene = m_document.scene();
    const double s = m.pixelsPerMetre();
    QPainter p(this);
    p.fillRect(rect(), look::kOutside);
    const QRectF floor = m.floorRect();
    p.fillRect(floor, look::floorGrey(scene.floorBrightness));
    p.setRenderHint(QPainter::Antialiasing);
    look::paintPatches(p, m, scene.patches);
    // Every 10 cm, fainter where the lines would crowd.
    const double step = 0.1 * s >= 8 ? 0.1 : 0.5;
    p.setPen(QPen(look::kGrid, 1));
    // The small margin saves the line at the far edge from rounding: adding 0.1 three times gives
    // slightly more than 0.3, which would miss the edge of a floor 0.3 m wide.
    for (double x = 0; x <= scene.width + 1e-9; x += step)
        p.drawLine(QPointF(m.toWidget({x, 0}).x(), floor.top()), QPointF(m.toWidget({x, 0}).x(), floor.bottom()));
    for (double y = 0; y <= scene.height + 1e-9; y += step)
        p.drawLine(QPointF(floor.left(), m.toWidget({0, y}).y()), QPointF(floor.right(), m.toWidget({0, y}).y()));
    for (const world::Block& wall : scene.walls)
        paintBlock(p, m, wall, look::kWall, false);
    for (const world::Block& box : scene.boxes)
        paintBlock(p, m, box, look::kBox, box.movable);

    namespace v = world::vehicle;
    p.save();
    p.translate(m.toWidget({scene.start.x, scene.start.y}));
    p.rotate(ViewMapping::screenDegrees(scene.start.heading));
    p.setPen(QPen(look::kStart, 1.5, Qt::DashLine));
    p.setBrush(QColor(look::kStart.red(), look::kStart.green(), look::kStart.blue(), 50));
    const QRectF body(-v::kLength * s / 2, -v::kWidth * s / 2, v::kLength * s, v::kWidth * s);
    p.drawRect(body);
    p.setPen(QPen(look::kStart, 2));
    p.drawLine(QPointF(0, 0), QPointF(body.right() + 6, 0));
    p.restore();

    // Painted after all items, so that the handles are not covered by a neighbouring block.
    paintSelection(p, m);

    if (!m_draft.empty()) {
        QPolygonF line;
        for (const world::Point& pt : m_draft)
            line << m.toWidget(pt);
        p.setPen(QPen(kDraft, 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        for (const QPointF& pt : line)
            p.drawEllipse(pt, 3, 3);
        p.setPen(QPen(kDraft, 1, Qt::DotLine));
        p.drawLine(line.back(), m.toWidget(m_pointer));
    }
    if (m_grab.grip == Grip::Span) {
        p.setPen(QPen(kDraft, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The press may lie on any side of the pointer; normalized() turns a negative width or
        // height into a proper rectangle.
        p.drawRect(QRectF(m.toWidget(m_pressed), m.toWidget(m_pointer)).normalized());
    }
}

void SceneEditView::paintSelection(QPainter& p, const ViewMapping& m) const
{
    const world::Scene& scene = m_document.scene();
    const Selection selected = m_document.selection();
    const double s = m.pixelsPerMetre();
    if (const world::Block* b = selectedBlock()) {
        QPolygonF outline;
        // In this order the corners run around the block. Counting 0, 1, 2, 3 would cross through
        // the middle, because 1 and 2 are opposite corners.
        for (int k : {0, 1, 3, 2})
            outline << m.toWidget(corner(*b, k));
        p.setPen(QPen(kSelected, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(outline);
        const QPointF top = m.toWidget(plus(b->centre, rotated({0, b->height / 2}, b->angle)));
        const QPointF turn = m.toWidget(turnHandle(*b, s));
        p.setPen(QPen(kSelected, 1.5));
        p.drawLine(top, turn);
        p.setBrush(Qt::white);
        p.drawEllipse(turn, kHandle + 1, kHandle + 1);
        for (int k = 0; k < 4; ++k)
            paintHandle(p, m.toWidget(corner(*b, k)), false);
    } else if (selected.kind == Selection::Kind::Patch) {
        const world::Patch& patch = scene.patches[std::size_t(selected.index)];
        QPolygonF line;
        for (const world::Point& pt : patch.points)
            line << m.toWidget(pt);
        p.setPen(QPen(kSelected, 1.5));
        p.setBrush(Qt::NoBrush);
        if (patch.shape == world::Patch::Shape::Polygon || patch.closed)
            p.drawPolygon(line);
        else
            p.drawPolyline(line);
        // The selected point is filled. For a patch selected as a whole the point is -1, which
        // matches none of them.
        for (int i = 0; i < line.size(); ++i)
            paintHandle(p, line[i], i == selected.point);
    } else if (selected.kind == Selection::Kind::Start) {
        namespace v = world::vehicle;
        const world::Block body{{scene.start.x, scene.start.y}, v::kLength, v::kWidth, scene.start.heading, false};
        QPolygonF outline;
        for (int k : {0, 1, 3, 2})
            outline << m.toWidget(corner(body, k));
        p.setPen(QPen(kSelected, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(outline);
        p.setBrush(Qt::white);
        p.drawEllipse(m.toWidget(startHandle(scene.start, s)), kHandle + 1, kHandle + 1);
    }
}

} // namespace brickSim::edit
