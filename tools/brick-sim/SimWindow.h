#pragma once
// brick-sim's window: the scene with the vehicle (WorldView) beside the brick's
// state (BrickPanel), and the simulation's controls: the scene (the built-in
// ones or a file of the user's), reset, pause and a step while paused, the
// trail's clearing, speed and slow motion; and the edit mode, "Szene bearbeiten"
// (edit/SceneEditor.h), in place of the view while the world stands paused.
//
// It shows itself without taking the keyboard focus: Dravik starts it on
// demand while the user drives with the cursor keys there. A 60 Hz timer
// refreshes the view, the plot under or beside it and the panel: the panel with
// every change of the view, and otherwise when the brick's time or tasks moved.
// After half a second with nothing new it looks only ten times a second.

#include "brick/Clock.h"
#include "brick/StoredPrograms.h"
#include "brick/VirtualBrick.h"
#include "SimParts.h"
#include "SceneRef.h"
#include "WorldView.h"
#include "world/World.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <tuple>

class QComboBox;
class QHBoxLayout;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class QAction;
class QLabel;
class QUndoGroup;

namespace brickSim {

namespace edit {
class SceneEditor;
}

class BrickPanel;
class TimePlot;

class SimWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `sceneSource`: the built-in name or the file the world's scene came from.
    SimWindow(SimParts parts, const QString& sceneSource, QWidget* parent = nullptr);
    ~SimWindow() override;

    // A built-in scene's name or a scene file's path. A faulty one leaves the
    // scene as it was and opens an error box naming the file and the fault.
    bool loadScene(const QString& nameOrPath);
    // The error box for a scene that did not load; it takes the keyboard when the scene was
    // chosen in this window, else it shows without taking it from Dravik.
    void showSceneError(const QString& error, bool chosenHere = false);
    void setSpeed(int rate);    // one of kSpeeds
    // The view's region, chosen by the user: from then on it stays across scenes. Until
    // then each scene picks its own: the whole floor, or the vehicle where the floor is bare.
    void chooseFit(WorldView::Fit fit);
    void setPaused(bool paused);
    void stepPaused();  // "Schritt": paused, the brick and world move on by kStepMs
    void setSlowMotion(bool on);  // "Zeitlupe": the speed divided by kSlowdown (1x gives 1/4x, 2x 1/2x)
    void resetWorld();
    void clearTrail();  // "Spur löschen": the view's trail only
    TimePlot* plot() const { return m_plot; }

    // "Szene bearbeiten": on, the editor takes the view's place over the world's scene and the
    // world pauses (the brick's link keeps working); off, the user is asked whether to apply
    // a changed scene. leaveEditing() ends the mode without asking: applying loads the edited
    // scene into the world as loading a scene does, discarding keeps the world's.
    void setEditing(bool on);
    void leaveEditing(bool apply);
    edit::SceneEditor* editor() const { return m_editor; }

    // Shows the window, its frame inside the screen's available area, beside the
    // outer frame `avoid` (Dravik's window) where the area has room, else over the part
    // of it that holds none of its `controls` (relative to its client area's top left;
    // WindowPlace.h); with no frame to avoid, at the area's top right corner.
    // Over Dravik's empty part (no room beside it), the window stays above Dravik's window
    // `dravikWindow`, so a click into Dravik does not bury it.
    void showBeside(const QRect& avoid, const QList<QRect>& controls = {}, std::optional<quint64> dravikWindow = {});
    void setLinkStatus(const QString& text);  // what the brick server's link is doing
    WorldView* view() const { return m_view; }
    BrickPanel* panel() const { return m_panel; }
    QMessageBox* errorBox() const { return m_errorBox; }  // the open error box, if any

    bool compact() const { return m_compact; }  // narrow: the plot and the panel in tabs under the view, else beside it

    // The client area's least size: the floor view at least 300 px each way, the plot and
    // the panel in tabs under it. From wideLeast() on, the panel is beside the view.
    static constexpr QSize kCompactLeast{316, 440};
    int wideLeast() const { return m_wideLeast; }
    static constexpr int kStepMs = 100;     // one "Schritt"
    static constexpr int kSlowdown = 4;
    static constexpr int kRefreshMs = 16;   // about 60 Hz
    static constexpr int kStillTicks = 30;  // refreshes with nothing new before the timer slows
    static constexpr int kStillRefreshMs = 100;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // asks first where an edited scene is not saved
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tick();
    void onSceneChosen(int index);
    void chooseSceneFile();
    void showScene();   // the combo box and the status line follow the world's scene
    void fitOuterFrame();
    QRect placedFrame(const QMargins& margins) const;  // where the outer frame goes, by showBeside's rule
    void arrange(bool compact);
    void showFit(WorldView::Fit fit);  // the view and the "Folgen" button
    void useScene(const run::SceneRef& ref, const QString& source);  // a scene that loaded, into the world
    void applyEdited(const world::Scene& scene, const QString& savedPath);
    void showBrick(bool on);  // the panel and the plot, in either layout

    SimParts m_parts;
    WorldView* m_view = nullptr;
    BrickPanel* m_panel = nullptr;
    QScrollArea* m_side = nullptr;   // the panel, scrolling where the window is short
    QVBoxLayout* m_column = nullptr;     // the view, and in a narrow window the tabs under it
    QVBoxLayout* m_sideColumn = nullptr; // in a wide one: the panel over the plot, beside the view
    QHBoxLayout* m_row = nullptr;
    QTabWidget* m_tabs = nullptr;
    TimePlot* m_plot = nullptr;
    bool m_compact = false;
    int m_wideLeast = 0;
    QComboBox* m_scenes = nullptr;
    QComboBox* m_speed = nullptr;
    QAction* m_follow = nullptr;  // checked: the view follows the vehicle
    bool m_fitChosen = false;
    QAction* m_pause = nullptr;
    QAction* m_step = nullptr;    // enabled while paused
    QAction* m_slow = nullptr;    // "Zeitlupe"
    QLabel* m_sceneInfo = nullptr;
    QLabel* m_link = nullptr;
    QPointer<QMessageBox> m_errorBox;
    QAction* m_editing = nullptr;    // "Szene bearbeiten", checked while the editor is open
    QAction* m_saveScene = nullptr;  // "Szene speichern...": while editing
    QUndoGroup* m_undoGroup = nullptr;  // "Rückgängig", "Wiederholen": the editor's stack
    edit::SceneEditor* m_editor = nullptr;
    bool m_pausedBeforeEditing = false;
    bool m_closeAnswered = false;  // the user chose to close without saving the edited scene
    std::optional<run::SceneRef> m_edited;  // the last edited scene applied without a file
    QString m_sceneSource;   // the name or path of the scene shown
    QTimer m_timer;
    std::array<std::vector<brick::ProgramInfo>, brick::kSlotCount> m_programs;  // what m_store was read for
    brick::StoredPrograms m_store;  // the statements, for the panel's texts and the plot's threshold
    int m_stillTicks = 0;
    brick::Units m_panelTime = -1;  // the brick time the panel last showed, in tenths or whole seconds
    std::vector<brick::RunningTask> m_panelRunning;
    // What else of the brick the panel says besides the view's moment: a change of it shows at once.
    std::tuple<int, int, bool, int, int, brick::Units> m_panelBrick{-1, -1, false, -1, -1, -1};
    QRect m_avoid;            // showBeside(): the frame to keep clear of
    QList<QRect> m_controls;  // the controls in it, relative to its client area
    QRect m_area;             // and the available area it was placed in
    bool m_framePending = false;  // placed before the window manager's frame was known
};

} // namespace brickSim
