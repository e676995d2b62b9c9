// The six programs downloaded through the window's own handlers into the real
// Spirit control over a virtual brick on a stepped clock, then run.

#include "SpiritControl.h"
#include "ole/ControlRegistry.h"
#include "form/Unit1.h"
#include "brick/ScriptedEnvironment.h"
#include "brick/VirtualBrick.h"
#include "toolkit/Application.h"

#include <QTest>
#include <QWindow>

namespace {

struct Motors {
    bool on0, fwd0, on2, fwd2;
};

// The brick gets raw pointers to env and clock. Both are declared before form, so they are
// destroyed after it.
class BrickWindow {
public:
    explicit BrickWindow(std::uint32_t seed = 1)
    {
        // The registration has to come before TForm1 is created, because the factory is what sets
        // brick. The raw pointer is taken before the unique_ptr moves into the control, which owns
        // the brick from then on.
        m_registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [this, seed] {
            brick::BrickOptions o;
            o.clock = &clock;
            o.environment = &env;
            o.seed = seed;
            auto b = std::make_unique<brick::VirtualBrick>(o);
            brick = b.get();
            return std::unique_ptr<ole::IUnknown>(std::make_unique<spirit::SpiritControl>(std::move(b)).release());
        });
        // Messages are collected here, so a test can assert that none came up.
        toolkit::Application::instance()->setErrorPresenter(
            [this](const QString&, const QString& m) { errors << m; });
        form = std::make_unique<TForm1>();
        form->showDesigned();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("window not active");
        click(form->Button1);
    }

    void click(QWidget* w) const
    {
        // The event goes to the top-level window at the widget's centre, so Qt's own hit test
        // picks the receiver. A hidden or covered label would not get the click.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, w->mapTo(form.get(), w->rect().center()));
    }

    Motors motors() const
    {
        const auto s = brick->snapshot();
        return {s.motors[0].on, s.motors[0].forward, s.motors[2].on, s.motors[2].forward};
    }
    bool running() const { return !brick->snapshot().running.empty(); }

    brick::ScriptedEnvironment env;
    brick::SteppedClock clock;
    brick::VirtualBrick* brick = nullptr;
    std::unique_ptr<TForm1> form;
    QStringList errors;

private:
    ole::ControlRegistry::Registration m_registration;
};

} // namespace

class ProgramsOnBrickTest : public QObject {
    Q_OBJECT

private slots:
    // Six downloads go into five slots, so two of them share one. The last click leaves slot 4
    // selected.
    void checkAndDownloadNeedNoErrorBox()
    {
        BrickWindow w;
        QCOMPARE(w.form->Button1->text(), QStringLiteral("OK"));
        for (QWidget* l : {static_cast<QWidget*>(w.form->Label7), static_cast<QWidget*>(w.form->Label13),
                           static_cast<QWidget*>(w.form->Label14), static_cast<QWidget*>(w.form->Label15),
                           static_cast<QWidget*>(w.form->Label11), static_cast<QWidget*>(w.form->Label18)})
            w.click(l);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        const auto s = w.brick->snapshot();
        for (int slot = 0; slot < 5; ++slot)
            QVERIFY2(!s.programs[slot].empty(), qPrintable(QString::number(slot)));
        QCOMPARE(s.slot, 4);
    }

    void zweiMalVor()
    {
        BrickWindow w;
        w.click(w.form->Label7);
        w.click(w.form->Label12);
        // on 50, off 50, twice
        const QList<std::pair<int, bool>> timeline{{1, true}, {49, true}, {51, false}, {99, false},
                                                    {101, true}, {149, true}, {151, false}, {199, false}};
        // The timeline holds absolute times but advance takes a difference: going from 1 to 49
        // advances by 48. Each pair of samples lies one unit either side of a switch at 50, 100,
        // 150 or 200.
        int t = 0;
        for (const auto& [at, on] : timeline) {
            w.brick->advance(at - t);
            t = at;
            QVERIFY2(w.motors().on0 == on && w.motors().on2 == on, qPrintable(QString::number(at)));
        }
        // From 199 to 201, one unit past the last switch-off at 200.
        w.brick->advance(2);
        QVERIFY(!w.running());
    }

    void quadrat()
    {
        BrickWindow w;
        w.click(w.form->Label13);
        w.click(w.form->Label12);
        int t = 0;
        // Turns an absolute time into a step for advance, so calls must come in rising order.
        auto at = [&](int when) { w.brick->advance(when - t); t = when; return w.motors(); };
        for (int side = 0; side < 4; ++side) {
            // One side takes 310 units. The third begins at 620 and is sampled at 720 on the
            // straight and at 870 in the turn.
            const int start = side * 310;
            Motors m = at(start + 100);
            QVERIFY(m.on0 && m.on2 && m.fwd0 && m.fwd2);        // straight
            m = at(start + 250);
            QVERIFY(m.on0 && m.on2 && m.fwd0 && !m.fwd2);       // turning right
        }
        QVERIFY(w.running());
        // Four sides end at 1240; two units later the task must be over and both motors off.
        const Motors end = at(1242);
        QVERIFY(!end.on0 && !end.on2);
        QVERIFY(!w.running());
    }

