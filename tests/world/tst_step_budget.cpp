// The world's step against real time: a world whose units cost more real time
// than they last (a crowded scene, a slow machine) makes the brick fall behind
// its clock, and neither a call on the brick nor a call over its link waits for
// the world to catch up. A stepped clock has no budget: every unit is stepped.
// The slow world is injected through the brick's Environment seam.

#include "brick/VirtualBrick.h"
#include "link/LinkClient.h"
#include "link/LinkServer.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using dravik::CallKind;
using dravik::Op;
using dravik::Value;
namespace dl = dravik::link;

int id(Op op) { return static_cast<int>(op); }

// A world whose every unit costs `cost` of real time.
class SlowWorld final : public brick::Environment {
public:
    explicit SlowWorld(std::chrono::milliseconds cost) : m_cost(cost) {}
    int light(int, brick::Units) override { return 50; }
    bool contact(int, brick::Units) override { return false; }
    void motorChanged(int, const brick::MotorState&, brick::Units) override {}
    void advance(brick::Units) override
    {
        std::this_thread::sleep_for(m_cost);
        ++steps;
    }
    std::atomic<long> steps{0};

private:
    std::chrono::milliseconds m_cost;
};

// Real-time behaviour (the brick follows it on a thread of its own), but the test sets it.
class SetClock final : public dravik::Clock {
public:
    std::int64_t nowMs() const override { return m_ms.load(); }
    void advance(brick::Units n) { m_ms += n * brick::kUnitMs; }

private:
    std::atomic<std::int64_t> m_ms{0};
};

// A brick on a real clock over a slow world, served on a local socket from a thread of its own.
class ServerThread final : public QThread {
public:
    ServerThread(brick::Environment& world, QString path) : m_world(world), m_path(std::move(path))
    {
        start();
        m_ready.acquire();
    }
    ~ServerThread() override
    {
        quit();
        wait();
    }
    bool listening() const { return m_listening; }
    brick::Units behind() const { return m_behind.load(); }

protected:
    void run() override
    {
        brick::SilentOutput sound;
        brick::BrickOptions o;
        o.environment = &m_world;
        o.sound = &sound;
        o.fellBehind = [this](brick::Units b) { m_behind = b; };
        brick::VirtualBrick b(o);
        dl::LinkServer server(b);
        m_listening = server.listenLocal(m_path).ok();
        m_ready.release();
        exec();
        server.close();
    }

private:
    brick::Environment& m_world;
    QString m_path;
    QSemaphore m_ready;
    bool m_listening = false;
    std::atomic<brick::Units> m_behind{0};
};

} // namespace

class TestStepBudget : public QObject {
    Q_OBJECT

private slots:
    void aCallDoesNotWaitForTheWorldToCatchUp()
    {
        SlowWorld world(std::chrono::milliseconds(2));
        SetClock clock;
        brick::SilentOutput sound;
        brick::BrickOptions o;
        o.environment = &world;
        o.sound = &sound;
        o.clock = &clock;
        std::atomic<brick::Units> told{0};
        o.fellBehind = [&](brick::Units behind) { told = behind; };
        brick::VirtualBrick b(o);

        // 100 s of brick time at once: 20 s of the world's steps, were they all made now.
        constexpr brick::Units kJump = 10000;
        clock.advance(kJump);
        const dravik::CallResult r = b.call(id(Op::BatteryLevel), CallKind::Method, {});
        QVERIFY(r.ok());
        const brick::BrickSnapshot s = b.snapshot();
        QVERIFY2(world.steps < kJump / 2, qPrintable(QString::number(world.steps)));
        QVERIFY(s.behind > 0);
        QCOMPARE(s.time + s.behind, kJump);  // the brick's time is its clock's less what it let go by
        QTRY_COMPARE(told.load(), b.snapshot().behind);

        // Behind, it goes on from where it was, unit by unit, as the clock moves on.
        clock.advance(3);
        QTRY_COMPARE(b.snapshot().time, s.time + 3);
        QCOMPARE(b.snapshot().behind, s.behind);
    }

    void aSteppedClockStepsEveryUnit()
    {
        SlowWorld world(std::chrono::milliseconds(1));
        brick::SteppedClock clock;
        brick::SilentOutput sound;
        brick::BrickOptions o;
        o.environment = &world;
        o.sound = &sound;
        o.clock = &clock;
        o.catchUpBudget = std::chrono::milliseconds(0);
        brick::VirtualBrick b(o);
        clock.advance(30);
        b.advance(30);
        QCOMPARE(world.steps.load(), 60L);
        QCOMPARE(b.snapshot().time, brick::Units(60));
        QCOMPARE(b.snapshot().behind, brick::Units(0));
    }

    // Each unit costs three units of real time: without a bound, every call would
    // wait longer than the last, and the client would give it up.
    void theServerAnswersEveryCallWhileTheWorldCannotKeepUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("brick.sock"));
        SlowWorld world(std::chrono::milliseconds(3 * brick::kUnitMs));
        ServerThread server(world, path);
        QVERIFY(server.listening());

        dl::LinkSettings settings;
        settings.kind = dl::LinkKind::Local;
        settings.socketPath = path;
        dl::LinkClient client(settings, QString());
        QVERIFY2(client.call(id(Op::OpenLink), CallKind::Method, {}).ok(), qPrintable(client.lastError()));
        const std::vector<Value> both{Value::text(QStringLiteral("02"))};
        // Calls one after another until the brick is well behind its clock (half a second of it).
        const QDeadlineTimer enough(10000);
        int i = 0;
        for (; i < 20 || server.behind() < 50; ++i) {
            const dravik::CallResult r = client.call(id(i % 2 ? Op::MotorsOff : Op::MotorsOn), CallKind::Method, both);
            QVERIFY2(r.ok(), qPrintable(QStringLiteral("call %1: %2").arg(i).arg(r.description)));
            QVERIFY2(!enough.hasExpired(), "the brick never fell behind");
        }
        QCOMPARE(client.counters().unanswered.load(), std::uint64_t(0));
        client.call(id(Op::CloseLink), CallKind::Method, {});
    }
};

QTEST_GUILESS_MAIN(TestStepBudget)
#include "tst_step_budget.moc"
