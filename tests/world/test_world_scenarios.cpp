// The built-in programs judged by what they achieve, headless on the stepped
// clock with the vehicle's dynamics: over powers, start points and seeds.
// The figures behind the bounds are in docs/world.md (world_calibrate prints them).

#include "Scenario.h"
#include "world/Vehicle.h"

#include <QTest>

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(const programs::Program*)

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kMinute = 6000;  // units

double speedAt(int power) { return world::vehicle::speedFor(power); }

} // namespace

class ScenarioTest : public QObject {
    Q_OBJECT

private slots:
    void quadratClosesAtPowerThree()
    {
        const scenario::Outcome o = scenario::run({&programs::Quadrat, "Frei", 3, std::nullopt, 1, 1250});
        const double side = 2.0 * speedAt(3);
        const double miss = std::hypot(o.end.x - o.start.x, o.end.y - o.start.y);
        const double turned = std::remainder(o.end.heading - o.start.heading, 2 * std::numbers::pi);
        QVERIFY(!o.running);
        QVERIFY(o.farthest > 1.3 * side);  // it went round
        QVERIFY2(miss < 0.05 * side, qPrintable(QString::number(miss)));
        QVERIFY2(std::abs(turned) < 3 * kDegree, qPrintable(QString::number(turned / kDegree)));
    }

    void trackProgramsKeepToTheTrack_data()
    {
        QTest::addColumn<const programs::Program*>("program");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<int>("power");
        QTest::addColumn<double>("overTrack");  // share of the minute at least
        for (const programs::Program* p : {&programs::SpurRechtsHerum, &programs::SpurEgalWieRum})
            for (const bool clockwise : {false, true})
                for (int power = 2; power <= 5; ++power) {
                    // The two-way program turns left first whenever it leaves the track:
                    // clockwise that is away from it every time (docs/world.md).
                    const double over = p == &programs::SpurEgalWieRum && clockwise ? 0.55 : 0.9;
                    QTest::addRow("%s, %s, power %d", p->caption, clockwise ? "clockwise" : "counter-clockwise", power)
                        << p << clockwise << power << over;
                }
    }

    void trackProgramsKeepToTheTrack()
    {
        QFETCH(const programs::Program*, program);
        QFETCH(bool, clockwise);
        QFETCH(int, power);
        QFETCH(double, overTrack);
        for (int point = 0; point < scenario::kSpurPoints; ++point) {
            std::uint64_t firstPath = 0;
            for (const std::uint32_t seed : {1u, 2u}) {
                const scenario::Outcome o =
                    scenario::run({program, "Spur", power, scenario::onSpur(point, clockwise), seed, kMinute});
                const QString what = QStringLiteral("start %1, seed %2: over the track %3 %, %4 m")
                                         .arg(point)
                                         .arg(seed)
                                         .arg(100 * o.overDarkShare(), 0, 'f', 1)
                                         .arg(o.travelled, 0, 'f', 2);
                QVERIFY2(o.overDarkShare() >= overTrack, qPrintable(what));
                QVERIFY2(o.travelled > 0.4 * speedAt(power) * 60, qPrintable(what));  // it goes round, it does not rock
                QVERIFY(o.running);
                if (seed == 1)
                    firstPath = o.path;
                else
                    QVERIFY2(o.path != firstPath, qPrintable(what));  // the sensor's noise matters
            }
        }
    }

    void otherProgramsDoWhatTheirCaptionsSay_data()
    {
        QTest::addColumn<const programs::Program*>("program");
        QTest::addColumn<int>("power");
        for (const programs::Program* p : {&programs::AufBlatt, &programs::BisHindernis})
            for (int power = 2; power <= 5; ++power)
                QTest::addRow("%s, power %d", p->caption, power) << p << power;
    }

    void otherProgramsDoWhatTheirCaptionsSay()
    {
        QFETCH(const programs::Program*, program);
        QFETCH(int, power);
        for (const std::uint32_t seed : {1u, 7u}) {
            if (program == &programs::AufBlatt) {
                const scenario::Outcome o = scenario::run({program, "Blatt", power, std::nullopt, seed, kMinute});
                QCOMPARE(o.centreOffBright, 0);  // stays on the sheet
                QVERIFY(o.travelled > 0.3 * speedAt(power) * 60);
                QVERIFY(o.running);
            } else {
                const scenario::Outcome o = scenario::run({program, "Hindernisse", power, std::nullopt, seed, 2 * kMinute});
                QCOMPARE(o.backOffs, 5);  // five obstacles met
                QVERIFY(o.contacts >= 5);
                QVERIFY(!o.running);  // and then it stops
                QVERIFY(o.motorsOff);
            }
        }
    }
};

QTEST_GUILESS_MAIN(ScenarioTest)

#include "test_world_scenarios.moc"
