// Scene files: the shipped ones load, a user's file loads, and every kind of
// fault is refused with a message that names the file and the fault.

#include "world/SceneFile.h"
#include "world/Scenes.h"

#include <sys/stat.h>
#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace world {
namespace {

// One small valid scene is the base text here: most tests change it at one spot and hand the
// result to parseScene, and those about real files go through loadSceneFile, resolveScene or
// makeWorld. Success is judged by the values in the returned scene, refusal by fragments of the
// German message in description. The edits match this text literally, spaces included, so
// reformatting it or altering a number breaks the helpers that search it. Further tests pin the
// built-in scenes, the layouts that must still be accepted, and how a World copes with a scene
// that checkScene refuses.
const char* kGood = R"({
  "format": 1, "name": "Küche", "description": "Ein Test.", "width": 2, "height": 1.5, "floor": 70,
  "start": {"x": 0.5, "y": 0.5, "heading": 90},
  "patches": [{"band": [[0.2, 0.2], [1.8, 0.2]], "width": 0.05, "closed": false, "brightness": 10},
              {"polygon": [[1, 1], [1.5, 1], [1.5, 1.4]], "brightness": 95}],
  "walls": [{"x": 1, "y": 0.05, "width": 2, "height": 0.1}],
  "boxes": [{"x": 1.5, "y": 0.8, "width": 0.2, "height": 0.2, "angle": 45, "movable": true}]
})";

