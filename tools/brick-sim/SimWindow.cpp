#include "SimWindow.h"

#include "PrintSceneDialog.h"
#include "RunControls.h"
#include "StayAbove.h"

#include "BrickPanel.h"
#include "Speeds.h"
#include "WindowPlace.h"
#include "StatementText.h"
#include "TimePlot.h"
#include "WorldView.h"
#include "edit/SceneEditor.h"
#include "world/SceneWriter.h"
#include "world/Scenes.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QCloseEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoGroup>
#include <QWindow>

#include <algorithm>

namespace brickSim {

namespace {
bool samePrograms(const std::array<std::vector<brick::ProgramInfo>, brick::kSlotCount>& a,
                  const std::array<std::vector<brick::ProgramInfo>, brick::kSlotCount>& b)
{
    const auto same = [](const brick::ProgramInfo& p, const brick::ProgramInfo& q) {
        return p.task == q.task && p.steps == q.steps && p.bytes == q.bytes;
    };
    for (std::size_t s = 0; s < a.size(); ++s)
        if (!std::equal(a[s].begin(), a[s].end(), b[s].begin(), b[s].end(), same))
            return false;
    return true;
}

// The scene box: the built-in names, then perhaps the user's file, then the entry that asks for one.
constexpr int kSourceRole = Qt::UserRole;  // the name or path an entry loads; empty for "Datei laden..."
// The source of a scene applied from the editor without a file: no name or path can be it.
const QString kEditedSource = QStringLiteral("\x1f(bearbeitet)");

// A bare floor shows nothing but the vehicle: a scene without patches, walls or boxes starts close up.
WorldView::Fit sceneFit(const world::Scene& scene)
{
    const bool bare = scene.patches.empty() && scene.walls.empty() && scene.boxes.empty();
    return bare ? WorldView::Fit::Vehicle : WorldView::Fit::Scene;
}
} // namespace

SimWindow::SimWindow(SimParts parts, const QString& sceneSource, QWidget* parent)
    : QMainWindow(parent), m_parts(parts), m_sceneSource(sceneSource)
{
    setWindowTitle(tr("Baustein-Simulator"));
    // Dravik keeps the keyboard: the user drives there with the cursor keys.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* bar = addToolBar(tr("Steuerung"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->addWidget(new QLabel(tr("Szene: ")));
    m_scenes = new QComboBox;
    for (const QString& name : world::builtInSceneNames())
        m_scenes->addItem(name, name);
    m_scenes->addItem(tr("Datei laden..."), QString());
    bar->addWidget(m_scenes);
    auto* editButton = new QToolButton;
    editButton->setText(tr("Bearbeiten"));
    editButton->setPopupMode(QToolButton::InstantPopup);
    auto* editMenu = new QMenu(editButton);
    m_editing = editMenu->addAction(tr("Szene bearbeiten"));
    m_editing->setCheckable(true);
    connect(m_editing, &QAction::triggered, this, &SimWindow::setEditing);
    editMenu->addSeparator();
    m_undoGroup = new QUndoGroup(this);
    QAction* undo = m_undoGroup->createUndoAction(this, tr("Rückgängig"));
    undo->setShortcut(QKeySequence(tr("Ctrl+Z")));
    QAction* redo = m_undoGroup->createRedoAction(this, tr("Wiederholen"));
    redo->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    editMenu->addActions({undo, redo});
    addActions({undo, redo});  // their keys work while the menu is closed
    editMenu->addSeparator();
    m_saveScene = editMenu->addAction(tr("Szene speichern..."), this, [this] {
        if (m_editor)
            m_editor->save();
    });
    m_saveScene->setEnabled(false);
    // In the scene's menu, not on the bar: the bar must keep "Aufnahme" and "Folgen" in view.
    editMenu->addAction(tr("Szene drucken..."), this, [this] { print::printSceneWithDialog(m_parts.world.scene(), this); })
        ->setToolTip(tr("Die Szene im Maßstab 1:1 auf Seiten zum Zusammenkleben drucken"));
    editButton->setMenu(editMenu);
    bar->addWidget(editButton);
    bar->addSeparator();
    bar->addAction(tr("Zurücksetzen"), this, &SimWindow::resetWorld)
        ->setToolTip(tr("Fahrzeug und Kisten an den Anfang, die Spur gelöscht"));
    m_pause = bar->addAction(tr("Pause"));
    m_pause->setCheckable(true);
    connect(m_pause, &QAction::toggled, this, &SimWindow::setPaused);
    m_step = bar->addAction(tr("Schritt"), this, &SimWindow::stepPaused);
    m_step->setToolTip(tr("Angehalten: %1 s weiter").arg(QLocale(QLocale::German).toString(kStepMs / 1000.0, 'f', 1)));
    bar->addAction(tr("Spur löschen"), this, &SimWindow::clearTrail)
        ->setToolTip(tr("Die Spur des Lichtsensors löschen; das Fahrzeug bleibt, wo es ist"));
    bar->addSeparator();
    bar->addWidget(new QLabel(tr("Tempo: ")));
    m_speed = new QComboBox;
    for (int rate : kSpeeds)
        m_speed->addItem(tr("%1x").arg(rate), rate);
    bar->addWidget(m_speed);
    connect(m_speed, &QComboBox::activated, this, [this](int i) { setSpeed(m_speed->itemData(i).toInt()); });
    m_slow = bar->addAction(tr("Zeitlupe"));
    m_slow->setCheckable(true);
    m_slow->setToolTip(tr("Ein Viertel des Tempos: 1x wird 1/4x, 2x wird 1/2x"));
    connect(m_slow, &QAction::toggled, this, &SimWindow::setSlowMotion);
    bar->addSeparator();
    if (m_parts.run)
        addRunControls(*this, *bar, m_parts);
    // Short, as the bar is: beside Dravik on a 1600 pixel screen the window is narrow.
    m_follow = bar->addAction(tr("Folgen"));
    m_follow->setCheckable(true);
    m_follow->setToolTip(tr("Nah am Fahrzeug und seinem Weg bleiben; aus: die ganze Szene"));
    connect(m_follow, &QAction::triggered, this,
            [this](bool on) { chooseFit(on ? WorldView::Fit::Vehicle : WorldView::Fit::Scene); });

    auto* centre = new QWidget;
    m_row = new QHBoxLayout(centre);
    m_row->setContentsMargins(4, 4, 4, 4);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_view = new WorldView(parts.world);
    m_plot = new TimePlot;
    if (m_parts.run)
        m_view->setPlacer([run = m_parts.run](const world::Pose& pose) { run->actions.place(pose); });
    m_panel = new BrickPanel;
    m_side = new QScrollArea;
    m_side->setWidget(m_panel);
    m_side->setWidgetResizable(true);
    m_side->setFrameShape(QFrame::NoFrame);
    m_side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_side->setFixedWidth(m_panel->sizeHint().width() + m_side->verticalScrollBar()->sizeHint().width());
    // Owned by the window in either layout: the wide one never puts the tabs in a layout.
    m_tabs = new QTabWidget(centre);
    m_tabs->setDocumentMode(true);
    m_tabs->hide();
    m_column->addWidget(m_view, 1);
    m_row->addLayout(m_column, 1);
    m_sideColumn = new QVBoxLayout;
    m_sideColumn->setContentsMargins(0, 0, 0, 0);
    m_row->addLayout(m_sideColumn, 0);
    setCentralWidget(centre);
    m_wideLeast = m_view->minimumWidth() + m_side->width() + m_row->spacing() + 8;
    arrange(false);
    // The least size is the compact one; the window switches between the two by its width.
    setMinimumSize(kCompactLeast);

    m_sceneInfo = new QLabel;
    m_link = new QLabel;
    statusBar()->addWidget(m_sceneInfo, 1);
    statusBar()->addPermanentWidget(m_link);

    showScene();
    setSpeed(parts.clock.rate());
    m_pause->setChecked(parts.clock.paused());
    m_step->setEnabled(parts.clock.paused());
    m_slow->setChecked(parts.clock.slowdown() > 1);
    connect(m_scenes, &QComboBox::activated, this, &SimWindow::onSceneChosen);
    // A combo box takes the mouse wheel as a choice: scrolling over "Szene:" would load scenes
    // one after another and stop at "Datei laden...". Only clicks and keys choose here.
    m_scenes->installEventFilter(this);
    m_speed->installEventFilter(this);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &SimWindow::tick);
    m_timer.start();
    tick();
}

