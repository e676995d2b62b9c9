/*
 * Puts the editor together: tools on top, the view and the property panel side by side, and a line
 * for notices below, with view and panel sharing one document. A refused command shows its reason
 * in the notice line, and the next change or choice of tool brings the hint back. Apply and
 * discard are only passed on as signals. Saving writes the scene and remembers both path and
 * content, so that savedPath() can tell whether the file still matches.
 */
#include "SceneEditor.h"

#include "FileOut.h"
#include "ScenePropertyPanel.h"

#include "world/SceneWriter.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace brickSim::edit {

SceneEditor::SceneEditor(const world::Scene& scene, const QString& source, QWidget* parent)
    : QWidget(parent), m_document(scene), m_original(scene), m_source(source)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the layout of this widget gives it one, and the same
    // goes for the view, the panel and the notice.
    auto* palette = new QToolBar;
    palette->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tools = new QActionGroup(this);
    using Tool = SceneEditView::Tool;
    const std::pair<const char*, Tool> tools[] = {
        {QT_TR_NOOP("Auswählen"), Tool::Select}, {QT_TR_NOOP("Wand"), Tool::Wall},
        {QT_TR_NOOP("Kiste"), Tool::Box},        {QT_TR_NOOP("Spur (Band)"), Tool::Band},
        {QT_TR_NOOP("Fläche (Polygon)"), Tool::Polygon}, {QT_TR_NOOP("Start"), Tool::Start}};
    // Matched to the tools above by position, so both lists need the same order and length.
    const char* const tips[] = {
        QT_TR_NOOP("Klicken wählt, Ziehen verschiebt; Ecken ändern die Größe, der runde Griff dreht (auch Umschalt+Mausrad); Entf löscht"),
        QT_TR_NOOP("Ziehen spannt eine Wand auf, ein Klick setzt eine von 30 cm"),
        QT_TR_NOOP("Ziehen spannt eine Kiste auf, ein Klick setzt eine von 20 cm"),
        QT_TR_NOOP("Jeder Klick ein Punkt der Mittellinie; Doppelklick oder Eingabe beendet, Esc verwirft"),
        QT_TR_NOOP("Jeder Klick eine Ecke; Doppelklick oder Eingabe beendet, Esc verwirft"),
        QT_TR_NOOP("Klicken setzt den Start, Ziehen dreht ihn zum Zeiger")};
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        QAction* a = palette->addAction(tr(tools[i].first));
        a->setCheckable(true);
        a->setToolTip(tr(tips[i]));
        a->setData(static_cast<int>(tools[i].second));
        m_tools->addAction(a);
        // Select is also the tool the view starts with, so button and view agree without a call to
        // setTool().
        if (i == 0)
            a->setChecked(true);
    }
    palette->addSeparator();
    palette->addAction(tr("Übernehmen"), this, &SceneEditor::applyRequested)
        ->setToolTip(tr("Die Szene in die Welt laden und die Bearbeitung beenden"));
    palette->addAction(tr("Verwerfen"), this, &SceneEditor::discardRequested)
        ->setToolTip(tr("Die Bearbeitung beenden; die Welt behält ihre Szene"));
    column->addWidget(palette);

    auto* row = new QHBoxLayout;
    m_view = new SceneEditView(m_document);
    row->addWidget(m_view, 1);
    m_panel = new ScenePropertyPanel(m_document);
    m_panel->setFixedWidth(230);
    row->addWidget(m_panel, 0);
    column->addLayout(row, 1);
    m_notice = new QLabel;
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    // triggered comes from the user's choice and not from setChecked(), so setTool() can check a
    // button without being called again.
    connect(m_tools, &QActionGroup::triggered, this, [this](QAction* a) {
        setTool(static_cast<SceneEditView::Tool>(a->data().toInt()));
    });
    connect(&m_document, &SceneDocument::refused, this, [this](const QString& why) {
        m_notice->setStyleSheet(QStringLiteral("color: #b00020"));
        m_notice->setText(why);
    });
    connect(&m_document, &SceneDocument::changed, this, &SceneEditor::showHint);
    // No change has been sent yet, so the first hint has to be set here.
    showHint();
}

void SceneEditor::setTool(SceneEditView::Tool tool)
{
    for (QAction* a : m_tools->actions())
        if (a->data().toInt() == static_cast<int>(tool))
            a->setChecked(true);
    m_view->setTool(tool);
    showHint();
}

void SceneEditor::showHint()
{
    const QAction* tool = m_tools->checkedAction();
    m_notice->setStyleSheet({});
    m_notice->setText(tr("%1. Gitter 10 cm, alles rastet auf 1 cm ein.").arg(tool ? tool->toolTip() : QString()));
}

QString SceneEditor::savedPath() const
{
    // The scenes are compared by content: after saving, moving a box empties the result, and
    // undoing the move brings the path back.
    return !m_savedPath.isEmpty() && m_saved == m_document.scene() ? m_savedPath : QString();
}

void SceneEditor::save()
{
    QString start = m_savedPath.isEmpty() ? m_source : m_savedPath;
    // A path that begins with a colon is a Qt resource and cannot be written to, so a file name is
    // made from the scene's name: "Test" suggests test.json.
    if (start.isEmpty() || start.startsWith(QLatin1Char(':')))
        start = m_document.scene().name.toLower() + QStringLiteral(".json");
    const QString path = QFileDialog::getSaveFileName(this, tr("Szene speichern"), start, tr("Szenen (*.json)"));
    if (!path.isEmpty())
        saveTo(path);
}

bool SceneEditor::saveTo(QString path)
{
    // "track" becomes track.json, while a name that already has a suffix is left as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    const world::Scene scene = m_document.scene();
    const dravik::Result<> written = run::writeWhole(path, world::writeScene(scene), tr("Die Szenendatei"));
    if (!written.ok()) {
        // A box from an earlier failure is closed first, so that repeated attempts do not pile up
        // boxes.
        if (m_errorBox)
            m_errorBox->close();
        m_errorBox = new QMessageBox(QMessageBox::Warning, tr("Szene speichern"),
                                     tr("Die Szene wurde nicht gespeichert; sie bleibt im Editor."), QMessageBox::Ok, this);
        m_errorBox->setInformativeText(written.description);
        m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the caller gets false while the message is still showing.
        m_errorBox->open();
        return false;
    }
    // Reached only after a successful write; a failed one leaves the earlier path and scene in
    // force for savedPath().
    m_savedPath = path;
    m_saved = scene;
    m_document.undoStack().setClean();
    m_notice->setStyleSheet({});
    m_notice->setText(tr("Gespeichert als „%1“.").arg(QFileInfo(path).fileName()));
    return true;
}

} // namespace brickSim::edit
