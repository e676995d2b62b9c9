/*
 * Drives one run::Replay from a scrubber, a timer and a chosen tempo, and shows its state in a
 * WorldView and a BrickPanel. Short jumps run inline in seek(); longer ones go through
 * startSeek(), which removes the view and hands the replay to a worker, and seekFinished(), which
 * takes it back and builds a new view. While m_seekProgress is set the replay belongs to the
 * worker, so playing, exporting and further jumps ask seeking() first. The CSV export has a worker
 * of its own that reads only the log, so it can run beside playing and jumping.
 */
#include "ReplayWindow.h"

#include "BrickPanel.h"
#include "FileOut.h"
#include "Speeds.h"
#include "TimeSeries.h"
#include "TrailPicture.h"
#include "TrailPng.h"
#include "WorldView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace brickSim {

namespace {
QString seconds(brick::Units t)
{
    // The German locale writes a decimal comma: 1500 ms become "1,50 s".
    return QLocale(QLocale::German).toString(double(t) * brick::kUnitMs / 1000.0, 'f', 2) + QStringLiteral(" s");
}
} // namespace

ReplayWindow::ReplayWindow(run::RunLog log, QWidget* parent)
    : QMainWindow(parent), m_replay(std::make_unique<run::Replay>(std::move(log)))
{
    setWindowTitle(tr("Aufnahme: %1").arg(m_replay->log().scene.scene.name));
    auto* centre = new QWidget;
    auto* column = new QVBoxLayout(centre);
    auto* row = new QHBoxLayout;
    m_viewHolder = new QWidget;
    new QHBoxLayout(m_viewHolder);
    m_viewHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_busy = new QWidget;
    auto* busy = new QVBoxLayout(m_busy);
    busy->addStretch(1);
    m_busyText = new QLabel;
    m_busyText->setAlignment(Qt::AlignCenter);
    m_busyBar = new QProgressBar;
    m_busyBar->setTextVisible(false);
    auto* cancel = new QPushButton(tr("Abbrechen"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The waiting jump goes too, or seekFinished() would start it at once. The flag only asks
        // the worker to stop; the window leaves the busy state when finished arrives.
        m_nextSeek.reset();
        if (m_seekProgress)
            m_seekProgress->stop = true;
    });
    busy->addWidget(m_busyText);
    busy->addWidget(m_busyBar);
    busy->addWidget(cancel, 0, Qt::AlignHCenter);
    busy->addStretch(1);
    m_busy->hide();
    m_viewHolder->layout()->addWidget(m_busy);
    m_panel = new BrickPanel;
    row->addWidget(m_viewHolder, 1);
    row->addWidget(m_panel, 0);
    column->addLayout(row, 1);

    auto* controls = new QHBoxLayout;
    m_play = new QPushButton(tr("Abspielen"));
    connect(m_play, &QPushButton::clicked, this, [this] { setPlaying(!m_playing); });
    m_scrubber = new QSlider(Qt::Horizontal);
    // A slider counts in int, so a run longer than INT32_MAX units is cut off there instead of
    // overflowing.
    m_scrubber->setRange(0, static_cast<int>(std::min<brick::Units>(m_replay->end(), INT32_MAX)));
    m_scrubber->setPageStep(100);
    connect(m_scrubber, &QSlider::valueChanged, this, [this](int v) { seek(v); });
    m_time = new QLabel;
    m_tempo = new QComboBox;
    for (int rate : kSpeeds)
        m_tempo->addItem(tr("%1x").arg(rate), rate);
    // activated comes only from the user's choice, so setCurrentIndex() in setTempo() does not
    // call back into it.
    connect(m_tempo, &QComboBox::activated, this, [this](int i) { setTempo(m_tempo->itemData(i).toInt()); });
    auto* exports = new QToolButton;
    exports->setText(tr("Exportieren"));
    exports->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exports);
    menu->addAction(tr("Zeitreihe als CSV..."), this, [this] { chooseExport(QStringLiteral("csv")); });
    menu->addAction(tr("Bild als SVG..."), this, [this] { chooseExport(QStringLiteral("svg")); });
    menu->addAction(tr("Bild als PNG..."), this, [this] { chooseExport(QStringLiteral("png")); });
    exports->setMenu(menu);
    m_exports = exports;
    controls->addWidget(m_play);
    controls->addWidget(m_scrubber, 1);
    controls->addWidget(m_time);
    controls->addWidget(new QLabel(tr("Tempo:")));
    controls->addWidget(m_tempo);
    controls->addWidget(exports);
    column->addLayout(controls);
    setCentralWidget(centre);

    // Needed before showNow() below, which uses m_view without a check.
    makeView();
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &ReplayWindow::tick);
    m_busyTimer.setInterval(100);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        // The worker writes the number while this timer polls it. It is only displayed and guards
        // no other data, so relaxed order is enough.
        if (m_seekProgress)
            m_busyBar->setValue(static_cast<int>(m_seekProgress->reached.load(std::memory_order_relaxed)));
    });
    connect(&m_seekWatch, &QFutureWatcher<bool>::finished, this, &ReplayWindow::seekFinished);
    connect(&m_exportWatch, &QFutureWatcher<dravik::Result<>>::finished, this, &ReplayWindow::exportFinished);
    showNow();
    resize(900, 640);
}