// Both ways to a user's file must give the same scene: the full path through loadSceneFile, and a
// bare file name that resolveScene looks up in the folder given as its second argument.
TEST(SceneFile, AUsersFileLoadsWithEverythingInIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("küche.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGood);
    // Closing flushes what QFile still buffers; without it the loaders below could find an empty
    // or cut-off file.
    f.close();

    for (const SceneResult& r : {loadSceneFile(path), resolveScene("küche.json", dir.path())}) {
        ASSERT_TRUE(r.ok()) << r.description.toStdString();
        const Scene& s = r.value;
        EXPECT_EQ(s.name, QStringLiteral("Küche"));
        EXPECT_EQ(s.floorBrightness, 70);
        EXPECT_NEAR(s.start.heading, 3.14159265 / 2, 1e-6);  // degrees in the file
        // The size checks are ASSERTs because the lines after them index into the lists, and an
        // index past the end would crash the run instead of failing the test.
        ASSERT_EQ(s.patches.size(), 2u);
        EXPECT_EQ(s.patches[0].shape, Patch::Shape::Band);
        EXPECT_FALSE(s.patches[0].closed);
        EXPECT_EQ(s.patches[1].points.size(), 3u);
        ASSERT_EQ(s.walls.size(), 1u);
        ASSERT_EQ(s.boxes.size(), 1u);
        EXPECT_TRUE(s.boxes[0].movable);
        // The wall in the text has no movable key and gets false; the WallMovable case below shows
        // that a wall may not even carry the key.
        EXPECT_FALSE(s.walls[0].movable);
    }
    EXPECT_TRUE(makeWorld(path).ok());
}

TEST(SceneFile, TheBuiltInScenesLoadByName)
{
    // The comparison covers the order as well as the names, and the message for an unknown scene
    // is expected to list them in this same order.
    EXPECT_EQ(builtInSceneNames(), (QStringList{"Spur", "Blatt", "Hindernisse", "Frei"}));
    for (const QString& name : builtInSceneNames()) {
        const SceneResult r = resolveScene(name);
        ASSERT_TRUE(r.ok()) << r.description.toStdString();
        EXPECT_EQ(r.value.name, name);
        EXPECT_FALSE(r.value.description.isEmpty());
    }
    EXPECT_TRUE(resolveScene("spur").ok());  // as a user may type it
    // QLatin1String compares the characters; two plain char pointers would be compared by address.
    EXPECT_EQ(QLatin1String(kDefaultScene), QLatin1String("Frei"));
}

// The name becomes the end of the test's name, so it may hold only letters and digits and must be
// unique within its suite. The json is complete scene text, ready for parseScene.
struct Faulty {
    const char* name;
    QByteArray json;
    const char* says;  // part of the message
};

// One good scene with one thing changed.
QByteArray with(const char* from, const char* to)
{
    // Only the first match is replaced, so the order of the text matters: "width": 2, stands in
    // the scene's head and again in the wall, and the edit hits the head.
    QByteArray s(kGood);
    const int at = s.indexOf(from);
    // A text that is not found would leave a case without its intended fault, so it is reported
    // here. EXPECT is needed because ASSERT returns without a value, which a function returning
    // QByteArray cannot do.
    EXPECT_GE(at, 0) << from;
    // Position and length are both counted in bytes, as QByteArray does: Küche is six bytes in
    // UTF-8, not five letters.
    return s.replace(at, qstrlen(from), to);
}

// The good scene with `count` more of an item in one of its lists, item i from `make(i)`.
QByteArray withMany(const char* list, int count, const std::function<QByteArray(int)>& make)
{
    // The new items go in front of those already there, so they take the indexes from 0 and the
    // original first item moves to index count. The count must be at least 1, since with 0 the
    // list would begin with a stray comma.
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += (i ? ", " : "") + make(i);
    const QByteArray from = QByteArray("\"") + list + "\": [";
    return with(from.constData(), (from + items + ", ").constData());
}

// A box of 0.02 m in a grid of 0.025 m: none touches another.
QByteArray gridBox(int i, const char* extra = "")
{
    // There are 60 boxes to a row: item 61 lies at x 0.125, y 1.025. Even 1000 of them end in row
    // 16 at y 1.4, inside the floor's height of 1.5 and clear of the tilted box, whose top corner
    // is near 0.94. The extra text must start with its own comma.
    return QByteArray("{\"x\": ") + QByteArray::number(0.1 + 0.025 * (i % 60)) + ", \"y\": " +
           QByteArray::number(1.0 + 0.025 * (i / 60)) + ", \"width\": 0.02, \"height\": 0.02" + extra + "}";
}

// The brackets balance, as in [[]] for depth 2, so depth is the only thing the parser can object
// to.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

class FaultyScene : public ::testing::TestWithParam<Faulty> {};

// The path is never opened, it only has to turn up in the message. The opening of the message is
// checked apart from the fault, so a case fails if either the file or the reason is missing.
TEST_P(FaultyScene, IsRefusedWithItsFault)
{
    const Faulty& f = GetParam();
    const SceneResult r = parseScene(f.json, "/home/anna/meine.json");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.description.startsWith(QStringLiteral("Szenendatei „/home/anna/meine.json“: "))) << r.description.toStdString();
    EXPECT_TRUE(r.description.contains(QString::fromUtf8(f.says))) << r.description.toStdString();
}

