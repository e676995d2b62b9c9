// brick-sim's server without its window: --idle-exit, on a stepped clock. Only a
// session, or a window the user sees, keeps the server up; the idle time runs from
// the last session's end, or from when the window let go.

#include "SimServer.h"

#include "link/Bodies.h"
#include "link/Frame.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace dl = dravik::link;

// Real time for the server to act on a step: well below the idle time, so a server
// that waited in real time instead would be caught.
constexpr int kSoonMs = 500;

class TestSimServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    dravik::SteppedClock m_clock;
    std::unique_ptr<brickSim::SimServer> m_server;
    std::unique_ptr<QSignalSpy> m_finished;

    QString socketPath() const { return m_dir.filePath(QStringLiteral("brick.sock")); }

    // Time passes on the stepped clock; the server's timer gets a few real turns to look at it.
    void step(std::int64_t ms)
    {
        m_clock.advanceMs(ms);
        QTest::qWait(20);
    }

    std::unique_ptr<QLocalSocket> connectPeer()
    {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(socketPath());
        if (!peer->waitForConnected(2000))
            return nullptr;
        return peer;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        brickSim::ServerConfig config;
        config.socketPath = socketPath();
        config.idleExitS = 1;
        dravik::Result<std::unique_ptr<brickSim::SimServer>> made = brickSim::SimServer::create(config, m_clock);
        QVERIFY2(made.ok(), qPrintable(made.description));
        m_server = std::move(made.value);
        const dravik::Result<> listening = m_server->listen();
        QVERIFY2(listening.ok(), qPrintable(listening.description));
        m_finished = std::make_unique<QSignalSpy>(m_server.get(), &brickSim::SimServer::finished);
    }

    void cleanup()
    {
        m_finished.reset();
        m_server.reset();
        QVERIFY(!QFile::exists(socketPath()));  // the socket file goes with the server
    }

    void endsWhenIdleForItsTime()
    {
        step(999);
        QCOMPARE(m_finished->count(), 0);
        step(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kSoonMs);
        QCOMPARE(m_finished->first().first().toInt(), 0);
    }

    // Fresh silent connections all the while: there is always one, never a session.
    void silentConnectionsDoNotKeepItUp()
    {
        std::vector<std::unique_ptr<QLocalSocket>> silent;
        for (int i = 0; i < 5; ++i) {
            silent.push_back(connectPeer());
            QVERIFY(silent.back());
            step(200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kSoonMs);
    }

    // A session keeps it up, and so does a window the user sees; the idle time runs
    // from whichever let go last.
    void aSessionOrAShownWindowKeepsItUp_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("a session") << false;
        QTest::newRow("a window through a session") << true;
    }

    void aSessionOrAShownWindowKeepsItUp()
    {
        QFETCH(bool, window);
        if (window)
            m_server->setKeptUp(true);
        QSignalSpy started(&m_server->link(), &dl::LinkServer::sessionStarted);
        QSignalSpy ended(&m_server->link(), &dl::LinkServer::sessionEnded);
        step(500);
        auto peer = connectPeer();
        QVERIFY(peer);
        dl::Hello hello{1, "test", {}};
        peer->write(dl::encodeFrame(dl::Kind::Hello, 1, *dl::encodeHello(hello)));
        QTRY_COMPARE(started.count(), 1);
        step(1500);  // beyond the idle time from the start, well within the session
        QCOMPARE(m_finished->count(), 0);
        peer->disconnectFromServer();
        QTRY_COMPARE(ended.count(), 1);
        if (window) {
            step(5000);  // Dravik has gone; the window stays
            QCOMPARE(m_finished->count(), 0);
            m_server->setKeptUp(false);
        }
        step(999);
        QCOMPARE(m_finished->count(), 0);
        step(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kSoonMs);
    }
};

QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_sim_server.moc"