    void obstacleProgramStopsAfterFifthContact()
    {
        BrickWindow w(7);
        std::vector<brick::ScriptedEnvironment::Step> contacts;
        // Presses begin at 100, 500, 900, 1300 and 1700 and last five units each. Backing off and
        // turning take 150, so the vehicle is driving forward again well before the next press.
        for (int i = 0; i < 5; ++i) {
            contacts.push_back({100 + i * 400, 1});
            contacts.push_back({105 + i * 400, 0});
        }
        w.env.setContact(0, contacts);
        w.click(w.form->Label14);
        w.click(w.form->Label12);
        // Each contact: back off 100, turn 50; the fifth (at 1700) ends the run.
        w.brick->advance(1690);
        QVERIFY(w.running());
        QVERIFY(w.motors().on0 && w.motors().fwd0 && w.motors().fwd2);
        // Now at 1890, past 1700 + 150 = 1850, when the last back-off and turn are done.
        w.brick->advance(200);
        QVERIFY(!w.running());
        QVERIFY(!w.motors().on0 && !w.motors().on2);
    }

    void sheetProgramBacksOffAtThreshold()
    {
        BrickWindow w;
        // The dip lasts a single unit, so the program has to notice it in that very unit; a
        // reading taken later sees 80 again.
        w.env.setLight(1, {{0, 80}, {100, 45}, {101, 80}});   // exactly 45 ends the wait
        w.click(w.form->Label15);
        w.click(w.form->Label12);
        // One unit before the dip, the vehicle must still drive forward.
        w.brick->advance(99);
        QVERIFY(w.motors().fwd0 && w.motors().fwd2);
        w.brick->advance(10);
        QVERIFY(!w.motors().fwd0 && !w.motors().fwd2);   // backing off
        w.brick->advance(1000);
        QVERIFY(w.running());   // the main block repeats until STOP
        w.click(w.form->Label17);
        QVERIFY(!w.running());
        QVERIFY(!w.motors().on0 && !w.motors().on2);
    }

    // Both labels load slot 4, so the second download must replace the first. Which program is
    // there is told by how it drives, not by reading the slot.
    void lastDownloadIntoSlotFourRuns()
    {
        BrickWindow w;
        w.env.setLight(1, {{0, 20}, {50, 60}});
        w.click(w.form->Label11);
        w.click(w.form->Label18);
        w.click(w.form->Label12);
        // Five units after the light rises from 20 to 60 the turn has begun, and its first
        // direction tells the two programs apart.
        w.brick->advance(55);
        // The two-way program begins its turn with motor 0 backward, the right-turn one with motor 2.
        QVERIFY(!w.motors().fwd0);
        QVERIFY(w.motors().fwd2);
    }

    // The column holds object names, which the test looks up with findChild.
    void stopAndEmergencyStopEndARunAtOnce_data()
    {
        QTest::addColumn<QString>("stopper");
        QTest::newRow("STOP") << "Label17";
        QTest::newRow("NOT-Aus") << "Label9";
    }

    void stopAndEmergencyStopEndARunAtOnce()
    {
        QFETCH(QString, stopper);
        BrickWindow w;
        w.click(w.form->Label13);
        w.click(w.form->Label12);
        // Twenty units in, QUADRAT is still on its first straight, so the motors are surely on.
        // The clock is not advanced after the click, so the stop must take effect within the
        // handler.
        w.brick->advance(20);
        QVERIFY(w.running() && w.motors().on0);
        w.click(w.form->findChild<QWidget*>(stopper));
        QVERIFY(!w.running());
        QVERIFY(!w.motors().on0 && !w.motors().on2);
    }

    void manualDrivingMovesTheMotors()
    {
        BrickWindow w;
        // Press and release are sent separately, since the motors run only while the button is
        // held. No program is involved and the clock stands still.
        QTest::mousePress(w.form->windowHandle(), Qt::LeftButton, {},
                          w.form->Label4->mapTo(w.form.get(), w.form->Label4->rect().center()));
        Motors m = w.motors();
        QVERIFY(m.on0 && m.on2 && m.fwd0 && !m.fwd2);
        // The release lies outside the window, and the motors must stop all the same.
        QTest::mouseRelease(w.form->windowHandle(), Qt::LeftButton, {}, QPoint(-20, -20));
        m = w.motors();
        QVERIFY(!m.on0 && !m.on2);
        QVERIFY(w.errors.isEmpty());
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before any test runs, because the fixture creates widgets
    // and sets the error presenter on it.
    toolkit::Application app(argc, argv);
    ProgramsOnBrickTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_programs_on_brick.moc"
