#pragma once
// The scene being edited, its undo stack and what is selected in it. Every
// change goes through a SceneCommand pushed here: the command checks the scene
// it would make and is refused with a German reason before anything changes,
// so the document never holds a scene that the reader would refuse.

#include "world/Scene.h"

#include <QObject>
#include <QUndoStack>

#include <memory>
#include <optional>

namespace brickSim::edit {

class SceneCommand;

enum class Solid { Wall, Box };  // which of the scene's lists of blocks

struct Selection {
    enum class Kind { None, Wall, Box, Patch, Start };
    Kind kind = Kind::None;
    int index = -1;  // the wall, box or patch
    int point = -1;  // a patch's point; -1: the patch as a whole
    bool operator==(const Selection&) const = default;
};

class SceneDocument final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneDocument)
public:
    explicit SceneDocument(world::Scene scene, QObject* parent = nullptr);
    ~SceneDocument() override;

    const world::Scene& scene() const { return m_scene; }
    QUndoStack& undoStack() { return m_stack; }
    // Does the command as one undo step (or as part of the drag it continues), or
    // returns why it is refused and changes nothing.
    // (A template, so that the document needs nothing of the commands but their refusal.)
    template <class Command>
    std::optional<QString> push(std::unique_ptr<Command> command)
    {
        if (std::optional<QString> why = command->refusal()) {
            emit refused(*why);
            return why;
        }
        m_stack.push(command.release());
        return std::nullopt;
    }
    // A new drag's number: the commands of one drag of one item merge into one undo step.
    int nextDrag() { return ++m_drags; }

    Selection selection() const { return m_selection; }
    void select(Selection selection);

signals:
    void changed();  // the scene changed (an edit, an undo or a redo)
    void selectionChanged();
    void refused(const QString& reason);

private:
    friend class SceneCommand;
    void replace(world::Scene scene);  // for the commands' redo and undo
    world::Scene& edit() { return m_scene; }
    void edited();                     // after edit(): the selection kept valid, changed() sent

    world::Scene m_scene;
    QUndoStack m_stack;
    Selection m_selection;
    int m_drags = 0;
};

} // namespace brickSim::edit
