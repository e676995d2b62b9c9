#include "SimWindow.h"
#include "RunControls.h"

#include "BrickPanel.h"
#include "Speeds.h"
#include "WindowPlace.h"
#include "WorldView.h"
#include "world/Scenes.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

namespace brickSim {

namespace {
// The scene box: the built-in names, then perhaps the user's file, then the entry that asks for one.
constexpr int kSourceRole = Qt::UserRole;  // the name or path an entry loads; empty for "Datei laden..."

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
    bar->addSeparator();
    bar->addAction(tr("Zurücksetzen"), this, &SimWindow::resetWorld)
        ->setToolTip(tr("Fahrzeug und Kisten an den Anfang, die Spur gelöscht"));
    m_pause = bar->addAction(tr("Pause"));
    m_pause->setCheckable(true);
    connect(m_pause, &QAction::toggled, this, &SimWindow::setPaused);
    bar->addSeparator();
    bar->addWidget(new QLabel(tr("Tempo: ")));
    m_speed = new QComboBox;
    for (int rate : kSpeeds)
        m_speed->addItem(tr("%1x").arg(rate), rate);
    bar->addWidget(m_speed);
    connect(m_speed, &QComboBox::activated, this, [this](int i) { setSpeed(m_speed->itemData(i).toInt()); });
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
    auto* row = new QHBoxLayout(centre);
    m_view = new WorldView(parts.world);
    if (m_parts.run)
        m_view->setPlacer([run = m_parts.run](const world::Pose& pose) { run->actions.place(pose); });
    m_panel = new BrickPanel;
    row->addWidget(m_view, 1);
    row->addWidget(m_panel, 0);
    setCentralWidget(centre);

    m_sceneInfo = new QLabel;
    m_link = new QLabel;
    statusBar()->addWidget(m_sceneInfo, 1);
    statusBar()->addPermanentWidget(m_link);

    showScene();
    setSpeed(parts.clock.rate());
    m_pause->setChecked(parts.clock.paused());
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
    m_view->refresh();
    if (m_ticks++ % kPanelEvery == 0)
        m_panel->display(m_parts.brick.snapshot(), m_parts.world.snapshot(world::World::Trail::Without));
}

bool SimWindow::loadScene(const QString& nameOrPath)
{
    run::SceneRefResult loaded = run::loadSceneRef(nameOrPath);
    if (!loaded.ref) {
        showSceneError(loaded.error);
        showScene();
        return false;
    }
    if (m_parts.run)
        m_parts.run->actions.loadScene(*loaded.ref);
    else
        m_parts.world.loadScene(std::move(loaded.ref->scene));
    m_sceneSource = world::isBuiltInScene(nameOrPath) ? nameOrPath : QFileInfo(nameOrPath).absoluteFilePath();
    m_view->sceneChanged();
    showScene();
    return true;
}

void SimWindow::showSceneError(const QString& error)
{
    if (m_errorBox)
        m_errorBox->close();
    m_errorBox = new QMessageBox(QMessageBox::Warning, tr("Szene laden"),
                                 tr("Die Szene ließ sich nicht laden; es bleibt „%1“.").arg(m_parts.world.scene().name),
                                 QMessageBox::Ok, this);
    m_errorBox->setInformativeText(error);
    m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, and not activated unless this window is: a modal box would take the keyboard from Dravik.
    m_errorBox->setWindowModality(Qt::NonModal);
    m_errorBox->setAttribute(Qt::WA_ShowWithoutActivating, !isActiveWindow());
    m_errorBox->show();
}

void SimWindow::onSceneChosen(int index)
{
    const QString source = m_scenes->itemData(index, kSourceRole).toString();
    if (source.isEmpty())
        chooseSceneFile();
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
        m_scenes->insertItem(index, tr("%1 (Datei)").arg(scene.name), m_sceneSource);
        m_scenes->setItemData(index, QFileInfo(m_sceneSource).absoluteFilePath(), Qt::ToolTipRole);
    }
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
}

void SimWindow::resetWorld()
{
    if (m_parts.run)
        m_parts.run->actions.reset();
    else
        m_parts.world.reset();
    m_view->sceneChanged();
}

void SimWindow::showBeside(const QRect& avoid)
{
    QScreen* target = avoid.isValid() ? QGuiApplication::screenAt(avoid.center()) : nullptr;
    if (!target)
        target = screen();
    m_avoid = avoid;
    m_area = target ? target->availableGeometry() : QRect();
    // Before the window manager has framed the window its frame is not known: place the
    // client area first, and the outer frame once the frame is there (fitOuterFrame).
    const QRect frame = placeBeside(sizeHint(), minimumSizeHint(), m_avoid, m_area);
    move(frame.topLeft());
    resize(frame.size());
    m_framePending = true;
    show();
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
    const QRect frame =
        placeBeside(sizeHint().grownBy(margins), minimumSizeHint().grownBy(margins), m_avoid, m_area);
    resize(frame.size().shrunkBy(margins));
    move(frame.topLeft());  // a framed window's position is its frame's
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