SimWindow::~SimWindow() = default;

bool SimWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == m_scenes || watched == m_speed))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void SimWindow::tick()
{
    const bool changed = m_view->refresh();
    const brick::BrickSnapshot brick = m_parts.brick.snapshot();
    if (!samePrograms(brick.programs, m_programs)) {
        m_programs = brick.programs;
        m_store = m_parts.brick.storedPrograms();
    }
    const world::WorldSnapshot& shown = m_view->shown();
    TimePlot::Sample sample;
    sample.time = brick.time;
    sample.light = shown.floorLight;
    for (const brick::RunningTask& r : brick.running) {
        const auto kept = std::find_if(m_store.tasks.begin(), m_store.tasks.end(), [&](const brick::StoredTask& t) {
            return t.slot == r.slot && t.task == r.task;
        });
        if (kept != m_store.tasks.end() && (sample.threshold = thresholdFor(kept->statements, r.step, 1)) >= 0)
            break;
    }
    const auto power = [](const brick::MotorState& m) { return m.on ? (m.forward ? 1 : -1) * (m.power + 1) : 0; };
    sample.left = power(shown.motors[0]);
    sample.right = power(shown.motors[2]);
    sample.bumper = shown.bumper;
    sample.quiet = brick.running.empty() && sample.left == 0 && sample.right == 0 && !changed;
    const bool sampled = m_plot->add(sample);
    // The panel with the view, so both tell of one moment; else when the brick's own state moved.
    // (The panel shows tenths of a second while something happens, whole seconds while all is quiet.)
    const brick::Units panelTime = brick.time / (sample.quiet ? 100 : 10);
    const bool tasksMoved = brick.running != m_panelRunning;
    const auto panelBrick = std::make_tuple(brick.tone, brick.sounds, brick.soundDeviceMissing, brick.battery, brick.slot, brick.behind);
    if (changed || panelTime != m_panelTime || tasksMoved || panelBrick != m_panelBrick) {
        m_panelTime = panelTime;
        m_panelRunning = brick.running;
        m_panelBrick = panelBrick;
        m_panel->display(brick, shown, m_store);
    }
    // A world that stands still is looked at less often: each wake-up costs, even one that paints nothing.
    if (changed || sampled || tasksMoved) {
        m_stillTicks = 0;
        if (m_timer.interval() != kRefreshMs)
            m_timer.setInterval(kRefreshMs);
    } else if (++m_stillTicks == kStillTicks) {
        m_timer.setInterval(kStillRefreshMs);
    }
}