// The limit cases add exactly the limit to what the scene already holds: 1000 + 1 walls give 1001,
// 200 + 1 movable boxes 201, and 1000 + 2 patches 1002. The stacked boxes stay below it with 149 +
// 1 = 150, so that the overlap is what gets reported. A box of 0.2 m turned by 45 degrees reaches
// 0.141 m from its centre: at x 1.95 it extends to 2.09 on a floor 2 m wide.
INSTANTIATE_TEST_SUITE_P(
    SceneFile, FaultyScene,
    ::testing::Values(
        Faulty{"NotJson", "{\"format\": 1,", "kein gültiges JSON"},
        Faulty{"NotAnObject", "[1, 2]", "JSON-Objekt"},
        Faulty{"UnknownKey", with("\"floor\": 70", "\"floor\": 70, \"colour\": 3"), "„colour“ ist unbekannt"},
        Faulty{"UnknownKeyInAPatch", with("\"closed\": false", "\"closed\": false, \"dashed\": true"),
               "„dashed“ ist unbekannt (in „patches[0]“)"},
        Faulty{"MissingKey", with("\"floor\": 70,", ""), "„floor“ fehlt"},
        Faulty{"WrongFormat", with("\"format\": 1", "\"format\": 2"), "„format“"},
        Faulty{"WrongType", with("\"width\": 2,", "\"width\": \"2\","), "„width“ muss eine Zahl sein"},
        Faulty{"NameNotText", with("\"name\": \"Küche\"", "\"name\": 5"), "„name“ muss ein Text sein"},
        Faulty{"EmptyName", with("\"name\": \"Küche\"", "\"name\": \"  \""), "„name“ ist leer"},
        Faulty{"FloorTooSmall", with("\"height\": 1.5", "\"height\": 0.1"), "„height“ = 0.1 liegt nicht in"},
        Faulty{"BrightnessOutOfRange", with("\"floor\": 70", "\"floor\": 101"), "„floor“ = 101"},
        Faulty{"BrightnessNotWhole", with("\"floor\": 70", "\"floor\": 70.5"), "ganze Zahl"},
        Faulty{"StartOffTheFloor", with("\"x\": 0.5, \"y\": 0.5", "\"x\": 2.5, \"y\": 0.5"), "(in „start“)"},
        Faulty{"BandOfOnePoint", with("[[0.2, 0.2], [1.8, 0.2]]", "[[0.2, 0.2]]"), "mindestens 2 Punkte (in „patches[0]“)"},
        Faulty{"PolygonOfTwoPoints", with("[[1, 1], [1.5, 1], [1.5, 1.4]]", "[[1, 1], [1.5, 1]]"), "mindestens 3 Punkte"},
        Faulty{"PointNotAPair", with("[1.5, 1.4]", "[1.5]"), "Punkt 2 muss ein Paar"},
        Faulty{"BandAndPolygon", with("\"band\":", "\"polygon\": [], \"band\":"), "entweder „band“ oder „polygon“"},
        Faulty{"BandWithoutWidth", with("\"width\": 0.05, ", ""), "„width“ fehlt (in „patches[0]“)"},
        Faulty{"PatchNotAnObject", with("{\"polygon\"", "3, {\"polygon\""), "„patches[1]“ muss ein Objekt sein"},
        Faulty{"WallMovable", with("\"height\": 0.1}", "\"height\": 0.1, \"movable\": true}"), "(in „walls[0]“)"},
        Faulty{"BoxTooThin", with("\"width\": 0.2, \"height\": 0.2", "\"width\": 0.2, \"height\": 0.001"), "(in „boxes[0]“)"},
        Faulty{"MovableNotAFlag", with("\"movable\": true", "\"movable\": 1"), "true oder false"},
        Faulty{"WallsNotAList", with("[{\"x\": 1, \"y\": 0.05, \"width\": 2, \"height\": 0.1}]", "7"), "„walls“ muss eine Liste sein"},
        // Qt's parser faults, in German words
        Faulty{"NotJsonUnterminated", "{\"a\": [1]", "ein Objekt ist nicht geschlossen"},
        Faulty{"NotJsonIllegalValue", "{\"format\": trux}", "ein Wert ist ungültig"},
        Faulty{"NotJsonTooDeep", "{\"walls\": " + nested(2000) + "}", "zu tief verschachtelt"},
        Faulty{"NotJsonMissingColon", "{\"format\" 1}", "nach einem Schlüssel fehlt „:“"},
        // limits on the bodies, each named with its limit
        Faulty{"TooManyWalls", withMany("walls", kMaxSceneWalls, [](int i) { return gridBox(i); }),
               "„walls“ hat 1001 Wände; erlaubt sind höchstens 1000"},
        Faulty{"TooManyBoxes", withMany("boxes", kMaxSceneBoxes, [](int i) { return gridBox(i); }),
               "„boxes“ hat 1001 Kisten; erlaubt sind höchstens 1000"},
        Faulty{"TooManyMovableBoxes",
               withMany("boxes", kMaxMovableBoxes, [](int i) { return gridBox(i, ", \"movable\": true"); }),
               "„boxes“ hat 201 bewegliche Kisten; erlaubt sind höchstens 200"},
        Faulty{"TooManyPatches",
               withMany("patches", kMaxScenePatches, [](int) { return QByteArray("{\"polygon\": [[0, 0], [0.1, 0], [0, 0.1]], \"brightness\": 5}"); }),
               "„patches“ hat 1002 Flächen; erlaubt sind höchstens 1000"},
        // bodies that the physics would have to fight apart
        Faulty{"MovableBoxesStacked",
               withMany("boxes", 149, [](int) { return QByteArray("{\"x\": 1.5, \"y\": 0.8, \"width\": 0.2, \"height\": 0.2, \"angle\": 45, \"movable\": true}"); }),
               "„boxes[1]“ überlappt „boxes[0]“: eine bewegliche Kiste muss frei liegen"},
        Faulty{"MovableBoxInAWall", with("\"x\": 1.5, \"y\": 0.8", "\"x\": 1.5, \"y\": 0.15"), "„boxes[0]“ überlappt „walls[0]“"},
        Faulty{"MovableBoxOverTheRim", with("\"x\": 1.5, \"y\": 0.8", "\"x\": 1.95, \"y\": 0.8"),
               "Die bewegliche Kiste „boxes[0]“ ragt über den Rand der Fläche"},
        Faulty{"WallsStacked", withMany("walls", 1, [](int) { return QByteArray("{\"x\": 1, \"y\": 0.05, \"width\": 2, \"height\": 0.1}"); }),
               "„walls[1]“ liegt ganz in „walls[0]“"},
        Faulty{"FixedBoxInsideAWall", with("\"x\": 1.5, \"y\": 0.8, \"width\": 0.2, \"height\": 0.2, \"angle\": 45, \"movable\": true",
                                           "\"x\": 1.5, \"y\": 0.05, \"width\": 0.05, \"height\": 0.05"),
               "„boxes[0]“ liegt ganz in „walls[0]“"},
        // a start where the vehicle cannot stand
        Faulty{"StartInsideALargeWall", withMany("walls", 1, [](int) { return QByteArray("{\"x\": 0.6, \"y\": 0.6, \"width\": 1.0, \"height\": 0.8}"); }),
               "Der Start liegt in „walls[0]“"},
        Faulty{"StartInsideABox", with("\"x\": 1.5, \"y\": 0.8", "\"x\": 0.55, \"y\": 0.45"), "Der Start liegt in „boxes[0]“"},
        Faulty{"StartOverTheEdge", with("\"x\": 0.5, \"y\": 0.5", "\"x\": 0.05, \"y\": 0.5"),
               "Das Fahrzeug ragt am Start über den Rand der Fläche"}),
    [](const auto& test) { return std::string(test.param.name); });