// Both workers hold raw pointers into this window's members, so they must have ended before the
// members go. A jump is told to stop first; otherwise closing would wait until it reached its
// target.
ReplayWindow::~ReplayWindow()
{
    if (m_seekProgress) {
        m_seekProgress->stop = true;
        m_seekWatch.waitForFinished();
    }
    m_exportWatch.waitForFinished();  // it reads the replay's log
    // As a child widget it would otherwise be deleted by QWidget's destructor, after m_replay is
    // gone.
    delete m_view;  // before the world it shows
    m_view = nullptr;
}

// A view is bound to one world when it is built, so a new one is needed whenever the replay may
// have started again. The old view may already be null, after startSeek(). Taking over the change
// count here keeps showNow() from reporting changes the new view was built with.
void ReplayWindow::makeView()
{
    delete m_view;
    m_view = new WorldView(m_replay->world());
    // A replay shows what was: the user's drags would change nothing of it.
    m_view->setPlacer([](const world::Pose&) {});
    m_viewHolder->layout()->addWidget(m_view);
    m_sceneChanges = m_replay->sceneChanges();
}

void ReplayWindow::showNow()
{
    if (m_sceneChanges != m_replay->sceneChanges()) {
        m_sceneChanges = m_replay->sceneChanges();
        m_view->sceneChanged();
    }
    m_view->refresh();
    m_panel->display(m_replay->brick().snapshot(), m_replay->world().snapshot(world::World::Trail::Without));
    m_time->setText(tr("%1 von %2").arg(seconds(m_replay->time()), seconds(m_replay->end())));
    // Without the blocker, setValue() would emit valueChanged and so call seek() while its result
    // is being shown.
    const QSignalBlocker block(m_scrubber);
    m_scrubber->setValue(static_cast<int>(m_replay->time()));
}

// The cost of a jump is the number of units to replay, not the distance. With the limit at 20000
// and the replay at 30000, a jump to 45000 costs 15000 and runs inline; a jump back to 25000
// starts again at 0, costs 25000 and goes to the worker.
void ReplayWindow::seek(brick::Units t)
{
    if (seeking()) {  // the newest wish wins once the worker has stopped
        m_nextSeek = t;
        m_seekProgress->stop = true;
        return;
    }
    t = std::clamp<brick::Units>(t, 0, m_replay->end());
    if (t == m_replay->time())
        return;
    const brick::Units from = t < m_replay->time() ? 0 : m_replay->time();
    if (t - from > m_inlineSeekUnits) {
        startSeek(from, t);
        return;
    }
    // Started again, the replay has a new world: the old view would show a world that is gone.
    if (m_replay->seek(t))
        makeView();
    showNow();
}

// The order matters: playing stops first so that tick() no longer steps the replay, the view goes
// before the worker starts, and m_seekProgress is set before the future because seeking() depends
// on it.
void ReplayWindow::startSeek(brick::Units from, brick::Units t)
{
    setPlaying(false);
    // The worker changes the world: nothing here may paint it meanwhile.
    delete m_view;
    m_view = nullptr;
    m_busyText->setText(tr("Springe zu %1 …").arg(seconds(t)));
    // The bar spans the units replayed: a jump back from 90000 to 50000 runs from 0 to 50000.
    m_busyBar->setRange(static_cast<int>(std::min<brick::Units>(from, INT32_MAX)),
                        static_cast<int>(std::min<brick::Units>(t, INT32_MAX)));
    m_busyBar->setValue(m_busyBar->minimum());
    m_busy->show();
    m_play->setEnabled(false);
    m_exports->setEnabled(false);
    m_seekProgress = std::make_unique<run::Replay::Progress>();
    m_seekProgress->reached = from;
    m_busyTimer.start();
    run::Replay* replay = m_replay.get();
    run::Replay::Progress* progress = m_seekProgress.get();
    m_seekWatch.setFuture(QtConcurrent::run([replay, progress, t] { return replay->seek(t, *progress); }));
}

// Runs for a jump that arrived and for one that was stopped, and shows wherever the replay now
// stands. The progress is reset before the rest because enableExports() and seek() ask seeking().
void ReplayWindow::seekFinished()
{
    m_busyTimer.stop();
    m_seekProgress.reset();
    m_busy->hide();
    m_play->setEnabled(true);
    enableExports();
    makeView();
    showNow();
    // The wish is emptied before seek() may start the next worker, so it is carried out once.
    if (const auto next = std::exchange(m_nextSeek, std::nullopt))
        seek(*next);
}