bool SimWindow::loadScene(const QString& nameOrPath)
{
    run::SceneRefResult loaded = run::loadSceneRef(nameOrPath);
    if (!loaded.ok()) {
        showSceneError(loaded.description, true);
        showScene();
        return false;
    }
    useScene(loaded.value, world::isBuiltInScene(nameOrPath) ? nameOrPath : QFileInfo(nameOrPath).absoluteFilePath());
    return true;
}

void SimWindow::useScene(const run::SceneRef& ref, const QString& source)
{
    if (m_errorBox)
        m_errorBox->close();   // about a scene that is not the question any more
    if (m_parts.run)
        m_parts.run->actions.loadScene(ref);
    else
        m_parts.world.loadScene(ref.scene);
    m_sceneSource = source;
    m_view->sceneChanged();
    showScene();
}

void SimWindow::setEditing(bool on)
{
    if (on == (m_editor != nullptr))
        return;
    if (!on) {
        if (!m_editor->modified()) {
            leaveEditing(false);
            return;
        }
        QMessageBox ask(QMessageBox::Question, tr("Szene bearbeiten"),
                        tr("Die Szene wurde geändert. Soll die Welt sie übernehmen?"), QMessageBox::NoButton, this);
        QAbstractButton* apply = ask.addButton(tr("Übernehmen"), QMessageBox::AcceptRole);
        QAbstractButton* discard = ask.addButton(tr("Verwerfen"), QMessageBox::DestructiveRole);
        ask.addButton(tr("Weiter bearbeiten"), QMessageBox::RejectRole);
        ask.exec();
        if (ask.clickedButton() == apply || ask.clickedButton() == discard)
            leaveEditing(ask.clickedButton() == apply);
        else
            m_editing->setChecked(true);
        return;
    }
    m_pausedBeforeEditing = m_parts.clock.paused();
    setPaused(true);
    m_pause->setEnabled(false);
    m_step->setEnabled(false);
    m_scenes->setEnabled(false);
    const bool file = !world::isBuiltInScene(m_sceneSource) && m_sceneSource != kEditedSource;
    m_editor = new edit::SceneEditor(m_parts.world.scene(), file ? m_sceneSource : QString());
    connect(m_editor, &edit::SceneEditor::applyRequested, this, [this] { leaveEditing(true); });
    connect(m_editor, &edit::SceneEditor::discardRequested, this, [this] { leaveEditing(false); });
    m_undoGroup->addStack(&m_editor->document().undoStack());
    m_undoGroup->setActiveStack(&m_editor->document().undoStack());
    m_view->hide();
    showBrick(false);  // the editor wants the room; the brick is not its business
    m_column->insertWidget(0, m_editor, 3);
    m_editing->setChecked(true);
    m_saveScene->setEnabled(true);
    m_editor->view()->setFocus();
}