// Qt parses the same text first to supply its own wording, which must then not appear in the
// reader's message.
TEST(SceneFile, ParserFaultsAreNotQuotedInEnglish)
{
    for (const QByteArray& json : {QByteArray("{\"a\": [1]"), QByteArray("{\"format\": trux}"), nested(2000)}) {
        QJsonParseError e{};
        QJsonDocument::fromJson(json, &e);
        // If Qt accepted the text there would be no fault wording to look for, and the check below
        // would prove nothing.
        ASSERT_NE(e.error, QJsonParseError::NoError);
        const QString error = parseScene(json, "x.json").description;
        EXPECT_FALSE(error.contains(e.errorString(), Qt::CaseInsensitive)) << error.toStdString();
    }
}

// Bodies that only join or touch are no fault: walls meeting at corners, boxes packed
// side by side, a start that grazes a solid; and a scene at every limit loads.
TEST(SceneFile, SolidsThatJoinOrTouchAreAccepted)
{
    // The spacing equals the box width, so neighbours share an edge exactly: 20 to a row, item 21
    // at x 0.35, y 1.05. With the scene's own box the 199 new ones make 200, the most movable
    // boxes allowed.
    const QByteArray packed = withMany("boxes", kMaxMovableBoxes - 1, [](int i) {
        return QByteArray("{\"x\": ") + QByteArray::number(0.3 + 0.05 * (i % 20)) + ", \"y\": " +
               QByteArray::number(1.0 + 0.05 * (i / 20)) + ", \"width\": 0.05, \"height\": 0.05, \"movable\": true}";
    });
    const QByteArray crowded = withMany("walls", kMaxSceneWalls - 1, [](int i) { return gridBox(i); });
    // This wall covers x 0 to 0.1 over the full height and shares a corner of 0.1 by 0.1 m with
    // the wall along y 0. Neither lies wholly within the other, so the overlap is accepted.
    const QByteArray corner = withMany("walls", 1, [](int) { return QByteArray("{\"x\": 0.05, \"y\": 0.75, \"width\": 0.1, \"height\": 1.5}"); });
    // The start is only 0.1 m from the edge of the wall, which ends at y 0.1.
    const QByteArray grazing = with("\"x\": 0.5, \"y\": 0.5", "\"x\": 0.5, \"y\": 0.2");
    for (const QByteArray& json : {packed, crowded, corner, grazing}) {
        const SceneResult r = parseScene(json, "ok.json");
        EXPECT_TRUE(r.ok()) << r.description.toStdString();
    }
    // A scene with as many walls as allowed must also fit the size limit for files, or the limit
    // on walls could not be reached from a file.
    ASSERT_LT(crowded.size(), kMaxSceneFileBytes);
}

