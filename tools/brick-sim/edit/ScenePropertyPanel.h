#pragma once
// The selection's numbers beside the editor's view: a wall's or box's centre,
// size and angle (and whether a box moves), a patch's width, ends and
// brightness, the start's place and heading, or with nothing selected the
// scene's name, description, floor size and brightness. In metres and degrees.
// Each field that the user changes is one command on the document; a refused
// one shows the scene's value again (the document says why).

#include "SceneDocument.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace brickSim::edit {

class ScenePropertyPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ScenePropertyPanel(SceneDocument& document, QWidget* parent = nullptr);

private:
    void display();  // the selection's values, without sending edits
    QDoubleSpinBox* number(QFormLayout* form, const QString& label, double min, double max, int decimals,
                           const QString& suffix, const std::function<void(double)>& edited);
    void editBlock(int field, double value);
    bool selected(Selection::Kind kind) const;  // that kind is selected, and there

    SceneDocument& m_document;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_title = nullptr;
    // Nothing selected: the scene
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QDoubleSpinBox* m_floorWidth = nullptr;
    QDoubleSpinBox* m_floorHeight = nullptr;
    QSpinBox* m_floorBrightness = nullptr;
    // A wall or box
    QDoubleSpinBox* m_block[5] = {};  // x, y, width, height, angle
    QCheckBox* m_movable = nullptr;
    // A patch
    QFormLayout* m_patchForm = nullptr;
    QLabel* m_patchKind = nullptr;
    QDoubleSpinBox* m_bandWidth = nullptr;
    QCheckBox* m_closed = nullptr;
    QSpinBox* m_patchBrightness = nullptr;
    // The start
    QDoubleSpinBox* m_start[3] = {};  // x, y, heading
};

} // namespace brickSim::edit
