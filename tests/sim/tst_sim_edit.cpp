// The scene editor's model: scenes built and changed through its commands,
// undone and redone, and the edits it refuses with their reasons.

#include "BlockCommands.h"
#include "FloorCommands.h"
#include "PatchCommands.h"
#include "SceneDocument.h"

#include "world/SceneFile.h"
#include "world/SceneWriter.h"
#include "world/Scenes.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace brickSim::edit;

using MakeCommand = std::function<std::unique_ptr<SceneCommand>(SceneDocument&)>;
// Lets a test table hold such a function in a column, and must stand outside any namespace. The
// rows hold a function and not the command because a command needs its document, which is made
// when the row runs, and a unique_ptr cannot be copied into a table.
Q_DECLARE_METATYPE(MakeCommand)

namespace {

// Takes the value without looking at the result, so the name must be that of a built-in scene.
world::Scene builtIn(const char* name)
{
    return world::builtInScene(QString::fromLatin1(name)).value;
}

// The arguments are captured by copy, because the function is called long after the row was
// written. The document is the one thing left to supply, and it goes first to the command's
// constructor.
template <typename C, typename... A>
MakeCommand make(A... args)
{
    return [=](SceneDocument& d) { return std::make_unique<C>(d, args...); };
}

// Pushes and fails the test with the reason where the edit is refused.
#define EDIT(doc, Command, ...)                                                                              \
    do {                                                                                                     \
        const std::optional<QString> why = (doc).push(std::make_unique<Command>((doc), __VA_ARGS__));          \
        QVERIFY2(!why, qPrintable(QStringLiteral(#Command ": ") + why.value_or(QString())));                  \
    } while (false)

} // namespace

class SceneEditTest : public QObject {
    Q_OBJECT
private slots:
    // "Spur" made anew from the bare floor, its track drawn point by point.
    void spurBuiltAnewLoadsBackEqual()
    {
        // The built-in scene is the pattern: the document must end up equal to it after being
        // written to text and parsed again. A loss in a command, in the writer or in the parser
        // would therefore show in the last comparison.
        const world::Scene spur = builtIn("Spur");
        SceneDocument doc(builtIn("Frei"));
        EDIT(doc, RenameScene, spur.name, spur.description);
        EDIT(doc, SetStart, world::Point{1.2, 0.3}, 0.0);  // first: the smaller floor would cut the old start off
        EDIT(doc, SetFloorSize, 2.4, 1.8);
        EDIT(doc, SetFloorBrightness, 90);
        const world::Patch& track = spur.patches.front();
        world::Patch band;
        band.shape = world::Patch::Shape::Band;
        // Two points are the fewest a band may have, so the rest of the track has to be added
        // afterwards.
        band.points = {track.points[0], track.points[1]};
        band.width = 0.05;
        band.brightness = 40;
        EDIT(doc, AddPatch, band);
        // Starts at 2 because points 0 and 1 came in with the band. The 0 in these edits is the
        // index of the patch.
        for (std::size_t i = 2; i < track.points.size(); ++i)
            EDIT(doc, AddPoint, 0, track.points[i]);
        EDIT(doc, SetClosed, 0, true);
        EDIT(doc, SetBandWidth, 0, track.width);
        EDIT(doc, SetBrightness, 0, track.brightness);

        const world::SceneResult read = world::parseScene(world::writeScene(doc.scene()), QStringLiteral("spur.json"));
        QVERIFY2(read.ok(), qPrintable(read.description));
        QVERIFY(read.value == spur);
    }

    void undoneReturnsToTheStartRedoneToTheEdit()
    {
        // Sends edits of many kinds through one document, then walks the undo stack to its bottom
        // and back to its top, comparing whole scenes at both ends.
        const world::Scene start = builtIn("Hindernisse");
        SceneDocument doc(start);
        QSignalSpy changed(&doc, &SceneDocument::changed);
        EDIT(doc, MoveBlock, Solid::Box, 0, world::Point{0.7, 1.5});
        EDIT(doc, TurnBlock, Solid::Box, 1, 12.5);
        EDIT(doc, ResizeBlock, Solid::Wall, 2, 0.08, 2.0, world::Point{0.04, 1.0});
        EDIT(doc, SetMovable, 0, true);
        EDIT(doc, DeleteBlock, Solid::Box, 3);
        EDIT(doc, AddBlock, Solid::Wall, world::Block{{1.2, 1.6}, 0.6, 0.05, 0, false});
        world::Patch area;
        area.points = {{0.2, 0.2}, {0.5, 0.2}, {0.5, 0.4}, {0.2, 0.4}};
        area.brightness = 20;
        EDIT(doc, AddPatch, area);
        EDIT(doc, MovePoint, 0, 2, world::Point{0.6, 0.45});
        EDIT(doc, DeletePoint, 0, 3);
        EDIT(doc, SetBrightness, 0, 5);
        EDIT(doc, SetStart, world::Point{1.0, 0.4}, -90.0);
        EDIT(doc, SetFloorBrightness, 60);
        EDIT(doc, DeletePatch, 0);
        EDIT(doc, RenameScene, QStringLiteral("Hindernisse 2"), QString());
        const world::Scene edited = doc.scene();
        // If the edits had changed nothing, the comparisons after undo and redo would hold without
        // proving anything.
        QVERIFY(!(edited == start));
        // One signal per step on the stack; this is compared before the undoing starts, while the
        // count of signals comes from the edits alone.
        QCOMPARE(changed.count(), doc.undoStack().count());

        while (doc.undoStack().canUndo())
            doc.undoStack().undo();
        QVERIFY(doc.scene() == start);
        while (doc.undoStack().canRedo())
            doc.undoStack().redo();
        QVERIFY(doc.scene() == edited);
    }

    // One drag is one undo step; the next drag of the same item is another.
    void aDragIsOneUndoStep()
    {
        // Edits that carry the same number from nextDrag() merge into one step. Three moves to
        // 0.62, 0.65 and 0.7 count as one step, and two more under a new number make it two.
        const world::Scene start = builtIn("Hindernisse");
        SceneDocument doc(start);
        const int drag = doc.nextDrag();
        for (double x : {0.62, 0.65, 0.7})
            EDIT(doc, MoveBlock, Solid::Box, 0, world::Point{x, 1.4}, drag);
        const world::Scene once = doc.scene();
        QCOMPARE(doc.undoStack().count(), 1);
        const int again = doc.nextDrag();
        for (double x : {0.75, 0.8})
            EDIT(doc, MoveBlock, Solid::Box, 0, world::Point{x, 1.4}, again);
        QCOMPARE(doc.undoStack().count(), 2);
        QCOMPARE(doc.scene().boxes[0].centre.x, 0.8);
        // Goes back to x = 0.7, where the first drag ended, and not to 0.75, a position within the
        // second.
        doc.undoStack().undo();
        QVERIFY(doc.scene() == once);
        doc.undoStack().undo();
        QVERIFY(doc.scene() == start);
    }

    // A row gives the scene, the edit and a part of the reason. Lengths are in metres, while the
    // messages may speak of centimetres: a wall 0.01 thick is 1 cm, under the 2 cm asked for.
    void refusedEdits_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<MakeCommand>("command");
        QTest::addColumn<QString>("reason");
        const auto wall = Solid::Wall;
        const auto box = Solid::Box;
        QTest::newRow("wall thinner than 2 cm")
            << "Hindernisse" << make<ResizeBlock>(wall, 0, 2.4, 0.01, world::Point{1.2, 0.025}, 0) << "mindestens 2 cm";
        QTest::newRow("box longer than the floor")
            << "Hindernisse" << make<ResizeBlock>(box, 0, 2.5, 0.2, world::Point{0.6, 1.4}, 0) << "höchstens 2,4 m";
        QTest::newRow("wall's centre off the floor")
            << "Hindernisse" << make<MoveBlock>(wall, 0, world::Point{-0.1, 0.5}, 0) << "Mitte der Wand";
        QTest::newRow("new box in nothing") << "Frei" << make<AddBlock>(box, world::Block{{1, 1}, 0, 0.2, 0, false})
                                            << "mindestens 2 cm";
        QTest::newRow("movable box onto a wall")
            << "Hindernisse" << make<MoveBlock>(box, 2, world::Point{0.12, 1.0}, 0) << "muss frei liegen";
        // The new wall is 0.5 by 0.03 around 1.2, 0.025, so it covers x from 0.95 to 1.45 and y
        // from 0.01 to 0.04.
        QTest::newRow("wall wholly in another")
            << "Hindernisse" << make<AddBlock>(wall, world::Block{{1.2, 0.025}, 0.5, 0.03, 0, false}) << "liegt ganz in";
        QTest::newRow("no such wall") << "Hindernisse" << make<TurnBlock>(wall, 9, 10.0, 0) << "gibt es nicht";
        QTest::newRow("start in a box") << "Hindernisse" << make<SetStart>(world::Point{0.6, 1.4}, 0.0, 0) << "Start liegt in";
        QTest::newRow("start off the floor") << "Frei" << make<SetStart>(world::Point{3.5, 1}, 0.0, 0) << "auf der Fläche";
        // The point itself is on the floor, but 5 cm from its edge, so the vehicle around it would
        // stick out. The row before has the point itself outside and gets another reason.
        QTest::newRow("vehicle over the edge at the start")
            << "Frei" << make<SetStart>(world::Point{0.05, 1}, 0.0, 0) << "ragt am Start";
        QTest::newRow("band of one point")
            << "Frei" << make<AddPatch>(world::Patch{world::Patch::Shape::Band, {{1, 1}}, false, 0.05, 10}) << "mindestens 2 Punkte";
        QTest::newRow("polygon point off the floor")
            << "Frei" << make<AddPatch>(world::Patch{world::Patch::Shape::Polygon, {{1, 1}, {2, 1}, {3.2, 2}}, true, 0, 10})
            << "auf der Fläche";
        // "Spur" is 2.4 wide, so x = 2.5 lies 10 cm beyond the floor.
        QTest::newRow("point moved off the floor") << "Spur" << make<MovePoint>(0, 3, world::Point{2.5, 1}, 0) << "auf der Fläche";
        QTest::newRow("band under half a centimetre") << "Spur" << make<SetBandWidth>(0, 0.001) << "0,5 cm bis 200 cm";
        QTest::newRow("polygon opened") << "Blatt" << make<SetClosed>(0, false) << "Nur ein Band";
        QTest::newRow("width of a polygon") << "Blatt" << make<SetBandWidth>(0, 0.1) << "Nur ein Band";
        QTest::newRow("patch brighter than 100") << "Spur" << make<SetBrightness>(0, 101) << "zwischen 0 und 100";
        QTest::newRow("floor darker than 0") << "Spur" << make<SetFloorBrightness>(-1) << "zwischen 0 und 100";
        QTest::newRow("floor under 30 cm") << "Frei" << make<SetFloorSize>(0.2, 1.0) << "0,3 m bis 20 m";
        // The floor shrinks from 2.4 to 2.0 in width. It is refused because of what lies on the
        // strip cut off, not because of its size, which is within 0.3 m to 20 m.
        QTest::newRow("floor that cuts off the track") << "Spur" << make<SetFloorSize>(2.0, 1.8) << "Punkt einer Fläche";
        QTest::newRow("floor that cuts off a wall") << "Hindernisse" << make<SetFloorSize>(2.0, 2.0) << "Mitte einer Wand";
        QTest::newRow("name of blanks") << "Frei" << make<RenameScene>(QStringLiteral("  "), QString()) << "Namen";
        // One deletion is pushed first and goes through; the second, which is returned, is the one
        // to be refused. So this function changes the document before the test proper begins.
        QTest::newRow("polygon left with two points") << "Blatt" << MakeCommand([](SceneDocument& d) {
            d.push(std::make_unique<DeletePoint>(d, 0, 0));
            return std::make_unique<DeletePoint>(d, 0, 0);
        }) << "mindestens 3 Punkte";
    }

    // A refused edit must give its reason, send one signal and leave both the scene and the undo
    // stack as they were.
    void refusedEdits()
    {
        QFETCH(QString, scene);
        QFETCH(MakeCommand, command);
        QFETCH(QString, reason);
        SceneDocument doc(world::builtInScene(scene).value);
        // Made before the scene and the step count are noted, since making it may itself push an
        // edit, as the last row does. Noted earlier, they would differ although the refusal
        // changed nothing.
        std::unique_ptr<SceneCommand> c = command(doc);
        const world::Scene before = doc.scene();
        const int steps = doc.undoStack().count();
        // Connected after the command was made, so the count covers the push below and nothing
        // from the preparation.
        QSignalSpy refused(&doc, &SceneDocument::refused);
        const std::optional<QString> why = doc.push(std::move(c));
        QVERIFY(why);
        QVERIFY2(why->contains(reason), qPrintable(*why));
        QCOMPARE(refused.count(), 1);
        QVERIFY(doc.scene() == before);
        QCOMPARE(doc.undoStack().count(), steps);
    }

    // An undo that takes away the selected item leaves nothing selected.
    void undoingAnAddDropsItsSelection()
    {
        SceneDocument doc(builtIn("Frei"));
        EDIT(doc, AddBlock, Solid::Box, world::Block{{0.5, 0.5}, 0.2, 0.2, 0, true});
        // The floor had no boxes, so the new one has index 0. Selecting comes before the spy,
        // which then counts the signal from the undo alone.
        doc.select({Selection::Kind::Box, 0});
        QSignalSpy selection(&doc, &SceneDocument::selectionChanged);
        doc.undoStack().undo();
        QCOMPARE(selection.count(), 1);
        // After the undo, index 0 would point at a box that is gone, so the kind must fall back to
        // None.
        QCOMPARE(doc.selection().kind, Selection::Kind::None);
    }
};

// The document and its undo stack work without a window, so a QCoreApplication is enough and no
// display is needed.
QTEST_GUILESS_MAIN(SceneEditTest)
#include "tst_sim_edit.moc"
