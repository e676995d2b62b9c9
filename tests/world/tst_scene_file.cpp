// Scene files: the shipped ones load, a user's file loads, and every kind of
// fault is refused with a message that names the file and the fault.

#include "world/SceneFile.h"
#include "world/Scenes.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace world {
namespace {

const char* kGood = R"({
  "format": 1, "name": "Küche", "description": "Ein Test.", "width": 2, "height": 1.5, "floor": 70,
  "start": {"x": 0.5, "y": 0.5, "heading": 90},
  "patches": [{"band": [[0.2, 0.2], [1.8, 0.2]], "width": 0.05, "closed": false, "brightness": 10},
              {"polygon": [[1, 1], [1.5, 1], [1.5, 1.4]], "brightness": 95}],
  "walls": [{"x": 1, "y": 0.05, "width": 2, "height": 0.1}],
  "boxes": [{"x": 1.5, "y": 0.8, "width": 0.2, "height": 0.2, "angle": 45, "movable": true}]
})";

TEST(SceneFile, AUsersFileLoadsWithEverythingInIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("küche.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGood);
    f.close();

    for (const SceneResult& r : {loadSceneFile(path), resolveScene("küche.json", dir.path())}) {
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const Scene& s = *r.scene;
        EXPECT_EQ(s.name, QStringLiteral("Küche"));
        EXPECT_EQ(s.floorBrightness, 70);
        EXPECT_NEAR(s.start.heading, 3.14159265 / 2, 1e-6);  // degrees in the file
        ASSERT_EQ(s.patches.size(), 2u);
        EXPECT_EQ(s.patches[0].shape, Patch::Shape::Band);
        EXPECT_FALSE(s.patches[0].closed);
        EXPECT_EQ(s.patches[1].points.size(), 3u);
        ASSERT_EQ(s.walls.size(), 1u);
        ASSERT_EQ(s.boxes.size(), 1u);
        EXPECT_TRUE(s.boxes[0].movable);
        EXPECT_FALSE(s.walls[0].movable);
    }
    EXPECT_TRUE(makeWorld(path).ok());
}

TEST(SceneFile, TheBuiltInScenesLoadByName)
{
    EXPECT_EQ(builtInSceneNames(), (QStringList{"Spur", "Blatt", "Hindernisse", "Frei"}));
    for (const QString& name : builtInSceneNames()) {
        const SceneResult r = resolveScene(name);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.scene->name, name);
        EXPECT_FALSE(r.scene->description.isEmpty());
    }
    EXPECT_TRUE(resolveScene("spur").ok());  // as a user may type it
    EXPECT_EQ(QLatin1String(kDefaultScene), QLatin1String("Frei"));
}

struct Faulty {
    const char* name;
    QByteArray json;
    const char* says;  // part of the message
};

// One good scene with one thing changed.
QByteArray with(const char* from, const char* to)
{
    QByteArray s(kGood);
    const int at = s.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return s.replace(at, qstrlen(from), to);
}

class FaultyScene : public ::testing::TestWithParam<Faulty> {};

TEST_P(FaultyScene, IsRefusedWithItsFault)
{
    const Faulty& f = GetParam();
    const SceneResult r = parseScene(f.json, "/home/anna/meine.json");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Szenendatei „/home/anna/meine.json“: "))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(f.says))) << r.error.toStdString();
}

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
        Faulty{"WallsNotAList", with("[{\"x\": 1, \"y\": 0.05, \"width\": 2, \"height\": 0.1}]", "7"), "„walls“ muss eine Liste sein"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneFile, FilesThatCannotBeUsedSayWhy)
{
    QTemporaryDir dir;
    const SceneResult missing = resolveScene(dir.filePath("fehlt.json"));
    EXPECT_TRUE(missing.error.contains("weder eine eingebaute")) << missing.error.toStdString();
    EXPECT_TRUE(missing.error.contains("Spur, Blatt, Hindernisse, Frei"));

    const SceneResult folder = loadSceneFile(dir.path());
    EXPECT_FALSE(folder.ok());
    EXPECT_TRUE(folder.error.contains(dir.path())) << folder.error.toStdString();

    QFile big(dir.filePath("gross.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(kMaxSceneFileBytes + 1, ' '));
    big.close();
    EXPECT_TRUE(loadSceneFile(big.fileName()).error.contains("größer als")) << loadSceneFile(big.fileName()).error.toStdString();

    // A FIFO would block the reader until someone writes to it; a device would never end.
    const QString fifo = dir.filePath("pipe.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(loadSceneFile(fifo).error.contains("eine benannte Pipe (FIFO), keine gewöhnliche Datei"))
        << loadSceneFile(fifo).error.toStdString();
    EXPECT_TRUE(loadSceneFile("/dev/zero").error.contains("ein Gerät, keine gewöhnliche Datei"));

    EXPECT_FALSE(resolveScene("  ").ok());
    const WorldResult w = makeWorld(dir.filePath("fehlt.json"));
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.error.isEmpty());
}

TEST(SceneFile, TooManyPointsAreRefused)
{
    QByteArray points = "[0, 0]";
    for (int i = 1; i <= kMaxScenePoints; ++i)
        points += ", [0.1, 0.1]";
    const SceneResult r = parseScene(with("[[0.2, 0.2], [1.8, 0.2]]", "[" + points + "]"), "viel.json");
    EXPECT_TRUE(r.error.contains("mehr als")) << r.error.toStdString();
}

} // namespace
} // namespace world
