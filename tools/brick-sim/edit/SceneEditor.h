#pragma once
// The simulator window's edit mode: the tool palette (Auswählen, Wand, Kiste,
// Spur (Band), Fläche (Polygon), Start) over the scene being edited
// (SceneEditView) with the selection's numbers beside it (ScenePropertyPanel),
// a line that says why an edit was refused, and the buttons that end the mode.
// It holds the document; the window decides what ending means.

#include "SceneDocument.h"
#include "SceneEditView.h"

#include <QPointer>
#include <QWidget>

class QActionGroup;
class QLabel;
class QMessageBox;

namespace brickSim::edit {

class ScenePropertyPanel;

class SceneEditor final : public QWidget {
    Q_OBJECT
public:
    // `source`: the file the scene came from, if any: where "Szene speichern..." starts.
    SceneEditor(const world::Scene& scene, const QString& source, QWidget* parent = nullptr);

    SceneDocument& document() { return m_document; }
    SceneEditView* view() const { return m_view; }
    ScenePropertyPanel* panel() const { return m_panel; }
    bool modified() const { return !(m_document.scene() == m_original); }
    void setTool(SceneEditView::Tool tool);

    // "Szene speichern...": a file dialog, then saveTo().
    void save();
    // The scene written whole to `path` or not at all; a path without a suffix gets ".json".
    // A failure opens an error box (errorBox()) naming the file and why, and keeps the file as it was.
    bool saveTo(QString path);
    QString savedPath() const;  // the file that holds the scene as it is now, if any
    QMessageBox* errorBox() const { return m_errorBox; }
    QLabel* notice() const { return m_notice; }

signals:
    void applyRequested();    // "Übernehmen"
    void discardRequested();  // "Verwerfen"

private:
    void showHint();  // what the tool does, where no refusal is to be read

    SceneDocument m_document;
    world::Scene m_original;
    SceneEditView* m_view = nullptr;
    ScenePropertyPanel* m_panel = nullptr;
    QActionGroup* m_tools = nullptr;
    QLabel* m_notice = nullptr;
    QString m_source;
    QString m_savedPath;
    world::Scene m_saved;  // what m_savedPath holds
    QPointer<QMessageBox> m_errorBox;
};

} // namespace brickSim::edit