void SimWindow::leaveEditing(bool apply)
{
    if (!m_editor)
        return;
    edit::SceneEditor* editor = std::exchange(m_editor, nullptr);
    if (apply && editor->modified())
        applyEdited(editor->document().scene(), editor->savedPath());
    m_undoGroup->removeStack(&editor->document().undoStack());
    m_column->removeWidget(editor);
    editor->hide();
    editor->deleteLater();  // perhaps in the middle of its own button's signal
    m_view->show();
    showBrick(true);
    m_scenes->setEnabled(true);
    m_pause->setEnabled(true);
    setPaused(m_pausedBeforeEditing);
    m_editing->setChecked(false);
    m_saveScene->setEnabled(false);
}

void SimWindow::showBrick(bool on)
{
    m_tabs->setVisible(on && m_compact);
    m_side->setVisible(on && !m_compact);
    m_plot->setVisible(on && !m_compact);
}

void SimWindow::applyEdited(const world::Scene& scene, const QString& savedPath)
{
    if (!savedPath.isEmpty() && loadScene(savedPath))
        return;  // the file it was saved as, as any scene file loads
    m_edited = run::SceneRef{{}, tr("Bearbeitete Szene"), world::writeScene(scene), scene};
    useScene(*m_edited, kEditedSource);
}

