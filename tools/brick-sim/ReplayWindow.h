#pragma once
// A run log played again in a window of its own: the scene and the vehicle
// (WorldView) and the brick (BrickPanel) as they were at the moment the scrubber
// shows. The scrubber jumps to any unit; "Abspielen" plays at the chosen tempo and
// "Anhalten" pauses; "Exportieren" writes the time series (CSV) or the picture of
// this moment (SVG, PNG). The replay is the log's own (Replay.h), so what it shows is
// what the run was; the view is rebuilt when a jump back starts the replay again.
// A long jump (far ahead, or back in a long log) runs on a worker thread: the
// window stays live, shows how far it got, and a newer jump or "Abbrechen" stops it.

#include "Replay.h"
#include "common/Result.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <optional>

class QApplication;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace brickSim {

class BrickPanel;
class WorldView;

class ReplayWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit ReplayWindow(run::RunLog log, QWidget* parent = nullptr);
    ~ReplayWindow() override;

    // The log at `path` in a new window (deleted on close); a faulty one gives an error box instead.
    static ReplayWindow* open(const QString& path, QWidget* parent = nullptr);
    // brick-sim --replay with a display: that window until it closes; 1 when the log is faulty.
    static int openFile(QApplication& app, const QString& path);

    void seek(brick::Units t);
    bool seeking() const { return m_seekProgress != nullptr; }  // a long jump is under way
    // Jumps of more units than this run on a worker thread (a few tens of milliseconds inline).
    void setInlineSeekUnits(brick::Units units) { m_inlineSeekUnits = units; }
    void setPlaying(bool playing);
    void setTempo(int rate);
    dravik::Result<> exportTo(const QString& path, const QString& kind);  // kind: csv, svg, png
    // The time series replays the whole log: on a worker thread, the window live meanwhile;
    // a failure opens an error box.
    void exportCsvInBackground(const QString& path);
    bool exporting() const { return m_exportWatch.isRunning(); }
    run::Replay& replay() { return *m_replay; }  // not while seeking(): the worker has it
    WorldView* view() const { return m_view; }
    QSlider* scrubber() const { return m_scrubber; }

    static constexpr int kRefreshMs = 16;
    static constexpr brick::Units kInlineSeekUnits = 20000;

private:
    void startSeek(brick::Units from, brick::Units t);
    void seekFinished();
    void exportFinished();
    void enableExports();
    void tick();
    void showNow();
    void makeView();
    void chooseExport(const QString& kind);

    std::unique_ptr<run::Replay> m_replay;
    WorldView* m_view = nullptr;
    BrickPanel* m_panel = nullptr;
    QWidget* m_viewHolder = nullptr;
    QSlider* m_scrubber = nullptr;
    QPushButton* m_play = nullptr;
    QComboBox* m_tempo = nullptr;
    QLabel* m_time = nullptr;
    QTimer m_timer;
    QWidget* m_busy = nullptr;  // in the view's place while a worker has the replay
    QLabel* m_busyText = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QWidget* m_exports = nullptr;
    QTimer m_busyTimer;
    QFutureWatcher<bool> m_seekWatch;
    QFutureWatcher<dravik::Result<>> m_exportWatch;
    QString m_exportPath;
    std::unique_ptr<run::Replay::Progress> m_seekProgress;
    std::optional<brick::Units> m_nextSeek;  // asked for while a jump was under way
    brick::Units m_inlineSeekUnits = kInlineSeekUnits;
    bool m_playing = false;
    int m_rate = 1;
    double m_carry = 0;          // units owed to the tempo, below one
    int m_sceneChanges = 0;      // the replay's, as the view last drew them
};

} // namespace brickSim
