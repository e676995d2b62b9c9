// brick-sim's command line, as a user meets it: the real program for --help,
// --version and the faults, and the settings file's scene read by ServerConfig.

#include "ServerConfig.h"
#include "Speeds.h"
#include "common/Clock.h"
#include "link/LinkClient.h"
#include "link/LocalSocketTransport.h"
#include "link/Observer.h"

#include <sys/stat.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program as a child process and checks its exit code, its two output streams and
// the socket it opens; the speed and scene choice tests call ServerConfig::parse() in this process
// instead. initTestCase() first writes the broken scenes into m_dir, which the tests share for
// files and sockets. quietEnvironment() keeps the user's own settings away from the child, and a
// test adds its own variables on top. Where a server is meant to run on, the test waits for its
// socket, since nothing can connect earlier, and then ends it with terminate().
class TestSimCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Starts from the environment of the test and replaces what would let the user's session in.
    // The "no-config" folder is not created, so the child finds no settings file there, and the
    // link key is removed rather than emptied. Callers that need a settings file insert
    // XDG_CONFIG_HOME again, which replaces this value.
    QProcessEnvironment quietEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("no-config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.remove(QStringLiteral("DRAVIK_LINK_KEY"));
        return env;
    }

private slots:
    // Qt Test runs this once before the other tests. Both files are closed, and so flushed, when
    // the QFile objects go out of scope at its end, before a child process reads them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile bad(m_dir.filePath(QStringLiteral("kaputt.json")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The text breaks off after the key, so the object is left open; the German message about
        // an unclosed object depends on this.
        bad.write("{ \"name\": ");
        // 300 movable boxes on one spot: once a server that never answered again
        QFile stacked(m_dir.filePath(QStringLiteral("stapel.json")));
        QVERIFY(stacked.open(QIODevice::WriteOnly));
        QByteArray boxes;
        // The comma stands before a box, except for the first one, because JSON allows none after
        // the last.
        for (int i = 0; i < 300; ++i)
            boxes += QByteArray(i ? ", " : "") + "{\"x\": 1, \"y\": 1, \"width\": 0.1, \"height\": 0.1, \"movable\": true}";
        // The boxes lie at 1, 1 and the start at 0.3, 0.3, so they do not meet; the row for this
        // file expects the count as the reason, 300 where 200 are allowed.
        stacked.write("{\"format\": 1, \"name\": \"Stapel\", \"width\": 2, \"height\": 2, \"floor\": 80, "
                      "\"start\": {\"x\": 0.3, \"y\": 0.3}, \"boxes\": [" + boxes + "]}");
    }

    // The exit code tells the kinds of answer apart: 0 for help and version, 2 for a faulty
    // command line, 1 for a scene that cannot be loaded. An "@" in the arguments stands for the
    // test folder, which answers() fills in.
    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("onStdout");  // else standard error, and standard output stays empty
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QString>("never");  // Qt's own English texts must not leak through

        QTest::newRow("help") << QStringList{"--help"} << 0 << true
                              << QStringList{"Aufruf: brick-sim", "--headless", "--scene SZENE", "--tempo N", "--stamp-motors", "--version"}
                              << "Usage";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << true << QStringList{"Optionen:"} << "Options";
        // DRAVIK_VERSION is a string literal from the build, joined to the text before it by the
        // preprocessor's rules.
        QTest::newRow("version") << QStringList{"--version"} << 0 << true << QStringList{"brick-sim " DRAVIK_VERSION}
                                 << "";
        QTest::newRow("unknown option") << QStringList{"--fliegen"} << 2 << false
                                        << QStringList{"unbekannte Option „--fliegen“", "Aufruf:", "--help"} << "Unknown";
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << false
                                              << QStringList{"unbekannte Option „-x“"} << "Unknown";
        QTest::newRow("value missing") << QStringList{"--socket"} << 2 << false
                                       << QStringList{"nach „--socket“ fehlt der Wert"} << "Missing";
        QTest::newRow("value not wanted") << QStringList{"--headless=ja"} << 2 << false
                                          << QStringList{"„--headless“: diese Option nimmt keinen Wert"} << "Unexpected";
        // The message must repeat the refused value and also list the speeds on offer. The list
        // comes from speedChoices(), so the row needs no change when a speed is added, as long as
        // 3 stays out of it.
        QTest::newRow("speed not offered") << QStringList{"--tempo", "3"} << 2 << false
                                           << QStringList{"--tempo 3", brickSim::speedChoices()} << "";
        QTest::newRow("speed not a number") << QStringList{"--tempo", "schnell"} << 2 << false
                                            << QStringList{"--tempo schnell", brickSim::speedChoices()} << "";
        QTest::newRow("unknown scene") << QStringList{"--headless", "--scene", "Nirgendwo"} << 1 << false
                                       << QStringList{"Nirgendwo"} << "";
        QTest::newRow("faulty scene file") << QStringList{"--headless", "--scene", "@/kaputt.json"} << 1 << false
                                           << QStringList{"kaputt.json"} << "";
        QTest::newRow("stacked boxes") << QStringList{"--headless", "--scene", "@/stapel.json"} << 1 << false
                                       << QStringList{"stapel.json", "erlaubt sind höchstens 200"} << "";
        QTest::newRow("help names printing") << QStringList{"--help"} << 0 << true
                                             << QStringList{"--print-pdf DATEI", "--page FORMAT", "A4, A3, Letter"} << "";
        QTest::newRow("paper without printing") << QStringList{"--page", "A4"} << 2 << false
                                                << QStringList{"--page gilt nur mit --print-pdf"} << "";
        QTest::newRow("paper not offered") << QStringList{"--print-pdf", "@/x.pdf", "--page", "A5"} << 2 << false
                                           << QStringList{"--page A5: erwartet wird A4, A3, Letter"} << "";
        // Neither file is created by these tests. Exit code 2 is that of a command line fault, so
        // the pair of options must be refused before a missing recording is reported.
        QTest::newRow("printing and replaying") << QStringList{"--print-pdf", "@/x.pdf", "--replay", "@/x.jsonl"} << 2 << false
                                                << QStringList{"--print-pdf schließt"} << "";
        // The parser's words come in German too, whatever the locale.
        QTest::newRow("faulty scene file, in German") << QStringList{"--headless", "--scene", "@/kaputt.json"} << 1 << false
                                                      << QStringList{"ein Objekt ist nicht geschlossen"} << "unterminated";
    }

    // Runs one row as a child process. The exit status is compared before the exit code, because
    // the code means nothing after a crash.
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, onStdout);
        QFETCH(QStringList, says);
        QFETCH(QString, never);
        // Replaces the "@" inside each argument: "@/kaputt.json" becomes the full path of the file
        // written by initTestCase().
        args.replaceInStrings(QStringLiteral("@"), m_dir.path());
        QProcess sim;
        sim.setProcessEnvironment(quietEnvironment());
        sim.start(QStringLiteral(BRICK_SIM), args);
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), exitCode);
        const QString out = QString::fromUtf8(sim.readAllStandardOutput());
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        const QString& text = onStdout ? out : err;
        // The stream that is not expected to speak must be empty, so a warning on standard error
        // fails the help rows too. The failure prints what was found there.
        QVERIFY2((onStdout ? err : out).isEmpty(), qPrintable(onStdout ? err : out));
        for (const QString& s : says)
            QVERIFY2(text.contains(s), qPrintable(text));
        // An empty text is contained in any string, so rows without a forbidden word have to skip
        // this check.
        if (!never.isEmpty())
            QVERIFY2(!text.contains(never), qPrintable(text));
    }

    // The speeds come from one table: the parser takes each, and the help and the manual page name them all.
    void everySpeedIsTakenAndNamed()
    {
        // parse() runs in this process, so the variable is set here and not in a child's
        // environment. It stays set for the tests that follow; those that depend on it set their
        // own value.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("no-config")).toLocal8Bit());
        brickSim::ServerConfig help;
        // With --help, parse() succeeds and leaves the help in `text`, which is compared after the
        // loop.
        QVERIFY(help.parse({QStringLiteral("brick-sim"), QStringLiteral("--help")}).ok());
        QFile man(QStringLiteral(MAN_PAGE_SOURCE));
        QVERIFY(man.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(man.readAll());
        for (int rate : brickSim::kSpeeds) {
            // A new object per speed, so a value left from the round before cannot pass for the
            // one just parsed.
            brickSim::ServerConfig c;
            const dravik::Result<> parsed = c.parse({QStringLiteral("brick-sim"), QStringLiteral("--tempo"), QString::number(rate)});
            QVERIFY2(parsed.ok(), qPrintable(parsed.description));
            QCOMPARE(c.speed, rate);
        }
        QVERIFY2(help.text.contains(brickSim::speedChoices()), qPrintable(help.text));
        QVERIFY2(page.contains(brickSim::speedChoices()), "the manual page names other speeds");
    }

    // A faulty scene named by the settings file: the window shows the fault and runs on the
    // default scene (a server started on demand has no terminal); headless, the server refuses.
    void faultySettingsScene_data()
    {
        // Both rows use the same files and settings; the --headless argument is the one difference
        // between them.
        QTest::addColumn<bool>("headless");
        QTest::newRow("window") << false;
        QTest::newRow("headless") << true;
    }

    // A display named but not there (a stale DISPLAY): Qt would abort; the server goes on without a window.
    void unreachableDisplayServesWithoutWindow()
    {
        QProcessEnvironment env = quietEnvironment();
        // Without these two removals Qt could take another platform, such as offscreen, or a
        // Wayland display, and the dead X display below would not be tried.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":1987"));
        const QString socket = m_dir.filePath(QStringLiteral("stale.sock"));
        QProcess sim;
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(BRICK_SIM), {QStringLiteral("--socket"), socket});
        // Waits for the socket or for the end of the process, so a server that gives up at once
        // does not cost the whole ten seconds. The next line then tells which of the two happened.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || sim.state() == QProcess::NotRunning, 10000);
        QVERIFY(QFile::exists(socket));
        // On Unix this sends SIGTERM. A process killed by it would report CrashExit, so NormalExit
        // with code 0 means that the server handled the signal and shut down in order.
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("ohne Fenster")), qPrintable(err));
    }

    // --stamp-motors: another process can time a command to the motor itself, on the clock
    // both processes share; without it STATE carries no stamps.
    void motorStamps_data()
    {
        QTest::addColumn<bool>("stamp");
        QTest::newRow("asked for") << true;
        QTest::newRow("not asked for") << false;
    }

    // Switches motors 0 and 2 on between two readings of the monotonic clock, then reads the state
    // over a second connection. The stamp has to lie within the two readings, which works across
    // processes because the clock is common to them.
    void motorStamps()
    {
        QFETCH(bool, stamp);
        const QString socket = m_dir.filePath(QStringLiteral("stamps.sock"));
        QProcess sim;
        sim.setProcessEnvironment(quietEnvironment());
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--socket"), socket};
        if (stamp)
            args << QStringLiteral("--stamp-motors");
        sim.start(QStringLiteral(BRICK_SIM), args);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

        dravik::link::LinkSettings settings;
        settings.kind = dravik::link::LinkKind::Local;
        settings.socketPath = socket;
        // Declared outside the block, since the comparison comes after the client is gone.
        qint64 before = 0, after = 0;
        {
            dravik::link::LinkClient client(settings, QStringLiteral(BRICK_SIM));
            // The link is opened before the first reading, so the time for connecting does not
            // widen the span in which the stamp may lie.
            QVERIFY(client.call(static_cast<int>(dravik::Op::OpenLink), dravik::CallKind::MethodOrGet, {}).ok());
            before = dravik::monotonicNs();
            const auto on = client.call(static_cast<int>(dravik::Op::MotorsOn), dravik::CallKind::Method,
                                        {dravik::Value::text(QStringLiteral("02"))});
            after = dravik::monotonicNs();
            QVERIFY2(on.ok(), qPrintable(on.description));
        }
        // The client's block has ended, so its connection is closed before the state is asked for
        // through this transport.
        dravik::link::LocalSocketTransport transport(socket);
        const auto state = dravik::link::observeState(transport, 2000);
        QVERIFY2(state.ok(), qPrintable(state.description));
        const QJsonArray motors = QJsonDocument::fromJson(state.value).object().value(QStringLiteral("motors")).toArray();
        // An index past the end of a QJsonArray reads as undefined. Without this count, a state
        // with no motors would pass the row that expects no stamps.
        QCOMPARE(motors.size(), 3);
        for (int m : {0, 1, 2}) {
            const QJsonValue at = motors[m].toObject().value(QStringLiteral("onAtNs"));
            // Without --stamp-motors the key must be absent, not zero; with it, the key is there
            // for the three motors.
            QCOMPARE(at.isUndefined(), !stamp);
            if (stamp && m != 1) {
                QVERIFY2(at.toInteger() >= before && at.toInteger() <= after, qPrintable(QString::number(at.toInteger())));
            } else if (stamp) {
                // Motor 1 is not in the list "02", so it has not been switched on and its stamp is
                // still 0.
                QCOMPARE(at.toInteger(), 0);
            }
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
    }

    // Builds a settings folder of its own with the broken scene in it, then starts the server with
    // or without a window. In both cases standard error must name the file.
    void faultySettingsScene()
    {
        QFETCH(bool, headless);
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Dravik"))));
        QFile conf(config.filePath(QStringLiteral("Dravik/brick-sim.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The scene is a relative path, which is taken from the folder of the settings file; that
        // is why the broken scene is copied next to it below.
        conf.write("[server]\nscene=kaputt.json\n");
        // The file has to be closed here: until then the text may sit in QFile's buffer, and the
        // child would read an empty file.
        conf.close();
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("kaputt.json")), config.filePath(QStringLiteral("Dravik/kaputt.json"))));
        QProcessEnvironment env = quietEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Lets the row with a window run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("run"))));
        QFile::setPermissions(config.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = config.filePath(QStringLiteral("run/brick.sock"));
        QProcess sim;
        sim.setProcessEnvironment(env);
        QStringList args{QStringLiteral("--socket"), socket};
        if (headless)
            args << QStringLiteral("--headless");
        sim.start(QStringLiteral(BRICK_SIM), args);
        // The headless server ends by itself with the code for a scene fault and leaves no socket.
        // The one with a window serves until it is told to stop, ends with 0 and takes its socket
        // away.
        if (headless) {
            QVERIFY(sim.waitForFinished(10000));
            QCOMPARE(sim.exitCode(), 1);
            QVERIFY(!QFile::exists(socket));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
            sim.terminate();
            QVERIFY(sim.waitForFinished(10000));
            QCOMPARE(sim.exitCode(), 0);
            QVERIFY(!QFile::exists(socket));
        }
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("kaputt.json")), qPrintable(err));
    }

    // A FIFO as the settings file or as the scene it names: refused at once, where reading
    // it would wait for a writer for good.
    void fifoInPlaceOfAFile_data()
    {
        QTest::addColumn<QString>("fifo");
        QTest::addColumn<int>("exitCode");  // as for any fault of the settings, or of the scene
        QTest::newRow("the settings file") << "brick-sim.conf" << 2;
        QTest::newRow("the scene it names") << "szene.json" << 1;
    }
    // Puts a named pipe where a file is expected and starts the server on it. The name of the pipe
    // must appear in the message, so the user learns which of the two files is meant.
    void fifoInPlaceOfAFile()
    {
        QFETCH(QString, fifo);
        QFETCH(int, exitCode);
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Dravik"))));
        // The scene row needs a real settings file that points to the pipe. In the other row the
        // pipe takes the place of the settings file, and mkfifo() fails if that path already
        // exists.
        if (fifo != QLatin1String("brick-sim.conf")) {
            QFile conf(config.filePath(QStringLiteral("Dravik/brick-sim.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[server]\nscene=" + fifo.toUtf8() + "\n");
        }
        QCOMPARE(::mkfifo(QFile::encodeName(config.filePath(QStringLiteral("Dravik/") + fifo)).constData(), 0600), 0);
        QProcessEnvironment env = quietEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QProcess sim;
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(BRICK_SIM), {QStringLiteral("--headless"), QStringLiteral("--socket"),
                                              config.filePath(QStringLiteral("brick.sock"))});
        // Nothing opens the pipe for writing, so a server that tried to read it would hang; this
        // time limit is what turns the hang into a failure.
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), exitCode);
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("ist eine benannte Pipe (FIFO), keine gewöhnliche Datei")), qPrintable(err));
        QVERIFY2(err.contains(fifo), qPrintable(err));
    }

    // The scene: --scene, else the settings file's (a relative path from the file's folder), else the default.
    void sceneChoice_data()
    {
        QTest::addColumn<QByteArray>("settings");  // empty: no file
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("fromSettingsFolder");
        QTest::newRow("nothing") << QByteArray() << QStringList{} << "" << false;
        QTest::newRow("file without a scene") << QByteArray("[server]\n") << QStringList{} << "" << false;
        QTest::newRow("settings name a scene") << QByteArray("[server]\nscene=Spur\n") << QStringList{} << "Spur" << true;
        QTest::newRow("settings name a file") << QByteArray("[server]\nscene=meine.json\n") << QStringList{}
                                              << "meine.json" << true;
        QTest::newRow("the command line wins") << QByteArray("[server]\nscene=Spur\n") << QStringList{"--scene", "Blatt"}
                                               << "Blatt" << false;
    }

    // Parses in this process, with the settings folder and the link key set through the
    // environment. These must be in place before parse(), which looks for the settings file.
    void sceneChoice()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, args);
        QFETCH(QString, scene);
        QFETCH(bool, fromSettingsFolder);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qunsetenv("DRAVIK_LINK_KEY");
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Dravik"))));
            // The block closes the file at its end, so the text is on disk when parse() reads it.
            QFile f(config.filePath(QStringLiteral("Dravik/brick-sim.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings);
        }
        brickSim::ServerConfig c;
        const dravik::Result<> parsed = c.parse(QStringList{QStringLiteral("brick-sim")} + args);
        QVERIFY2(parsed.ok(), qPrintable(parsed.description));
        QCOMPARE(c.scene, scene);
        QCOMPARE(c.sceneBaseDir, fromSettingsFolder ? config.filePath(QStringLiteral("Dravik")) : QString());
    }
};

// Creates a QCoreApplication, so the test itself needs no display, whatever platform the child
// processes use.
QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_sim_cli.moc"
