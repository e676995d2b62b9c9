// The brick server's kept program store: the real brick-sim keeps its programs,
// its selected slot and its boot id across a restart, and a faulty state file is
// set aside with the reason while the server starts empty; the file itself read
// strictly and written back as it was read.

#include "SimCalls.h"
#include "LinkFixture.h"
#include "StateFile.h"
#include "brick/VirtualBrick.h"
#include "link/LinkClient.h"
#include "programs/Programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace dl = dravik::link;
using brickSim::StateFile;
using dravik::Op;
using dravik::Value;

namespace {

using simTest::call;
using simTest::download;

// A store of every built-in program, as a brick holds it after the downloads.
brick::StoredPrograms builtInStore()
{
    // The brick is handed a pointer to this clock, so the clock is declared before it and outlives
    // it.
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.clock = &clock;
    brick::VirtualBrick b(o);
    // Programs that share a slot and task replace one another, so the store ends up with fewer
    // tasks than there are programs. The count of five in theFileKeepsWhatTheBrickHeld() also
    // shows that these downloads took effect.
    for (const programs::Program* p : programs::builtIn())
        download(b, *p);
    // Chosen after the downloads, so that the store carries a slot set on purpose;
    // theFileKeepsWhatTheBrickHeld() looks for this 3 in the restored brick.
    call(b, Op::SelectSlot, {Value::int16(3)});
    return b.storedPrograms();
}

} // namespace