// A scene made in code skips the reader's checks: its vehicle, started inside a
// wall that fills most of the floor, must still stand and drive on the floor.
TEST(SceneFile, AStartInsideAWallInCodeTakesAFreeSpotOnTheFloor)
{
    Scene s;
    s.name = QStringLiteral("Mauer");
    s.width = s.height = 3;
    // Centred at 1.5 and 2.6 m wide, the wall covers 0.2 to 2.8 both ways and leaves a free rim of
    // 0.2 m around it.
    s.walls.push_back({{1.5, 1.5}, 2.6, 2.6, 0, false});
    s.start = {1.5, 1.5, 0};
    // This makes sure that the scene really is one the checks refuse, so that the World alone has
    // to find the free spot.
    ASSERT_FALSE(checkScene(s).ok());
    World w(s);
    brick::MotorState on;
    on.on = true;
    on.power = 7;
    w.motorChanged(0, on, 0);
    w.motorChanged(2, on, 0);
    // Checking after every single unit also catches a short pass through the wall that a look at
    // the end would miss. At 6000 units a minute, 300 are three seconds.
    for (brick::Units t = 1; t <= 300; ++t) {
        w.advance(t);
        const Pose p = w.snapshot(World::Trail::Without).vehicle;
        ASSERT_TRUE(p.x > 0 && p.x < 3 && p.y > 0 && p.y < 3) << "unit " << t << ": " << p.x << ", " << p.y;
        // A point is inside only if it is within 1.3 m of the centre on both axes: (0.1, 1.5) is
        // 1.4 away in x and therefore outside.
        ASSERT_FALSE(std::abs(p.x - 1.5) < 1.3 && std::abs(p.y - 1.5) < 1.3) << "unit " << t << ": inside the wall";
    }
}

// The vehicle's behaviour on a scene.
const char* kVehicleAt = "\"boxes\":";
// The object is inserted as raw JSON, so a case can also pass something that is no object, such as
// true. The "boxes" key is written again after it because with() removes the text it finds.
QByteArray withVehicle(const char* object)
{
    return with(kVehicleAt, (QByteArray("\"vehicle\": ") + object + ", \"boxes\":").constData());
}