void SimWindow::showSceneError(const QString& error, bool chosenHere)
{
    if (m_errorBox)
        m_errorBox->close();
    m_errorBox = new QMessageBox(QMessageBox::Warning, tr("Szene laden"),
                                 tr("Die Szene ließ sich nicht laden; es bleibt „%1“.").arg(m_parts.world.scene().name),
                                 QMessageBox::Ok, this);
    m_errorBox->setInformativeText(error);
    m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, and not activated unless the user chose here (the file dialog may still have
    // the focus): a modal box would take the keyboard from Dravik.
    m_errorBox->setWindowModality(Qt::NonModal);
    const bool takeKeyboard = chosenHere || isActiveWindow();
    m_errorBox->setAttribute(Qt::WA_ShowWithoutActivating, !takeKeyboard);
    m_errorBox->show();
    if (takeKeyboard)
        m_errorBox->activateWindow();
}

void SimWindow::onSceneChosen(int index)
{
    const QString source = m_scenes->itemData(index, kSourceRole).toString();
    if (source.isEmpty())
        chooseSceneFile();
    else if (source == kEditedSource && m_edited && source != m_sceneSource)
        useScene(*m_edited, source);
    else if (source != m_sceneSource)
        loadScene(source);
}

void SimWindow::chooseSceneFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Szene laden"), QString(),
                                                      tr("Szenen (*.json);;Alle Dateien (*)"));
    if (path.isEmpty())
        showScene();  // cancelled: the box shows the scene that is there
    else
        loadScene(path);
}

void SimWindow::showScene()
{
    const world::Scene scene = m_parts.world.scene();
    const bool builtIn = world::isBuiltInScene(m_sceneSource);
    int index = m_scenes->findData(m_sceneSource, kSourceRole, builtIn ? Qt::MatchFixedString : Qt::MatchExactly);
    if (index < 0) {
        // A file of the user's: one entry for it, before "Datei laden...", replaced by the next.
        const int last = m_scenes->count() - 1;
        if (last > 0 && !world::isBuiltInScene(m_scenes->itemData(last - 1, kSourceRole).toString()))
            m_scenes->removeItem(last - 1);
        index = m_scenes->count() - 1;
        const bool edited = m_sceneSource == kEditedSource;
        m_scenes->insertItem(index, (edited ? tr("%1 (bearbeitet)") : tr("%1 (Datei)")).arg(scene.name), m_sceneSource);
        if (!edited)
            m_scenes->setItemData(index, QFileInfo(m_sceneSource).absoluteFilePath(), Qt::ToolTipRole);
    }
    if (m_sceneSource == kEditedSource)  // a later edit under the same entry
        m_scenes->setItemText(index, tr("%1 (bearbeitet)").arg(scene.name));
    m_scenes->setCurrentIndex(index);
    m_sceneInfo->setText(scene.description.isEmpty() ? scene.name : scene.description);
    if (!m_fitChosen)
        showFit(sceneFit(scene));
}

void SimWindow::chooseFit(WorldView::Fit fit)
{
    m_fitChosen = true;
    showFit(fit);
}

void SimWindow::showFit(WorldView::Fit fit)
{
    m_view->setFit(fit);
    m_follow->setChecked(fit == WorldView::Fit::Vehicle);
}

void SimWindow::setSpeed(int rate)
{
    m_parts.clock.setRate(rate);
    const int index = m_speed->findData(m_parts.clock.rate());
    if (index >= 0)
        m_speed->setCurrentIndex(index);
}

void SimWindow::setPaused(bool paused)
{
    m_parts.clock.setPaused(paused);
    if (m_pause->isChecked() != paused)
        m_pause->setChecked(paused);
    m_step->setEnabled(paused);
}

void SimWindow::setSlowMotion(bool on)
{
    m_parts.clock.setSlowdown(on ? kSlowdown : 1);
    if (m_slow->isChecked() != on)
        m_slow->setChecked(on);
}

void SimWindow::stepPaused()
{
    m_parts.clock.step(kStepMs);
}

void SimWindow::resetWorld()
{
    if (m_parts.run)
        m_parts.run->actions.reset();
    else
        m_parts.world.reset();
    m_view->sceneChanged();
    m_plot->clear();
}

void SimWindow::clearTrail()
{
    m_view->clearTrail();
}

