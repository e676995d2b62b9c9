// brick-sim: a virtual brick (real time) served over the link, or, with
// --query, the state of a running one printed as JSON.

#include "ServerConfig.h"

#include "brick/VirtualBrick.h"
#include "link/LinkServer.h"
#include "link/Observer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the socket file is removed on the way out.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brick-sim"));

    brickSim::ServerConfig config;
    QString error;
    bool help = false;
    if (!config.parse(app.arguments(), &error, &help)) {
        err() << error << Qt::endl;
        return help ? 0 : 2;
    }

    if (config.mode == brickSim::Mode::Query) {
        dravik::link::LocalSocketTransport transport(config.socketPath);
        const auto state = dravik::link::observeState(transport, 1000, &error);
        if (!state) {
            err() << "brick-sim: " << error << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << QString::fromUtf8(*state) << Qt::endl;
        return 0;
    }

    brick::VirtualBrick brick;
    dravik::link::ServerOptions options;
    options.key = config.key;
    dravik::link::LinkServer server(brick, options);
    bool ok = false;
    QString where;
    switch (config.mode) {
    case brickSim::Mode::Local:
        ok = server.listenLocal(config.socketPath, &error);
        where = config.socketPath;
        break;
    case brickSim::Mode::Serial:
        ok = server.serveSerial(config.serial, &error);
        where = config.serial.device;
        break;
    case brickSim::Mode::Tcp:
        ok = server.listenTcp(config.listen, config.port, &error);
        where = QStringLiteral("%1:%2").arg(config.listen.toString()).arg(server.tcpPort());
        break;
    case brickSim::Mode::Query:
        break;
    }
    if (!ok) {
        err() << "brick-sim: " << error << Qt::endl;
        return 1;
    }
    err() << "brick-sim: wartet an " << where << Qt::endl;

    quitOnSignals(app);
    QObject::connect(&server, &dravik::link::LinkServer::serialLost, &app, [](const QString& why) {
        err() << "brick-sim: die serielle Schnittstelle ist weg: " << why << Qt::endl;
        QCoreApplication::exit(1);
    });

    QTimer idle;
    idle.setSingleShot(true);
    if (config.idleExitS > 0) {
        idle.setInterval(config.idleExitS * 1000);
        QObject::connect(&idle, &QTimer::timeout, &app, [] { QCoreApplication::quit(); });
        // Only a session keeps the server up: silent or observing connections do not.
        QObject::connect(&server, &dravik::link::LinkServer::sessionStarted, &idle, &QTimer::stop);
        QObject::connect(&server, &dravik::link::LinkServer::sessionEnded, &idle, qOverload<>(&QTimer::start));
        idle.start();
    }
    const int rc = app.exec();
    server.close();
    return rc;
}
