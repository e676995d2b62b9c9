#pragma once
// The scene from above: the floor with its bright and dark patches, a grid with
// its scale, the start pose, walls and boxes, the vehicle, its wheels' directions
// and power, output 1's turning shaft, the bumper and the light sensor's spot.
// The trail is the sensor spot's: where the program looked, one colour per lap,
// with the bumper's hits marked.
//
// refresh() takes a fresh snapshot of the world and repaints only when what is
// drawn changed, so a paused or idle world costs nothing at 60 refreshes a second
// (the light reading's noise is the sensor's, not a change of the picture). The
// floor is drawn once per size, scene and region into a pixmap, the trail into a
// layer of its own to which each refresh adds only the new part.
// It shows the whole floor, or follows the vehicle: the region round the vehicle
// and its trail, which moves only when they leave it (followRegion).
// The user places the vehicle by dragging it with the left button and turns it
// with the right button (it faces the pointer) or the mouse wheel.

#include "ViewMapping.h"
#include "world/World.h"

#include <QPixmap>
#include <functional>
#include <QWidget>

#include <vector>

namespace brickSim {

class WorldView final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Scene, Vehicle };  // the whole floor, or the vehicle and its trail

    explicit WorldView(world::World& world, QWidget* parent = nullptr);

    struct TrailPoint {
        world::Point at;   // the light sensor's spot
        int lap = 0;
        bool hit = false;  // the bumper began to touch here
    };

    bool refresh();          // the world may have moved: repaint if it did (true)
    void clearTrail();
    const std::vector<TrailPoint>& trail() const { return m_trail; }
    const world::WorldSnapshot& shown() const { return m_shown; }  // what the view draws (no trail)
    // Where the user's drags and turns go (by default straight to the world).
    void setPlacer(std::function<void(const world::Pose&)> placer) { m_placer = std::move(placer); }
    void sceneChanged();     // the world has a new scene (or was reset)
    ViewMapping mapping() const;
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    int frames() const { return m_frames; }  // paints so far: tests wait for the next one

    QSize sizeHint() const override;
    static QColor lapColour(int lap);  // the trail's colour in that lap (0 the first)

    static constexpr int kMargin = 8;
    static constexpr double kWheelStepDegrees = 15;  // one notch of the mouse wheel
    static constexpr double kFollowLeast = 0.8;       // m: the least region Fit::Vehicle shows each way
    static constexpr std::size_t kTrailLimit = 20000;
    static constexpr double kLapAway = 0.3;           // m from a lap's start before it can close
    static constexpr double kLapClose = 0.08;         // m from its start that closes it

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
    void paintGrid(QPainter& p, const ViewMapping& m) const;
    void paintTrail(QPainter& p, const ViewMapping& m, std::size_t from) const;  // the points from `from` on
    void paintTrailLayer(const ViewMapping& m);
    void addTrailPoint(world::Point at, bool hit);
    bool take(world::WorldSnapshot now);  // what refresh() found: repaint when it draws differently
    void invalidateLayers();
    void paintVehicle(QPainter& p, const ViewMapping& m) const;
    bool onVehicle(QPointF widgetPos) const;
    void place(const world::Pose& pose);
    void updateCursor(QPointF widgetPos);
    void follow();  // Fit::Vehicle: the region for what m_shown holds

    world::World& m_world;
    std::function<void(const world::Pose&)> m_placer;
    world::Scene m_scene;
    world::WorldSnapshot m_shown;  // what the last paint drew (or will draw), without the world's trail
    QPixmap m_floor;               // the scene's still parts, drawn once per size, scene and region
    QPixmap m_trailLayer;          // the trail so far, on a transparent ground
    std::size_t m_trailPainted = 0;  // points of m_trail in the layer
    std::vector<TrailPoint> m_trail;
    struct Bounds {  // metres; QRectF would drop a single point as a null rectangle
        double left = 0, right = 0, bottom = 0, top = 0;
        bool empty = true;
        void add(world::Point p);
    };
    // Where the vehicle's centre has been since the trail began, as refreshes saw it: what
    // "Folgen" keeps in sight (the sensor's spot is on the body, which the region has room for).
    Bounds m_pathBounds;
    std::uint64_t m_epoch = ~std::uint64_t(0);  // the world's trail m_trail follows
    std::uint64_t m_spotsSeen = 0;
    bool m_restarted = false;      // a new trail began during a drag
    world::Point m_lapStart;
    bool m_lapAway = false;
    Fit m_fit = Fit::Scene;
    QRectF m_region;               // Fit::Vehicle: the floor's part shown (invalid: none yet)
    Drag m_drag = Drag::None;
    world::Point m_grab;           // Move: the grabbed point's offset from the vehicle's centre
    int m_frames = 0;
};

} // namespace brickSim
