// The run log through the real brick-sim: a run driven over the link and recorded
// with --record replays (--replay) to the pose the server's state query showed;
// exports from the command line; "Klappt es immer?" from the command line; bad input
// refused with a German message and an exit code, losing nothing.

#include "SimCalls.h"
#include "LinkFixture.h"
#include "RunLog.h"
#include "brick/VirtualBrick.h"
#include "link/LinkClient.h"
#include "programs/Programs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace dl = dravik::link;
using dravik::Op;
using dravik::Value;

namespace {

using simTest::call;
using simTest::download;

// A code of -1 marks a process that did not finish in time, so a timeout can never match an
// expected exit code of 0, 1 or 2. The two streams stay apart because refusals must leave standard
// output empty.
struct Ran {
    int code = -1;
    QByteArray out, err;
};

} // namespace

// The slots depend on initTestCase(), which makes one recording and fills recorded and lastState.
// The replay and export tests read both without setting them up again; if the setup fails, Qt Test
// skips the test functions.
class TestSimRecord : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_socket;

    // Points configuration, state and runtime directories into the temporary directory, so the
    // user's own settings cannot influence a child process and a test can plant a settings file of
    // its own. Without the display variables the child cannot reach a desktop session.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    // Starts a new process per call and waits up to 60 seconds. After a timeout the result keeps
    // code -1 and empty streams, and the QProcess destructor kills what is still running.
    Ran run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(BRICK_SIM), args);
        Ran r;
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // Asks the running server through a second, short-lived brick-sim process. Output that is not
    // JSON yields an empty object, so callers see missing values rather than an error.
    QJsonObject query() { return QJsonDocument::fromJson(run({"--query", "--socket", m_socket}).out).object(); }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // The obstacle program, driven over the link in real time (ten times faster) and recorded.
    QString recorded;
    // The answer that ended the wait in initTestCase(). It outlives the server and is the
    // reference for the replayed pose.
    QJsonObject lastState;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The directory also serves as XDG_RUNTIME_DIR, which has to be accessible to its owner
        // alone.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = path("brick.sock");
        recorded = path("lauf.jsonl");
        QProcess server;
        server.setProcessEnvironment(environment());
        // Scene and seed are given explicitly because later tests expect exactly these values
        // back, from the query and from the replay.
        server.start(QStringLiteral(BRICK_SIM), {"--headless", "--socket", m_socket, "--scene", "Hindernisse", "--seed", "9",
                                                 "--tempo", "10", "--record", recorded});
        // The client may connect only once the socket is listening; start() returns long before
        // that.
        QVERIFY(linktest::waitListening(m_socket, 18000));
        {
            // The inner block destroys the client, and with it its use of the link, before the
            // server is told to stop.
            dl::LinkSettings s;
            s.socketPath = m_socket;
            dl::LinkClient client(s, {});
            QVERIFY(call(client, Op::OpenLink).value.toFlag());
            QVERIFY(download(client, programs::BisHindernis));
            QVERIFY(call(client, Op::TaskStart, {Value::int16(0)}).value.toFlag());
            // Until the program has ended and the vehicle stands.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Each poll overwrites lastState, so after a successful wait it holds the very
                    // state that met the condition.
                    lastState = query();
                    const QJsonArray wheels = lastState.value("world").toObject().value("wheelSpeeds").toArray();
                    // The bumper count is what rules out a failed query: an empty object would
                    // pass as "nothing running" and "wheels at 0", but its count is 0. Standing
                    // still matters because the server runs on until it is terminated; a moving
                    // vehicle would leave the pose that was queried.
                    return lastState.value("running").toArray().isEmpty() && wheels.at(0).toDouble() == 0 &&
                           wheels.at(1).toDouble() == 0 && lastState.value("world").toObject().value("bumperHits").toInt() > 0;
                },
                40000));
        }
        // A polite stop instead of kill() gives the server the chance to finish its log. A log
        // without its end record is refused as cut short, and waiting for the exit ensures that
        // nobody is still writing when the tests read it.
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
        QVERIFY(QFile::exists(recorded));
    }

    void queryTellsTheWorld()
    {
        // The key "laps" has to be present with a JSON null: isNull() is false for a key that is
        // missing altogether.
        const QJsonObject w = lastState.value("world").toObject();
        QCOMPARE(w.value("scene").toString(), QStringLiteral("Hindernisse"));
        QCOMPARE(w.value("seed").toInt(), 9);
        QVERIFY(w.value("bumperHits").toInt() >= 1);
        QVERIFY(w.value("trailLength").toDouble() > 0.3);
        QVERIFY(w.value("laps").isNull());  // no track here
        QVERIFY(w.value("pose").toObject().contains("heading"));
    }

    // The replay runs in a process of its own after the server has gone, so the file alone must
    // carry all that is needed to reach the same pose.
    void replayEndsWhereTheServerStood()
    {
        const Ran r = run({"--replay", recorded});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject replayed = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(replayed.value("pose"), lastState.value("world").toObject().value("pose"));  // exact: shortest round-trip digits
        QCOMPARE(replayed.value("seed").toInt(), 9);
    }

    void exportsFromTheCommandLine()
    {
        // One replay serves all three exports, which must not exclude each other.
        const Ran r = run({"--replay", recorded, "--export-csv", path("lauf.csv"), "--export-svg", path("lauf.svg"),
                           "--export-png", path("lauf.png")});
        QVERIFY2(r.code == 0, r.err.constData());
        QFile csv(path("lauf.csv")), svg(path("lauf.svg")), png(path("lauf.png"));
        QVERIFY(csv.open(QIODevice::ReadOnly) && svg.open(QIODevice::ReadOnly) && png.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QVERIFY(lines.first().startsWith("einheit,zeit_s,x_m,y_m,"));
        // Loaded in this process only to learn the end of the run, from which the expected number
        // of rows follows.
        const auto log = brickSim::run::loadRunLog(recorded);
        QVERIFY2(log.ok(), qPrintable(log.description));
        // With an end of 2, for example, there are the header, the rows 0, 1 and 2, and the empty
        // piece that split() returns after the last line break: 2 + 3 = 5.
        QCOMPARE(lines.size(), qsizetype(log.value.end + 3));  // header, a row per unit from 0, the empty rest
        QVERIFY(svg.readAll().contains("<svg"));
        QVERIFY(png.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    }

    // Makes the program file with a brick inside the test, then lets the command line judge that
    // file over four runs.
    void runsManyTimes()
    {
        // Declared before the brick, which is handed a pointer to it, so that it is destroyed
        // after the brick. Nothing advances it: storing a program needs no running time.
        brick::SteppedClock clock;
        brick::BrickOptions o;
        o.clock = &clock;
        brick::VirtualBrick b(o);
        QVERIFY(download(b, programs::SpurEgalWieRum));
        QFile f(path("spur.json"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(brickSim::run::writeProgramFile(b.storedPrograms())) > 0);
        // Flushes the file before the child process opens it; otherwise the child could find it
        // empty.
        f.close();
        const Ran r = run({"--runs", "4", "--program-file", f.fileName(), "--scene", "Spur", "--seed", "3", "--duration", "60"});
        QVERIFY2(r.code == 0, r.err.constData());
        const QString table = QString::fromUtf8(r.out);
        QVERIFY2(table.contains(QStringLiteral("Kriterium: über die Spur")), qPrintable(table));
        QVERIFY2(table.contains(QStringLiteral("Geklappt: 4 von 4 (100 %)")), qPrintable(table));
        // One line per run for the four runs and three further lines make seven line breaks, so an
        // extra or missing line shows up here.
        QCOMPARE(table.count(QLatin1Char('\n')), 2 + 4 + 1);
    }

    // Exit code 2 stands for options that are wrong in themselves or do not go together, 1 for a
    // well-formed command whose file or slot turns out unusable. Words with a leading colon are
    // placeholders that refusesBadInput() replaces by real paths.
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such log") << QStringList{"--replay", "fehlt.jsonl"} << 1 << "es gibt sie nicht";
        QTest::newRow("a scene file for a log") << QStringList{"--replay", ":scene"} << 1 << "keine Aufnahme von brick-sim";
        QTest::newRow("export without a replay") << QStringList{"--export-csv", "x.csv"} << 2 << "--export-csv gilt nur mit --replay";
        QTest::newRow("record while replaying") << QStringList{"--replay", ":log", "--record", "x.jsonl"} << 2
                                                << "--record gilt nur für einen Server";
        QTest::newRow("runs without a program") << QStringList{"--runs", "5"} << 2 << "--program-file oder --slot";
        QTest::newRow("an empty slot") << QStringList{"--runs", "5", "--slot", "2"} << 1 << "auf Platz 2 liegt kein Programm";
        QTest::newRow("a seed out of range") << QStringList{"--seed", "-1", "--headless"} << 2 << "--seed -1";
        // The log is the good recording here, so the refusal can only come from the export target.
        QTest::newRow("export over a read-only file") << QStringList{"--replay", ":log", "--export-csv", ":readonly"} << 1
                                                      << "schreibgeschützt";
    }
    void refusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        QFile readOnly(path("schreibgeschuetzt.csv"));
        // Made once and shared by the rows: after the first row the file is read-only and could
        // not be opened for writing again.
        if (!readOnly.exists()) {
            QVERIFY(readOnly.open(QIODevice::WriteOnly) && readOnly.write("alt\n") == 4);
            readOnly.close();
            QVERIFY(readOnly.setPermissions(QFile::ReadOwner));
        }
        // Valid JSON, but a scene description instead of a recording, so the refusal has to rest
        // on the content and not on broken syntax.
        QFile scene(path("szene.json"));
        QVERIFY(scene.open(QIODevice::WriteOnly) && scene.write(R"({"format":1,"name":"Spur"})") > 0);
        scene.close();
        // Arguments that are no placeholder pass through unchanged.
        for (QString& a : args)
            a = a == QLatin1String(":scene") ? scene.fileName() : a == QLatin1String(":log") ? recorded
                : a == QLatin1String(":readonly")                                            ? readOnly.fileName()
                                                                                             : a;
        const Ran r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        // The message belongs on standard error alone, so a caller reading standard output never
        // takes it for a result.
        QVERIFY(r.out.isEmpty());
        // Checked after every row, though one row alone aims at this file: its old content must
        // survive the refused export.
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        QCOMPARE(readOnly.readAll(), QByteArray("alt\n"));
        readOnly.close();
    }

    // No --seed is given, so the seed comes from the settings file, found through the
    // XDG_CONFIG_HOME that environment() sets. The message must name section, key and value, since
    // the user typed none of them on the command line.
    void seedFromTheSettings()
    {
        QDir().mkpath(path("config/Dravik"));
        QFile conf(path("config/Dravik/brick-sim.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly) && conf.write("[world]\nseed=abc\n") > 0);
        conf.close();
        // Were the seed accepted, this would start a server that does not end by itself, and run()
        // would come back with -1 after its timeout instead of 2.
        const Ran r = run({"--headless", "--socket", path("other.sock")});
        QCOMPARE(r.code, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("[world] seed=abc")), r.err.constData());
        // The directory is shared by all calls of run(), so a faulty seed left behind would reach
        // any later one.
        QFile::remove(conf.fileName());
    }
};

QTEST_GUILESS_MAIN(TestSimRecord)
#include "tst_sim_record.moc"
