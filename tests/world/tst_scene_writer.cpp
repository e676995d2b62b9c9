// The scene writer: what it writes, the reader reads back equal, bit for bit.

#include "world/SceneFile.h"
#include "world/SceneWriter.h"
#include "world/Scenes.h"

#include <QTest>

#include <cmath>

// Each scene is first checked, then written as JSON, parsed again and compared, and the parsed
// copy is written once more to see that the text stays the same. The scenes are the built-in ones,
// one with every field set to an awkward value, and one reduced to what a file must have. The
// conversion between degrees and radians, on which the angles depend, is tested on its own. The
// declaration here lets a scene travel through Qt Test's data table.
Q_DECLARE_METATYPE(world::Scene)

namespace {

// Every field away from its default, with numbers that have no short decimal form.
world::Scene everyField()
{
    using world::Patch;
    world::Scene s;
    // Quotes and backslashes here, and the line break and non-ASCII letters below, must be escaped
    // or encoded properly to survive.
    s.name = QStringLiteral("Küche \"mit\" Tür\\");
    s.description = QStringLiteral("Zeile eins\nZeile zwei, ü ß €");
    s.width = 2.1 + 1e-9;
    s.height = 0.1 + 0.2 + 1.2;  // not 1.5 exactly
    // Zero must still be written, since the reader refuses a file without a floor brightness.
    s.floorBrightness = 0;
    s.patches.push_back({Patch::Shape::Band, {{0.2, 0.2}, {1.0 / 3, 0.7}, {1.8, 0.2}}, false, 0.047, 10});
    s.patches.push_back({Patch::Shape::Band, {{0.1, 1.3}, {1.9, 1.3}}, true, 0.005, 100});
    // The nextafter value is the very next double above 1, so losing the last bit shows up as a
    // difference.
    s.patches.push_back({Patch::Shape::Polygon, {{1, 1}, {1.5, 1}, {1.5, 1.4}, {std::nextafter(1.0, 2.0), 1.4}}, true, 0, 55});
    s.walls.push_back({{1.05, 0.05}, 2, 0.1, 0, false});
    s.walls.push_back({{0.05, 0.75}, 0.1, 1.2, world::sceneRadians(-33.3), false});
    s.boxes.push_back({{1.5, 0.8}, 0.2, 0.2, world::sceneRadians(45), true});
    s.boxes.push_back({{0.6, 1.1}, 0.15, 0.3, world::sceneRadians(7.25), false});
    s.start = {0.5, 0.5, world::sceneRadians(-170.1)};
    s.vehicle = {true, -0.037, 0.83};
    return s;
}

} // namespace

class SceneWriterTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackEqual_data()
    {
        QTest::addColumn<world::Scene>("scene");
        for (const QString& name : world::builtInSceneNames())
            QTest::newRow(qPrintable(name)) << world::builtInScene(name).value;
        QTest::newRow("every field") << everyField();
        // The name stays, because the reader refuses an empty one.
        world::Scene bare = everyField();
        bare.description.clear();
        bare.patches.clear();
        bare.walls.clear();
        bare.boxes.clear();
        bare.vehicle = {};
        QTest::newRow("nothing optional") << bare;
    }

    void readsBackEqual()
    {
        QFETCH(world::Scene, scene);
        // An invalid scene is caught here, so a later refusal by the reader points to the writer.
        QVERIFY2(world::checkScene(scene).ok(), qPrintable(world::checkScene(scene).description));
        const QByteArray written = world::writeScene(scene);
        const world::SceneResult read = world::parseScene(written, QStringLiteral("geschrieben.json"));
        QVERIFY2(read.ok(), qPrintable(read.description + QLatin1Char('\n') + QString::fromUtf8(written)));
        QVERIFY2(read.value == scene, written.constData());
        QCOMPARE(world::writeScene(read.value), written);  // and writes the same again
    }

    // Degrees as a user types them come back as typed, not as 20.000000000000004.
    void anglesAreWrittenAsTyped_data()
    {
        QTest::addColumn<double>("degrees");
        // With -3600, ten full turns backwards, a conversion that reduced angles to one turn would
        // fail.
        for (double d : {0.0, 20.0, -33.3, 45.0, 7.25, 359.9, -3600.0, 0.1})
            QTest::newRow(qPrintable(QString::number(d))) << d;
    }

    void anglesAreWrittenAsTyped()
    {
        QFETCH(double, degrees);
        QCOMPARE(world::sceneDegrees(world::sceneRadians(degrees)), degrees);
    }
};

QTEST_GUILESS_MAIN(SceneWriterTest)
#include "tst_scene_writer.moc"