void ReplayWindow::setPlaying(bool playing)
{
    if (playing && seeking())
        return;
    // A jump to 0 replays no units, so with a limit of zero or more it stays inline and playing
    // can begin right after it.
    if (playing && m_replay->time() >= m_replay->end())
        seek(0);  // played out: from the start again
    m_playing = playing;
    m_play->setText(playing ? tr("Anhalten") : tr("Abspielen"));
    m_carry = 0;
    if (playing)
        m_timer.start();
    else
        m_timer.stop();
}

// A rate the list does not hold falls back to 1.
void ReplayWindow::setTempo(int rate)
{
    m_rate = m_tempo->findData(rate) >= 0 ? rate : 1;
    m_tempo->setCurrentIndex(m_tempo->findData(m_rate));
}

void ReplayWindow::tick()
{
    // Whole units are stepped and the fraction is kept, so the tempo holds on average. If a unit
    // were 10 ms, tempo 1 would owe 1.6 units a tick: three ticks step 1, 2 and 1 units and carry
    // 0.6, 0.2 and 0.8.
    m_carry += double(m_rate) * kRefreshMs / brick::kUnitMs;
    const auto units = static_cast<brick::Units>(std::floor(m_carry));
    m_carry -= double(units);
    m_replay->stepTo(m_replay->time() + units);
    showNow();
    if (m_replay->time() >= m_replay->end())
        setPlaying(false);
}

// Writes on the calling thread. The CSV comes from the whole log whatever moment is shown; the
// pictures use the scene and the trail up to now. A kind other than csv and svg is written as PNG.
dravik::Result<> ReplayWindow::exportTo(const QString& path, const QString& kind)
{
    if (seeking())
        return dravik::Result<>::failure(tr("Die Aufnahme springt gerade; exportieren Sie, wenn sie dort ist."));
    const world::WorldSnapshot now = m_replay->world().snapshot();
    const world::Scene scene = m_replay->world().scene();
    if (kind == QLatin1String("csv"))
        return run::saveTimeSeriesCsv(m_replay->log(), path);
    if (kind == QLatin1String("svg"))
        return run::writeWhole(path, run::trailSvg(scene, now), tr("Die SVG-Datei"));
    return run::writeWhole(path, run::trailPng(scene, now), tr("Die PNG-Datei"));
}

void ReplayWindow::chooseExport(const QString& kind)
{
    const bool wasPlaying = m_playing;
    // The dialog runs an event loop in which the timer would go on ticking; pausing keeps the
    // picture at the moment the user chose.
    setPlaying(false);
    const QString path = QFileDialog::getSaveFileName(this, tr("Exportieren"), QStringLiteral("lauf.") + kind,
                                                      tr("%1-Dateien (*.%2)").arg(kind.toUpper(), kind));
    if (path.isEmpty()) {
    } else if (kind == QLatin1String("csv")) {
        exportCsvInBackground(path);
    } else if (const dravik::Result<> written = exportTo(path, kind); !written.ok()) {
        QMessageBox::warning(this, tr("Exportieren"), written.description);
    }
    setPlaying(wasPlaying);
}

void ReplayWindow::exportCsvInBackground(const QString& path)
{
    // There is one watcher and one m_exportPath, so one export at a time.
    if (exporting())
        return;
    m_exportPath = path;
    m_exports->setEnabled(false);
    statusBar()->showMessage(tr("Die Zeitreihe wird exportiert …"));
    // The log never changes once the replay has it; closing the window waits for the worker.
    const run::RunLog* log = &m_replay->log();
    m_exportWatch.setFuture(QtConcurrent::run([log, path] { return run::saveTimeSeriesCsv(*log, path); }));
}

void ReplayWindow::exportFinished()
{
    statusBar()->clearMessage();
    enableExports();
    if (const dravik::Result<> written = m_exportWatch.result(); !written.ok())
        QMessageBox::warning(this, tr("Exportieren"), written.description);
    else
        statusBar()->showMessage(tr("Exportiert: %1").arg(QDir::toNativeSeparators(m_exportPath)), 5000);
}

// Called when either worker ends. The other may still be busy, so both are asked.
void ReplayWindow::enableExports() { m_exports->setEnabled(!seeking() && !exporting()); }

ReplayWindow* ReplayWindow::open(const QString& path, QWidget* parent)
{
    run::RunLogResult loaded = run::loadRunLog(path);
    if (!loaded.ok()) {
        QMessageBox::warning(parent, tr("Aufnahme öffnen"), loaded.description);
        return nullptr;
    }
    auto* w = new ReplayWindow(std::move(loaded.value), parent);
    w->setWindowFlag(Qt::Window);
    // Closing deletes the window, so the returned pointer is good only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

int ReplayWindow::openFile(QApplication& app, const QString& path)
{
    run::RunLogResult loaded = run::loadRunLog(path);
    if (!loaded.ok()) {
        QTextStream(stderr) << "brick-sim: " << loaded.description << Qt::endl;
        return 1;
    }
    // On the stack, hence without WA_DeleteOnClose. The log is loaded before it, so a faulty one
    // opens no window.
    ReplayWindow w(std::move(loaded.value));
    w.show();
    return app.exec();
}

} // namespace brickSim