TEST(SceneFile, TheVehicleObjectSaysHowTheWheelsBehave)
{
    // The base scene has no vehicle object, so these values are the defaults: no ideal wheels, no
    // mismatch, a full battery of 1.
    const SceneResult plain = parseScene(kGood, "k.json");
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value.vehicle.ideal);  // a vehicle with dynamics unless the scene says otherwise
    EXPECT_EQ(plain.value.vehicle.mismatch, 0);
    EXPECT_EQ(plain.value.vehicle.battery, 1);

    const SceneResult set = parseScene(withVehicle(R"({"ideal": true, "mismatch": -0.03, "battery": 0.8})"), "k.json");
    ASSERT_TRUE(set.ok()) << set.description.toStdString();
    EXPECT_TRUE(set.value.vehicle.ideal);
    EXPECT_DOUBLE_EQ(set.value.vehicle.mismatch, -0.03);
    EXPECT_DOUBLE_EQ(set.value.vehicle.battery, 0.8);
}

// Names such as NotAnObject may occur here again because the Vehicle prefix keeps these tests
// apart from the first set.
INSTANTIATE_TEST_SUITE_P(
    Vehicle, FaultyScene,
    ::testing::Values(
        Faulty{"UnknownKey", withVehicle(R"({"turbo": true})"), "„turbo“ ist unbekannt (in „vehicle“)"},
        Faulty{"IdealNotAFlag", withVehicle(R"({"ideal": 1})"), "„ideal“ muss true oder false sein"},
        Faulty{"MismatchTooLarge", withVehicle(R"({"mismatch": 0.5})"), "„mismatch“ = 0.5 liegt nicht in"},
        Faulty{"BatteryEmpty", withVehicle(R"({"battery": 0})"), "„battery“ = 0 liegt nicht in"},
        Faulty{"NotAnObject", withVehicle("true"), "„vehicle“ muss ein Objekt sein"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SceneFile, FilesThatCannotBeUsedSayWhy)
{
    QTemporaryDir dir;
    // A path that leads nowhere is treated like an unknown scene name, so the message also lists
    // the built-in scenes to choose from.
    const SceneResult missing = resolveScene(dir.filePath("fehlt.json"));
    EXPECT_TRUE(missing.description.contains("weder eine eingebaute")) << missing.description.toStdString();
    EXPECT_TRUE(missing.description.contains("Spur, Blatt, Hindernisse, Frei"));

    const SceneResult folder = loadSceneFile(dir.path());
    EXPECT_FALSE(folder.ok());
    EXPECT_TRUE(folder.description.contains(dir.path())) << folder.description.toStdString();

    QFile big(dir.filePath("gross.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest file that must be refused, and the message has to
    // name the size, although spaces alone are no valid JSON either.
    big.write(QByteArray(kMaxSceneFileBytes + 1, ' '));
    big.close();
    EXPECT_TRUE(loadSceneFile(big.fileName()).description.contains("größer als")) << loadSceneFile(big.fileName()).description.toStdString();

    // A FIFO would block the reader until someone writes to it; a device would never end.
    const QString fifo = dir.filePath("pipe.json");
    // If the pipe could not be made, the next check would only see a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(loadSceneFile(fifo).description.contains("eine benannte Pipe (FIFO), keine gewöhnliche Datei"))
        << loadSceneFile(fifo).description.toStdString();
    EXPECT_TRUE(loadSceneFile("/dev/zero").description.contains("ein Gerät, keine gewöhnliche Datei"));

    EXPECT_FALSE(resolveScene("  ").ok());
    // makeWorld has to pass a loading failure on with its reason.
    const WorldResult w = makeWorld(dir.filePath("fehlt.json"));
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.description.isEmpty());
}

TEST(SceneFile, TooManyPointsAreRefused)
{
    QByteArray points = "[0, 0]";
    // With the point before the loop the band has kMaxScenePoints + 1 points, one too many.
    for (int i = 1; i <= kMaxScenePoints; ++i)
        points += ", [0.1, 0.1]";
    const SceneResult r = parseScene(with("[[0.2, 0.2], [1.8, 0.2]]", "[" + points + "]"), "viel.json");
    EXPECT_TRUE(r.description.contains("mehr als")) << r.description.toStdString();
}

} // namespace
} // namespace world
