#pragma once
// The scene from above: the floor with its bright and dark patches, walls and
// boxes, the vehicle with its trail, its wheels' directions and power, output
// 1's turning shaft, the bumper and the light sensor's spot.
//
// refresh() takes a fresh snapshot of the world and repaints only when what is
// drawn changed, so a paused or idle world costs nothing at 60 refreshes a second.
// It shows the whole floor, or follows the vehicle: the region round the vehicle
// and its trail, which moves only when they leave it (followRegion).
// The user places the vehicle by dragging it with the left button and turns it
// with the right button (it faces the pointer) or the mouse wheel.

#include "ViewMapping.h"
#include "world/World.h"

#include <QPixmap>
#include <functional>
#include <QWidget>

namespace brickSim {

class WorldView final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Scene, Vehicle };  // the whole floor, or the vehicle and its trail

    explicit WorldView(world::World& world, QWidget* parent = nullptr);

    void refresh();          // the world may have moved: repaint if it did
    // Where the user's drags and turns go (by default straight to the world).
    void setPlacer(std::function<void(const world::Pose&)> placer) { m_placer = std::move(placer); }
    void sceneChanged();     // the world has a new scene (or was reset)
    ViewMapping mapping() const;
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    int frames() const { return m_frames; }  // paints so far: tests wait for the next one

    QSize sizeHint() const override;

    static constexpr int kMargin = 8;
    static constexpr double kWheelStepDegrees = 15;  // one notch of the mouse wheel
    static constexpr double kFollowLeast = 0.8;       // m: the least region Fit::Vehicle shows each way

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Move, Turn };

    void paintFloor(QPainter& p, const ViewMapping& m) const;  // into the cached pixmap
    void paintBoxes(QPainter& p, const ViewMapping& m) const;
    void paintTrail(QPainter& p, const ViewMapping& m) const;
    void paintVehicle(QPainter& p, const ViewMapping& m) const;
    bool onVehicle(QPointF widgetPos) const;
    void place(const world::Pose& pose);
    void updateCursor(QPointF widgetPos);
    void follow();  // Fit::Vehicle: the region for what m_shown holds

    world::World& m_world;
    std::function<void(const world::Pose&)> m_placer;
    world::Scene m_scene;
    world::WorldSnapshot m_shown;  // what the last paint drew (or will draw)
    QPixmap m_floor;               // the scene's still parts, drawn once per size, scene and region
    Fit m_fit = Fit::Scene;
    QRectF m_region;               // Fit::Vehicle: the floor's part shown (invalid: none yet)
    std::size_t m_trailShown = 0;  // the trail's length at the last look: shorter means cleared
    Drag m_drag = Drag::None;
    world::Point m_grab;           // Move: the grabbed point's offset from the vehicle's centre
    int m_frames = 0;
};

} // namespace brickSim
