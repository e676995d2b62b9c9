/*
 * Shows the values of what is selected in the scene document and turns edits to them into commands
 * on that document. The constructor builds one stacked page per sort of selection and wires its
 * fields to handlers; display() runs the other way, picking the page and filling it from the scene
 * whenever the document signals a change of content or selection. Handlers first check that their
 * kind of item is still selected, then that the field differs from the scene, and only then push a
 * command. The panel keeps no copy of the scene, so the document stays the one source of values.
 * Filling must not look like editing, which is why display() silences the spin boxes.
 */
#include "ScenePropertyPanel.h"

#include "BlockCommands.h"
#include "FloorCommands.h"
#include "PatchCommands.h"

#include "world/SceneFile.h"
#include "world/SceneWriter.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace brickSim::edit {

namespace {

// Indices into the stacked widget. They hold only while the constructor creates its pages in this
// same order: scene, block, patch, start.
enum Page { kScenePage, kBlockPage, kPatchPage, kStartPage };
// Indices into m_block and into the value arrays of editBlock() and display(), which list their
// values in this order. The loops below count on the four lengths coming first and the angle last.
enum BlockField { kX, kY, kWidth, kHeight, kAngle };

// Whether the box's shown value already is `value` (what it shows is rounded to its decimals).
bool shows(const QDoubleSpinBox* box, double value)
{
    // Both sides become whole counts of the last shown decimal. With 2 decimals, a stored 1.23456
    // and a shown 1.23 both give 123 and count as equal, so merely leaving the field does not
    // round the scene's finer value.
    const double scale = std::pow(10.0, box->decimals());
    return std::round(value * scale) == std::round(box->value() * scale);
}

// Fills a box without its valueChanged reaching the edit handler, which would otherwise take a
// refresh for the user's input.
void setShown(QDoubleSpinBox* box, double value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

void setShown(QSpinBox* box, int value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

// The box has no parent here; the form row it is added to gives it one. Callers connect only
// editingFinished, so several arrow steps go out as one edit, on Enter or on loss of focus.
QSpinBox* brightnessBox()
{
    auto* box = new QSpinBox;
    box->setRange(0, 100);
    box->setToolTip(QObject::tr("0 dunkel bis 100 hell"));
    return box;
}

} // namespace

ScenePropertyPanel::ScenePropertyPanel(SceneDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document)
{
    // Child widgets inherit this locale, so the spin boxes show and read a decimal comma, as in
    // 1,25 m.
    setLocale(QLocale(QLocale::German));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel;
    m_title->setStyleSheet(QStringLiteral("font-weight: bold"));
    column->addWidget(m_title);
    m_pages = new QStackedWidget;
    column->addWidget(m_pages);
    column->addStretch(1);

    // Adds an empty page to the stack and returns its form. The order of the calls decides each
    // page's index, see Page.
    const auto page = [this] {
        auto* w = new QWidget;
        auto* form = new QFormLayout(w);
        form->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(w);
        return form;
    };
    const double most = world::kMaxFloorSize;

    QFormLayout* scene = page();
    m_name = new QLineEdit;
    m_description = new QLineEdit;
    scene->addRow(tr("Name:"), m_name);
    scene->addRow(tr("Beschreibung:"), m_description);
    // Serves both text fields and sends name and description together as one command. The name is
    // compared trimmed, so blanks typed around an unchanged name send nothing; the description is
    // compared as typed.
    const auto rename = [this] {
        if (!selected(Selection::Kind::None))
            return;
        const world::Scene& s = m_document.scene();
        if (m_name->text().trimmed() == s.name && m_description->text() == s.description)
            return;
        if (m_document.push(std::make_unique<RenameScene>(m_document, m_name->text(), m_description->text())))
            display();
    };
    connect(m_name, &QLineEdit::editingFinished, this, rename);
    connect(m_description, &QLineEdit::editingFinished, this, rename);
    // The passed value is ignored because width and height go out together. Both boxes are read
    // through their members when a signal arrives, which is why this can be written before they
    // exist.
    const auto resize = [this](double) {
        if (!selected(Selection::Kind::None))
            return;
        const world::Scene& s = m_document.scene();
        if (shows(m_floorWidth, s.width) && shows(m_floorHeight, s.height))
            return;
        if (m_document.push(std::make_unique<SetFloorSize>(m_document, m_floorWidth->value(), m_floorHeight->value())))
            display();
    };
    m_floorWidth = number(scene, tr("Breite:"), world::kMinFloorSize, most, 2, tr(" m"), resize);
    m_floorHeight = number(scene, tr("Höhe:"), world::kMinFloorSize, most, 2, tr(" m"), resize);
    m_floorBrightness = brightnessBox();
    scene->addRow(tr("Helligkeit:"), m_floorBrightness);
    connect(m_floorBrightness, &QSpinBox::editingFinished, this, [this] {
        // The comparison stands before push(), so short-circuiting keeps an unchanged value from
        // becoming a command each time the field loses focus.
        if (selected(Selection::Kind::None) && m_floorBrightness->value() != m_document.scene().floorBrightness &&
            m_document.push(std::make_unique<SetFloorBrightness>(m_document, m_floorBrightness->value())))
            display();
    });

    QFormLayout* block = page();
    const QString labels[] = {tr("Mitte x:"), tr("Mitte y:"), tr("Breite:"), tr("Höhe:")};
    // The lambda copies f, so each box keeps its own field index after the loop has moved on.
    for (int f = kX; f <= kHeight; ++f)
        m_block[f] = number(block, labels[f], 0, most, 3, tr(" m"), [this, f](double v) { editBlock(f, v); });
    m_block[kAngle] = number(block, tr("Winkel:"), -world::kMaxDegrees, world::kMaxDegrees, 1, tr(" °"),
                             [this](double v) { editBlock(kAngle, v); });
    const char* const names[] = {"x", "y", "width", "height", "angle"};  // for tests and accessibility
    for (int f = kX; f <= kAngle; ++f)
        m_block[f]->setObjectName(QLatin1String(names[f]));
    m_movable = new QCheckBox(tr("beweglich"));
    m_movable->setToolTip(tr("Das Fahrzeug kann die Kiste schieben"));
    block->addRow(m_movable);
    // clicked comes from the user only, not from setChecked(), so display() can set the box
    // without a signal blocker.
    connect(m_movable, &QCheckBox::clicked, this, [this](bool on) {
        if (selected(Selection::Kind::Box) && m_document.push(std::make_unique<SetMovable>(m_document, m_document.selection().index, on)))
            display();
    });

    QFormLayout* patch = page();
    // Kept so that display() can hide whole rows, label and field together.
    m_patchForm = patch;
    m_patchKind = new QLabel;
    patch->addRow(m_patchKind);
    // Shown in centimetres while the scene holds metres, hence the factor 100 on the limits and on
    // the comparison.
    m_bandWidth = number(patch, tr("Breite:"), world::kMinBandWidth * 100, world::kMaxBandWidth * 100, 1, tr(" cm"),
                         [this](double cm) {
                             if (!selected(Selection::Kind::Patch))
                                 return;
                             const world::Patch& p = m_document.scene().patches[std::size_t(m_document.selection().index)];
                             if (!shows(m_bandWidth, p.width * 100) &&
                                 m_document.push(std::make_unique<SetBandWidth>(m_document, m_document.selection().index,
                                                                                std::round(cm * 10) / 1000)))
                                 display();
                         });
    m_closed = new QCheckBox(tr("geschlossen"));
    m_closed->setToolTip(tr("Die Mittellinie kehrt zu ihrem ersten Punkt zurück"));
    patch->addRow(m_closed);
    connect(m_closed, &QCheckBox::clicked, this, [this](bool on) {
        if (selected(Selection::Kind::Patch) && m_document.push(std::make_unique<SetClosed>(m_document, m_document.selection().index, on)))
            display();
    });
    m_patchBrightness = brightnessBox();
    patch->addRow(tr("Helligkeit:"), m_patchBrightness);
    connect(m_patchBrightness, &QSpinBox::editingFinished, this, [this] {
        if (!selected(Selection::Kind::Patch))
            return;
        const int index = m_document.selection().index;
        if (m_patchBrightness->value() != m_document.scene().patches[std::size_t(index)].brightness &&
            m_document.push(std::make_unique<SetBrightness>(m_document, index, m_patchBrightness->value())))
            display();
    });

    QFormLayout* start = page();
    // Shared by the three start fields: a change in one sends position and heading as a single
    // command. The heading is compared in degrees, as the box shows it.
    const auto place = [this](double) {
        if (!selected(Selection::Kind::Start))
            return;
        const world::Pose& s = m_document.scene().start;
        if (shows(m_start[0], s.x) && shows(m_start[1], s.y) && shows(m_start[2], world::sceneDegrees(s.heading)))
            return;
        if (m_document.push(std::make_unique<SetStart>(m_document, world::Point{m_start[0]->value(), m_start[1]->value()},
                                                       m_start[2]->value())))
            display();
    };
    m_start[0] = number(start, tr("x:"), 0, most, 3, tr(" m"), place);
    m_start[1] = number(start, tr("y:"), 0, most, 3, tr(" m"), place);
    m_start[2] = number(start, tr("Richtung:"), -world::kMaxDegrees, world::kMaxDegrees, 1, tr(" °"), place);

    connect(&m_document, &SceneDocument::changed, this, &ScenePropertyPanel::display);
    connect(&m_document, &SceneDocument::selectionChanged, this, &ScenePropertyPanel::display);
    display();
}

// Builds a labelled number field and adds it to the form. The handler may be called twice for one
// input, by valueChanged and by editingFinished, so it has to compare with the scene before it
// pushes.
QDoubleSpinBox* ScenePropertyPanel::number(QFormLayout* form, const QString& label, double min, double max,
                                           int decimals, const QString& suffix,
                                           const std::function<void(double)>& edited)
{
    auto* box = new QDoubleSpinBox;
    // Set before the signals are connected: a minimum above 0 changes the new box's value, and the
    // handler would then run while neighbouring fields are still null.
    box->setRange(min, max);
    box->setDecimals(decimals);
    // Fields in metres step by 1 cm; those with one decimal step by a whole degree or centimetre.
    box->setSingleStep(decimals >= 2 ? 0.01 : 1);
    box->setSuffix(suffix);
    // Typing 1,25 reports once when finished, not for 1 and 1,2 on the way.
    box->setKeyboardTracking(false);
    form->addRow(label, box);
    // Arrows and Enter as one edit each; a value that did not change sends nothing.
    connect(box, &QDoubleSpinBox::valueChanged, this, edited);
    connect(box, &QDoubleSpinBox::editingFinished, this, [box, edited] { edited(box->value()); });
    return box;
}

bool ScenePropertyPanel::selected(Selection::Kind kind) const
{
    // A field that loses the focus after an undo took its item away, or another was chosen,
    // speaks of what is gone: it edits nothing.
    const Selection s = m_document.selection();
    const world::Scene& scene = m_document.scene();
    if (s.kind != kind)
        return false;
    // Walls, boxes and patches need an index inside their list; the start and the scene itself
    // exist without one.
    switch (kind) {
    case Selection::Kind::Wall: return s.index >= 0 && s.index < static_cast<int>(scene.walls.size());
    case Selection::Kind::Box: return s.index >= 0 && s.index < static_cast<int>(scene.boxes.size());
    case Selection::Kind::Patch: return s.index >= 0 && s.index < static_cast<int>(scene.patches.size());
    default: return true;
    }
}

// Changes one number of the selected wall or box. The other numbers come from the scene and not
// from their boxes, so editing x leaves an unrounded y exactly as it was.
void ScenePropertyPanel::editBlock(int field, double value)
{
    const Selection s = m_document.selection();
    // Has to come before the list is indexed below, since a negative index cast to size_t would
    // become huge.
    if (!selected(Selection::Kind::Wall) && !selected(Selection::Kind::Box))
        return;
    const Solid solid = s.kind == Selection::Kind::Wall ? Solid::Wall : Solid::Box;
    const auto& list = solid == Solid::Wall ? m_document.scene().walls : m_document.scene().boxes;
    const world::Block& b = list[std::size_t(s.index)];
    const double now[] = {b.centre.x, b.centre.y, b.width, b.height, world::sceneDegrees(b.angle)};
    if (shows(m_block[field], now[field]))
        return;
    std::unique_ptr<SceneCommand> command;
    if (field == kX || field == kY) {
        const world::Point centre = field == kX ? world::Point{value, b.centre.y} : world::Point{b.centre.x, value};
        command = std::make_unique<MoveBlock>(m_document, solid, s.index, centre);
    } else if (field == kAngle) {
        command = std::make_unique<TurnBlock>(m_document, solid, s.index, value);
    } else {
        // Passes the present centre along with the new size, together with whichever side was not
        // edited.
        command = std::make_unique<ResizeBlock>(m_document, solid, s.index, field == kWidth ? value : b.width,
                                                field == kHeight ? value : b.height, b.centre);
    }
    if (m_document.push(std::move(command)))
        display();
}

// Indexes the lists directly, without selected(), so the document's selection must name an
// existing item whenever it signals.
void ScenePropertyPanel::display()
{
    const world::Scene& scene = m_document.scene();
    const Selection s = m_document.selection();
    switch (s.kind) {
    case Selection::Kind::None: {
        m_title->setText(tr("Szene"));
        m_pages->setCurrentIndex(kScenePage);
        for (auto [edit, text] : {std::pair{m_name, scene.name}, std::pair{m_description, scene.description}})
            if (!edit->hasFocus()) {
                edit->setText(text);
                edit->setCursorPosition(0);  // the beginning of a long description
            }
        setShown(m_floorWidth, scene.width);
        setShown(m_floorHeight, scene.height);
        setShown(m_floorBrightness, scene.floorBrightness);
        break;
    }
    case Selection::Kind::Wall:
    case Selection::Kind::Box: {
        const bool wall = s.kind == Selection::Kind::Wall;
        const world::Block& b = (wall ? scene.walls : scene.boxes)[std::size_t(s.index)];
        // Indices count from 0, titles from 1: index 0 reads "Wand 1".
        m_title->setText(wall ? tr("Wand %1").arg(s.index + 1) : tr("Kiste %1").arg(s.index + 1));
        m_pages->setCurrentIndex(kBlockPage);
        const double values[] = {b.centre.x, b.centre.y, b.width, b.height, world::sceneDegrees(b.angle)};
        for (int f = kX; f <= kAngle; ++f)
            setShown(m_block[f], values[f]);
        m_movable->setVisible(!wall);
        m_movable->setChecked(b.movable);
        break;
    }
    case Selection::Kind::Patch: {
        const world::Patch& p = scene.patches[std::size_t(s.index)];
        const bool band = p.shape == world::Patch::Shape::Band;
        m_title->setText(band ? tr("Spur %1").arg(s.index + 1) : tr("Fläche %1").arg(s.index + 1));
        m_pages->setCurrentIndex(kPatchPage);
        m_patchKind->setText((p.points.size() == 1 ? tr("1 Punkt") : tr("%1 Punkte").arg(p.points.size())) +
                             (s.point >= 0 ? tr(", Punkt %1 gewählt (Entf löscht ihn)").arg(s.point + 1) : QString()));
        m_patchForm->setRowVisible(m_bandWidth, band);  // a polygon has neither
        m_patchForm->setRowVisible(m_closed, band);
        setShown(m_bandWidth, p.width * 100);
        // A polygon never shows as closed here, whatever its flag holds.
        m_closed->setChecked(band && p.closed);
        setShown(m_patchBrightness, p.brightness);
        break;
    }
    case Selection::Kind::Start:
        m_title->setText(tr("Start"));
        m_pages->setCurrentIndex(kStartPage);
        setShown(m_start[0], scene.start.x);
        setShown(m_start[1], scene.start.y);
        setShown(m_start[2], world::sceneDegrees(scene.start.heading));
        break;
    }
}

} // namespace brickSim::edit