// Some tests run the brick-sim program as a child process and look at it through a client, --query
// and its log; the others call StateFile directly in this process. Both kinds work on the same
// state file under m_dir, so each test has to start from a known state there: init() removes the
// file, and tests that leave other things in the folder clear it themselves.
class TestSimState : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set once in initTestCase(). The path of the state file is derived from it, so statePath()
    // means nothing before then.
    QString m_socket;

    // Keeps the child away from the user's own files: configuration is looked for in a folder the
    // tests never create, and state goes below m_dir. XDG_STATE_HOME has to be the same value
    // initTestCase() sets for this process, or the tests would look for the state file in the
    // wrong place.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("no-config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        return env;
    }
    QString statePath() const { return StateFile::pathFor(m_socket); }
    dl::LinkSettings settings() const
    {
        dl::LinkSettings s;
        s.socketPath = m_socket;
        return s;
    }

    // Returns once the socket is listening, so a caller may connect straight away. A QVERIFY that
    // fails in a helper leaves the helper alone: the test is marked as failed, but its body runs
    // on.
    void start(QProcess& server)
    {
        server.setProcessEnvironment(environment());
        server.start(QStringLiteral(BRICK_SIM), {"--headless", "--socket", m_socket});
        QVERIFY(linktest::waitListening(m_socket, 18000));
    }
    // terminate() asks the process to end (SIGTERM on Unix) instead of killing it, so the server
    // can still write its pending state. The state file may be checked as soon as this returns.
    static void stop(QProcess& server)
    {
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
    // Runs a second brick-sim that asks the server on the same socket and prints its state as
    // JSON. If that fails or takes longer than 5 s, the result is an empty object, which the
    // callers' comparisons do not accept.
    QJsonObject query()
    {
        QProcess q;
        q.setProcessEnvironment(environment());
        q.start(QStringLiteral(BRICK_SIM), {"--query", "--socket", m_socket});
        q.waitForFinished(5000);
        return QJsonDocument::fromJson(q.readAllStandardOutput()).object();
    }
    // Takes the step count of the first task in each slot, and 0 for a slot without tasks. An
    // object without "programs" gives an empty list, not five zeros, so an unanswered query is not
    // mistaken for an empty brick.
    static QList<int> stepsPerSlot(const QJsonObject& state)
    {
        QList<int> steps;
        for (const QJsonValue& slot : state.value(QStringLiteral("programs")).toArray())
            steps << (slot.toArray().isEmpty() ? 0 : slot.toArray().at(0).toObject().value(QStringLiteral("steps")).toInt());
        return steps;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The folder also serves as XDG_RUNTIME_DIR, which by the XDG convention belongs to its
        // owner alone.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir.filePath(QStringLiteral("brick.sock"));
        // StateFile::pathFor() in this process must see what the server sees.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    }

    // Qt Test calls this before each test function and each data row. It removes a file or a link,
    // but not a folder of that name, nor a ".defekt" file from an earlier row.
    void init() { QFile::remove(statePath()); }

    void programsAndSlotSurviveARestart()
    {
        QProcess server;
        start(server);
        {
            // One client lives through the restart: it makes its downloads on the first server and
            // its later calls on the second. The block ends its life before query() connects.
            dl::LinkClient client(settings(), {});
            QVERIFY(call(client, Op::OpenLink).value.toFlag());
            QVERIFY(download(client, programs::ZweiMalVor));
            QVERIFY(download(client, programs::Quadrat));
            // The file is checked between the two runs, while no server is up, so it must come
            // from the first server.
            stop(server);
            QVERIFY(QFile::exists(statePath()));

            start(server);
            // The same store: the client is not told its programs were lost, and START runs QUADRAT.
            const auto battery = call(client, Op::BatteryLevel);
            QVERIFY2(battery.ok(), qPrintable(battery.description));
            QVERIFY(call(client, Op::TaskStart, {Value::int16(0)}).value.toFlag());
        }
        const QJsonObject state = query();
        // Nothing here selects a slot explicitly: slot 1 is where the download of QUADRAT left the
        // brick. The 7 and 9 are the step counts of the two programs in slots 0 and 1, and the one
        // running task is the one TaskStart began after the restart.
        QCOMPARE(state.value(QStringLiteral("slot")).toInt(), 1);
        QCOMPARE(stepsPerSlot(state), (QList<int>{7, 9, 0, 0, 0}));
        QCOMPARE(state.value(QStringLiteral("running")).toArray().size(), 1);
        stop(server);
    }

    void aBrickWithoutProgramsKeepsNothing()
    {
        QProcess server;
        start(server);
        {
            dl::LinkClient client(settings(), {});
            QVERIFY(call(client, Op::OpenLink).value.toFlag());
            // A selected slot alone is no reason to keep a file; the check at the end would find
            // one if it were.
            QVERIFY(call(client, Op::SelectSlot, {Value::int16(2)}).value.toFlag());
            call(client, Op::TaskBegin, {Value::int16(0)});
            // The loop is never closed, so TaskEnd answers 2 and the task is dropped.
            call(client, Op::LoopBegin, {Value::int16(2), Value::int16(2)});
            QCOMPARE(call(client, Op::TaskEnd).value, Value::int16(2));  // refused: nothing stored
        }
        stop(server);  // a shutdown writes what is pending: here nothing
        QVERIFY(!QFile::exists(statePath()));
    }

    void aFaultyFileIsSetAsideAndTheServerStartsEmpty()
    {
        // No server may have run yet, so the folder for the state file may not exist.
        QDir().mkpath(QFileInfo(statePath()).path());
        QFile bad(statePath());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // JSON that breaks off after the first key. The same bytes are expected in the file set
        // aside.
        bad.write("{\"format\": 1, ");
        bad.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        start(server);
        // Five zeros mean that the server answered with five empty slots.
        QCOMPARE(stepsPerSlot(query()), (QList<int>{0, 0, 0, 0, 0}));
        stop(server);
        // QProcess buffers what the child wrote, so the log can still be read after the server has
        // ended.
        const QString log = QString::fromUtf8(server.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("Die Zustandsdatei „%1“ ist fehlerhaft: kein gültiges JSON").arg(statePath())),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("„%1.defekt“").arg(statePath())), qPrintable(log));
        QFile aside(statePath() + QStringLiteral(".defekt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{\"format\": 1, "));
        QVERIFY(!QFile::exists(statePath()));
    }

    void theFileKeepsWhatTheBrickHeld()
    {
        const brick::StoredPrograms store = builtInStore();
        QCOMPARE(store.tasks.size(), std::size_t(5));  // the two track programs share slot 4
        const StateFile file(statePath(), m_socket);
        const dravik::Result<> kept = file.save({QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"), store});
        QVERIFY2(kept.ok(), qPrintable(kept.description));
        const StateFile::Loaded loaded = file.load();
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QVERIFY(loaded.state);
        QCOMPARE(loaded.state->bootId, QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"));
        QVERIFY(loaded.state->programs == store);

        // And a brick given it back holds and runs the same.
        brick::SteppedClock clock;
        // A new brick without downloads: whatever it holds afterwards comes from the restored
        // store.
        brick::BrickOptions o;
        o.clock = &clock;
        brick::VirtualBrick b(o);
        QVERIFY(b.restorePrograms(loaded.state->programs).ok());
        QVERIFY(b.storedPrograms() == store);
        QCOMPARE(b.snapshot().slot, 3);
    }

    void faultsInTheFile_data()
    {
        // One change to a good file: at the top, in the first program, its first step or its loop
        // (the second step); key=value sets, -key removes.
        QTest::addColumn<QByteArray>("change");
        // A fragment the message must contain, not the whole message.
        QTest::addColumn<QString>("reason");

        QTest::newRow("not an object") << QByteArray("[]") << "kein JSON-Objekt";
        QTest::newRow("unknown key") << QByteArray("top:extra=1") << "unbekannten Schlüssel „extra“";
        QTest::newRow("key missing") << QByteArray("top:-bootId") << "fehlt „bootId“";
        QTest::newRow("other format") << QByteArray("top:format=2") << "Format 2 ist unbekannt";
        // Rounding would turn this into a valid 1, so the row shows that the number is checked as
        // written.
        QTest::newRow("format not whole") << QByteArray("top:format=1.0000000001")
                                          << "„format“ ist keine ganze Zahl (1.0000000001; erwartet 1)";
        QTest::newRow("other server") << QByteArray("top:where=\"/anderswo\"") << "gehört zu „/anderswo“";
        QTest::newRow("boot id not a UUID") << QByteArray("top:bootId=\"x\"") << "keine UUID";
        QTest::newRow("slot out of range") << QByteArray("top:slot=5") << "Der gewählte Slot 5 liegt nicht in 0 bis 4";
        QTest::newRow("slot not whole") << QByteArray("top:slot=1.5") << "„slot“ ist keine ganze Zahl";
        QTest::newRow("task out of range") << QByteArray("prog:task=10") << "Slot 0, Aufgabe 10 gibt es nicht";
        QTest::newRow("task twice") << QByteArray("prog:twice") << "Slot 0, Aufgabe 0 steht doppelt da";
        QTest::newRow("not a statement") << QByteArray("step:op=\"OpenLink\"") << "„OpenLink“ ist keine Anweisung";
        QTest::newRow("argument count") << QByteArray("step:args=[]") << "MotorsForward braucht 1 Argumente";
        QTest::newRow("bad motor list") << QByteArray("step:args=[\"013\"]") << "Programm 1, Anweisung 1: Die Motorliste „013“";
        QTest::newRow("number for a motor list") << QByteArray("step:args=[12]") << "Argument 1 ist keine Motorliste";
        // A signed 16-bit number ends at 32767.
        QTest::newRow("number beyond 16 bits") << QByteArray("loop:args=[2, 40000]") << "Argument 2 ist keine 16-Bit-Zahl";
        // Messages about a statement count programs and statements from 1, while those about a
        // slot or task use the numbers from 0. The loop is step index 1 here, hence "Anweisung 2".
        QTest::newRow("value the brick refuses") << QByteArray("loop:args=[7, 2]") << "Programm 1, Anweisung 2: Quelle 7";
        QTest::newRow("loop left open") << QByteArray("prog:cut") << "Slot 0, Aufgabe 0 ist kein gültiges Programm (TaskEnd meldete 2)";
    }

    void faultsInTheFile()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, reason);
        // A good file of "2 x VOR" in slot 0, then the one change.
        brick::SteppedClock clock;
        brick::BrickOptions o;
        o.clock = &clock;
        brick::VirtualBrick b(o);
        QVERIFY(download(b, programs::ZweiMalVor));
        const StateFile file(statePath(), m_socket);
        QVERIFY(file.save({QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"), b.storedPrograms()}).ok());
        QFile f(statePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonObject top = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonArray progs = top.value("programs").toArray();
        QJsonObject prog = progs.at(0).toObject();
        QJsonArray steps = prog.value("steps").toArray();
        // "top:slot=5" becomes where "top", key "slot" and value "5". The text is split at each
        // colon and just the first two parts are used, so a change must not contain a second
        // colon.
        const QList<QByteArray> parts = change.split(':');
        const QByteArray where = parts.value(0), what = parts.value(1);
        const qsizetype eq = what.indexOf('=');
        const QByteArray key = eq < 0 ? what : what.left(eq), value = eq < 0 ? QByteArray() : what.mid(eq + 1);
        // The value is wrapped in an array so that a bare number or string can be parsed as a JSON
        // document: "5" is read as [5], and element 0 is taken out. Without a value the array is
        // empty and the result is undefined.
        const QJsonValue v = QJsonDocument::fromJson("[" + value + "]").array().at(0);
        if (where == "top") {
            if (key.startsWith('-'))
                top.remove(QString::fromLatin1(key.mid(1)));
            else
                top.insert(QString::fromLatin1(key), v);
        } else {
            if (what == "twice") {
                // The copy has the same slot and task as the original, which makes it a duplicate.
                progs.append(prog);
            } else {
                if (what == "cut") {
                    steps.removeLast();  // the LoopEnd
                } else if (where == "prog") {
                    prog.insert(QString::fromLatin1(key), v);
                } else {
                    const int at = where == "loop" ? 1 : 0;
                    // Objects and arrays taken out of a QJsonObject are copies. The change
                    // therefore has to be put back level by level, from step to steps, prog, progs
                    // and top; leaving out one level would write the good file again.
                    QJsonObject step = steps.at(at).toObject();
                    step.insert(QString::fromLatin1(key), v);
                    steps.replace(at, step);
                }
                prog.insert("steps", steps);
                progs.replace(0, prog);
            }
            top.insert("programs", progs);
        }
        // The "[]" row has no colon and matches none of the named places, so the edits above leave
        // the document as it was, and the whole text is replaced here.
        const QByteArray text = change == "[]" ? QByteArray("[]") : QJsonDocument(top).toJson();
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // A file set aside by an earlier row would otherwise pass for this row's.
        QFile::remove(statePath() + QStringLiteral(".defekt"));

        const StateFile::Loaded loaded = file.load();
        QVERIFY(!loaded.state);
        QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
        QVERIFY2(loaded.error.contains(QStringLiteral("der Baustein beginnt ohne Programme")), qPrintable(loaded.error));
        // The reason is built into a longer message; two full stops in a row would mean that both
        // parts brought their own.
        QVERIFY2(!loaded.error.contains(QStringLiteral("..")), qPrintable(loaded.error));
        QVERIFY(!QFile::exists(statePath()));
        QFile aside(statePath() + QStringLiteral(".defekt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), text);  // kept as it was
    }

    // Whatever lies where the file belongs is looked at, not read on: refused at once with
    // its kind, and set aside, so the next start is clean.
    void whatIsNoStoreIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo" << "eine benannte Pipe (FIFO), keine gewöhnliche Datei";
        QTest::newRow("folder") << "folder" << "ein Ordner, keine gewöhnliche Datei";
        QTest::newRow("link to /dev/zero") << "zero" << "ein symbolischer Link; ihm wird hier nicht gefolgt";
        // 4194304 is 4 * 1024 * 1024; the file made for this row has 5 MiB, or 5242880 bytes.
        QTest::newRow("too big") << "big" << "erlaubt sind höchstens 4194304 Bytes";
        QTest::newRow("byte-order mark") << "bom" << "Byte-Order-Zeichen (U+FEFF)";
        QTest::newRow("JSON in German") << "json" << "kein gültiges JSON (eine Zahl ist ungültig, bei Byte";
    }
    void whatIsNoStoreIsSetAside()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray path = QFile::encodeName(statePath());
        // The whole folder goes, because init() cannot remove a directory that lies at the state
        // path, and things set aside earlier would still be there.
        QDir(QFileInfo(statePath()).path()).removeRecursively();
        QDir().mkpath(QFileInfo(statePath()).path());
        const auto write = [&](const QByteArray& bytes) {
            QFile f(statePath());
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(statePath()));
        else if (kind == "zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), statePath()));
        else if (kind == "big") {
            QFile f(statePath());
            // resize() sets the length without writing the content out.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(5 * 1024 * 1024));
        } else if (kind == "bom")
            QVERIFY(write("\xef\xbb\xbf{}"));
        else
            QVERIFY(write("{\"format\": x}"));

        const StateFile file(statePath(), m_socket);
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. The
        // time limit shows that load() neither waits nor reads on.
        QElapsedTimer t;
        t.start();
        const StateFile::Loaded loaded = file.load();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!loaded.state);
        QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
        QVERIFY2(loaded.error.contains(QStringLiteral("„%1.defekt“ daneben").arg(statePath())), qPrintable(loaded.error));
        QVERIFY2(!loaded.error.contains(QStringLiteral("..")), qPrintable(loaded.error));
        QFileInfo gone(statePath());
        // exists() follows a link and is false for one whose target is missing, so the link itself
        // is asked about too.
        QVERIFY(!gone.exists() && !gone.isSymLink());
        // With nothing at the path, load() reports no error: a missing file is an ordinary first
        // start.
        const StateFile::Loaded again = file.load();
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QDir(QFileInfo(statePath()).path()).removeRecursively();
    }

    // A link planted in the folder, to a file of the user's elsewhere: neither the start
    // nor a download writes through it.
    void aPlantedLinkIsNotFollowed_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("there at the start") << true;
        QTest::newRow("planted after the start") << false;
    }
    void aPlantedLinkIsNotFollowed()
    {
        QFETCH(bool, atStart);
        QDir(QFileInfo(statePath()).path()).removeRecursively();
        const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
        {
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
            v.write("mine");
        }
        const StateFile file(statePath(), m_socket);
        // Makes the folder if it is missing and clears the name first, since QFile::link() does
        // not replace an existing file.
        const auto plant = [&] {
            QDir().mkpath(QFileInfo(statePath()).path());
            QFile::remove(statePath());
            return QFile::link(victim, statePath());
        };
        if (atStart) {
            QVERIFY(plant());
            const StateFile::Loaded loaded = file.load();
            QVERIFY(!loaded.state);
            QVERIFY2(loaded.error.contains("symbolischer Link"), qPrintable(loaded.error));
        } else {
            QVERIFY2(file.load().error.isEmpty(), "a clean start");
            QVERIFY(plant());
        }
        // Saving has to succeed and put a regular file where the link was, not merely refuse. The
        // checks below look at both ends: the link's target is unchanged, and the path holds a
        // store that loads.
        const dravik::Result<> kept = file.save({QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"), builtInStore()});
        QVERIFY2(kept.ok(), qPrintable(kept.description));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("mine"));
        QVERIFY(!QFileInfo(statePath()).isSymLink());
        QVERIFY(file.load().state);
        // Group and others must have no read or write rights on the folder, even where plant()
        // created it with default rights.
        QCOMPARE(QFileInfo(QFileInfo(statePath()).path()).permissions() & (QFile::ReadOther | QFile::WriteOther |
                                                                             QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
    }

    // A write that fails (here: the file size limit, as a full disk would) keeps the old
    // store whole, says why in German and leaves no half file behind.
    void aFailedWriteKeepsTheOldStore()
    {
        QDir(QFileInfo(statePath()).path()).removeRecursively();
        const StateFile file(statePath(), m_socket);
        brick::SteppedClock clock;
        brick::BrickOptions o;
        o.clock = &clock;
        brick::VirtualBrick b(o);
        QVERIFY(download(b, programs::ZweiMalVor));
        // A good small store comes first, so that there is something for the failed write to
        // damage.
        const dravik::Result<> kept = file.save({QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"), b.storedPrograms()});
        QVERIFY2(kept.ok(), qPrintable(kept.description));
        QFile f(statePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. When
        // it is ignored, the write fails with an error instead, and that is the case to be tested.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = old;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights. 64 bytes are far too few for the store of all built-in programs.
        tight.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        const dravik::Result<> result = file.save({QStringLiteral("6c1f2f9e-8d55-4c57-9a43-5d0f3b0a1e22"), builtInStore()});
        // The limit holds for the whole process, including a test log written to a file. The
        // outcome is therefore just noted here and checked after the limit and the signal handler
        // are restored; a QVERIFY before that could return and leave both changed for later tests.
        const bool saved = result.ok();
        const QString& error = result.description;
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        QVERIFY(!saved);
        QVERIFY2(error.contains(QStringLiteral("lässt sich nicht schreiben (die Datei würde zu groß)")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("bleiben, wie sie waren")), qPrintable(error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // Hidden and system entries are listed as well, so that a leftover temporary file shows up
        // whatever its name.
        QCOMPARE(QDir(QFileInfo(statePath()).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(statePath()).fileName()});
    }
};

// Runs with a QCoreApplication and needs no display; the servers are started with --headless.
QTEST_GUILESS_MAIN(TestSimState)
#include "tst_sim_state.moc"