void SimWindow::arrange(bool compact)
{
    if (compact == m_compact && m_plot->parentWidget())
        return;
    m_compact = compact;
    // Take both out of wherever they are, then put them where this width wants them.
    m_tabs->clear();
    m_column->removeWidget(m_tabs);
    m_sideColumn->removeWidget(m_side);
    m_sideColumn->removeWidget(m_plot);
    if (compact) {
        m_tabs->addTab(m_plot, tr("Verlauf"));
        m_tabs->addTab(m_side, tr("Baustein"));
        // The floor first: the tabs take a quarter of what is left over, the view the rest.
        m_column->addWidget(m_tabs, 1);
        m_column->setStretchFactor(m_view, 3);
        m_tabs->show();
    } else {
        m_column->setStretchFactor(m_view, 1);
        m_tabs->hide();
        m_sideColumn->addWidget(m_side, 1);
        m_sideColumn->addWidget(m_plot, 0);
        m_plot->show();
        m_side->show();
    }
    if (m_editor)
        showBrick(false);
}

void SimWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    arrange(event->size().width() < m_wideLeast);
}

QRect SimWindow::placedFrame(const QMargins& margins) const
{
    // Dravik's controls on the screen: its frame has the same margins as this window's
    // (one window manager frames both).
    const QPoint client = m_avoid.topLeft() + QPoint(margins.left(), margins.top());
    QList<QRect> controls;
    for (const QRect& c : m_controls)
        controls << c.translated(client);
    const QSize wanted = sizeHint().expandedTo(QSize(m_wideLeast, 0));
    return placeBeside(wanted.grownBy(margins), kCompactLeast.grownBy(margins), m_avoid, m_area, controls);
}

void SimWindow::showBeside(const QRect& avoid, const QList<QRect>& controls, std::optional<quint64> dravikWindow)
{
    QScreen* target = avoid.isValid() ? QGuiApplication::screenAt(avoid.center()) : nullptr;
    if (!target)
        target = screen();
    m_avoid = avoid;
    m_controls = controls;
    m_area = target ? target->availableGeometry() : QRect();
    // Before the window manager has framed the window its frame is not known: place the
    // client area first, and the outer frame once the frame is there (fitOuterFrame).
    const QRect frame = placedFrame(QMargins());
    move(frame.topLeft());
    resize(frame.size());
    m_framePending = true;
    show();
    // After show(): Qt's own show takes the hint away again from a window it sees as no dialog.
    if (dravikWindow && avoid.isValid() && frame.intersects(avoid))
        stayAbove(*this, *dravikWindow);
    fitOuterFrame();
}

void SimWindow::fitOuterFrame()
{
    if (!m_framePending)
        return;
    const QWindow* handle = windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    if (margins.isNull())
        return;
    m_framePending = false;
    const QRect frame = placedFrame(margins);
    resize(frame.size().shrunkBy(margins));
    move(frame.topLeft());  // a framed window's position is its frame's
}

void SimWindow::closeEvent(QCloseEvent* event)
{
    // An edited scene that no file holds would be lost with the window: ask, without blocking.
    if (m_closeAnswered || !m_editor || !m_editor->modified() || !m_editor->savedPath().isEmpty()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    auto* ask = new QMessageBox(QMessageBox::Question, tr("Szene bearbeiten"),
                                tr("Die bearbeitete Szene ist nicht gespeichert. Sie geht verloren, wenn das Fenster schließt."),
                                QMessageBox::NoButton, this);
    QAbstractButton* save = ask->addButton(tr("Speichern..."), QMessageBox::AcceptRole);
    QAbstractButton* discard = ask->addButton(tr("Verwerfen"), QMessageBox::DestructiveRole);
    ask->addButton(tr("Abbrechen"), QMessageBox::RejectRole);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::finished, this, [this, ask, save, discard] {
        if (ask->clickedButton() == save && m_editor) {
            m_editor->save();
            if (m_editor->savedPath().isEmpty())
                return;  // not saved after all: the window stays
        } else if (ask->clickedButton() != discard) {
            return;
        }
        m_closeAnswered = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    ask->open();
}

bool SimWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fitOuterFrame();
    return handled;
}

void SimWindow::setLinkStatus(const QString& text)
{
    m_link->setText(text);
}

} // namespace brickSim
