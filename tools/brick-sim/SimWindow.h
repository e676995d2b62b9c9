#pragma once
// brick-sim's window: the scene with the vehicle (WorldView) beside the brick's
// state (BrickPanel), and the simulation's controls: the scene (the built-in
// ones or a file of the user's), reset, pause and speed.
//
// It shows itself without taking the keyboard focus: Dravik starts it on
// demand while the user drives with the cursor keys there. A 60 Hz timer
// refreshes the view; the panel follows at a tenth of that.

#include "brick/Clock.h"
#include "brick/VirtualBrick.h"
#include "WorldView.h"
#include "world/World.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

class QComboBox;
class QAction;
class QLabel;

namespace brickSim {

class BrickPanel;

struct RunHooks;

struct SimParts {
    world::World& world;
    brick::VirtualBrick& brick;
    brick::ScaledClock& clock;  // the speed and pause (a stepped brick in tests ignores it)
    RunHooks* run = nullptr;    // the run log and what the user does through it (RunControls.h); none: the world directly
};

class SimWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `sceneSource`: the built-in name or the file the world's scene came from.
    SimWindow(SimParts parts, const QString& sceneSource, QWidget* parent = nullptr);
    ~SimWindow() override;

    // A built-in scene's name or a scene file's path. A faulty one leaves the
    // scene as it was and opens an error box naming the file and the fault.
    bool loadScene(const QString& nameOrPath);
    void showSceneError(const QString& error);  // the error box for a scene that did not load
    void setSpeed(int rate);    // one of kSpeeds
    // The view's region, chosen by the user: from then on it stays across scenes. Until
    // then each scene picks its own: the whole floor, or the vehicle where the floor is bare.
    void chooseFit(WorldView::Fit fit);
    void setPaused(bool paused);
    void resetWorld();

    // Shows the window, its frame inside the screen's available area, beside the
    // outer frame `avoid` (Dravik's window) where the area has room (WindowPlace.h);
    // with no frame to avoid, at the area's top right corner.
    void showBeside(const QRect& avoid);
    void setLinkStatus(const QString& text);  // what the brick server's link is doing
    WorldView* view() const { return m_view; }
    BrickPanel* panel() const { return m_panel; }
    QMessageBox* errorBox() const { return m_errorBox; }  // the open error box, if any

    static constexpr int kRefreshMs = 16;   // about 60 Hz
    static constexpr int kPanelEvery = 6;   // refreshes per panel update

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void onSceneChosen(int index);
    void chooseSceneFile();
    void showScene();   // the combo box and the status line follow the world's scene
    void fitOuterFrame();
    void showFit(WorldView::Fit fit);  // the view and the "Folgen" button

    SimParts m_parts;
    WorldView* m_view = nullptr;
    BrickPanel* m_panel = nullptr;
    QComboBox* m_scenes = nullptr;
    QComboBox* m_speed = nullptr;
    QAction* m_follow = nullptr;  // checked: the view follows the vehicle
    bool m_fitChosen = false;
    QAction* m_pause = nullptr;
    QLabel* m_sceneInfo = nullptr;
    QLabel* m_link = nullptr;
    QPointer<QMessageBox> m_errorBox;
    QString m_sceneSource;   // the name or path of the scene shown
    QTimer m_timer;
    int m_ticks = 0;
    QRect m_avoid;            // showBeside(): the frame to keep clear of
    QRect m_area;             // and the available area it was placed in
    bool m_framePending = false;  // placed before the window manager's frame was known
};

} // namespace brickSim
