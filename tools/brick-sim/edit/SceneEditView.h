#pragma once
// The scene being edited, drawn from its document, and the mouse's tools on it.
//
// Auswählen: a click selects the topmost item (the start, a box, a wall, a
// patch), a drag moves it; a selected block shows corner handles to resize it
// and a round handle to turn it (Shift+wheel turns it too); a selected patch
// shows its points to drag. Entf deletes what is selected (a point before its
// patch). Wand, Kiste: a drag spans the block, a click places one of a usual
// size. Spur (Band), Fläche (Polygon): each click adds a point, a double click
// (or Enter) ends the line, Esc drops it. Start: a click places the start, a
// drag turns it towards the pointer. Positions snap to a grid of 1 cm, angles
// to whole degrees. Every change is a command on the document; a refused one
// leaves the scene as it was (the document says why).

#include "SceneDocument.h"
#include "ViewMapping.h"

#include <QWidget>

#include <vector>

namespace brickSim::edit {

class SceneEditView final : public QWidget {
    Q_OBJECT
public:
    enum class Tool { Select, Wall, Box, Band, Polygon, Start };

    explicit SceneEditView(SceneDocument& document, QWidget* parent = nullptr);

    void setTool(Tool tool);
    Tool tool() const { return m_tool; }
    ViewMapping mapping() const;
    const std::vector<world::Point>& draft() const { return m_draft; }  // a line being drawn
    QSize sizeHint() const override;

    static constexpr double kGrid = 0.01;       // m: what positions snap to
    static constexpr double kSnaps = 100;       // grid lines per metre
    static constexpr int kHandle = 4;           // half a handle's side, px
    static constexpr int kTurnReach = 22;       // px from a block's edge to its turn handle
    static constexpr double kWheelDegrees = 5;  // one notch of Shift+wheel
    static constexpr double kBandWidth = 0.05;  // a new band's, m
    static constexpr int kBandBrightness = 15;
    static constexpr int kAreaBrightness = 30;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Grip { None, Body, Corner, Turn, Point, StartTurn, Span };
    struct Hit {
        Selection item;
        Grip grip = Grip::None;
        int corner = 0;  // Corner: which one (its signs along the block's axes)
    };

    Hit hitAt(QPointF at) const;
    static world::Point snap(world::Point p);
    void drag(world::Point p);
    void finishDraft();
    void deleteSelection();
    const world::Block* selectedBlock(Solid* solid = nullptr) const;
    void paintSelection(QPainter& p, const ViewMapping& m) const;

    SceneDocument& m_document;
    Tool m_tool = Tool::Select;
    Hit m_grab;                   // what the press took hold of
    world::Point m_offset;        // Body: the pointer's offset from the item's centre
    world::Point m_pressed;       // Span, Start: where the press was (snapped)
    world::Point m_pointer;       // Span, a line being drawn: where the pointer is (snapped)
    int m_drag = 0;               // the document's number for the drag under way
    std::vector<world::Point> m_draft;
};

} // namespace brickSim::edit
