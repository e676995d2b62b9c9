// The link's figures against the real brick-sim over a local socket: one call
// and the 25-call download of "BIS HINDERNIS FAHREN (5 x)", each beside a bare
// blocking echo of the same frames over the same socket kind; and a cursor-key
// press delivered to the real window, with the real control, until the brick
// server turned the motors on (its own stamp on CLOCK_MONOTONIC, which both
// processes share), beside one call. Every call must be answered, every echo
// must come back intact, and the brick's state must show what the calls did.
//
// bench_link_table BRICK_SIM ECHO_PEER

#include "programs/Programs.h"
#include "Table.h"
#include "form/Unit1.h"
#include "link/Bodies.h"
#include "link/LinkClient.h"
#include "link/Observer.h"
#include "link/LocalSocketTransport.h"
#include "toolkit/Application.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using dravik::CallKind;
using dravik::Op;
using dravik::Value;
using namespace dravik::link;

namespace {

constexpr int kCallsPerRun = 200;  // one call's figure is the mean of a run of them

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench_link_table: %s\n", qPrintable(why));
    std::exit(1);
}

double usSince(std::int64_t t0) { return double(bench::monotonicNs() - t0) / 1e3; }

Call callOf(Op op, const char* motors, const std::array<std::int16_t, 5>& n)
{
    return {static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(CallKind::Method),
            programs::arguments({op, motors, n})};
}

// The download frame around the body, as the window sends it, without the confirmation sound.
std::vector<Call> downloadCalls(const programs::Program& p)
{
    std::vector<Call> calls{callOf(Op::OpenLink, nullptr, {}), callOf(Op::SelectSlot, nullptr, {p.slot}),
                            callOf(Op::TaskBegin, nullptr, {0})};
    for (const auto& step : p.body)
        calls.push_back(callOf(step.op, step.motors, step.n));
    calls.push_back(callOf(Op::TaskEnd, nullptr, {}));
    return calls;
}

void waitForSocket(const QString& path)
{
    for (int i = 0; i < 500 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    if (!QFileInfo::exists(path))
        fail(QStringLiteral("no socket at %1").arg(path));
}

QJsonObject brickState(const QString& socket)
{
    LocalSocketTransport transport(socket);
    const auto state = observeState(transport, 1000);
    if (!state.ok())
        fail(QStringLiteral("no state from brick-sim: %1").arg(state.description));
    return QJsonDocument::fromJson(state.value).object();
}

// The anchor: a plain blocking client of the echo peer.
class EchoClient final {
public:
    explicit EchoClient(const QString& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(addr.sun_path, p.constData(), std::min<std::size_t>(p.size(), sizeof addr.sun_path - 1));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            fail(QStringLiteral("cannot reach the echo peer"));
    }
    ~EchoClient() { ::close(m_fd); }

    void roundTrip(const QByteArray& frame)
    {
        if (::write(m_fd, frame.constData(), frame.size()) != frame.size())
            fail(QStringLiteral("echo write failed"));
        qsizetype got = 0;
        while (got < frame.size()) {
            const ssize_t n = ::read(m_fd, m_buf + got, sizeof m_buf - got);
            if (n <= 0)
                fail(QStringLiteral("echo peer gone"));
            got += n;
        }
        if (QByteArrayView(m_buf, got) != QByteArrayView(frame))
            fail(QStringLiteral("echo came back changed"));
    }

private:
    int m_fd = -1;
    char m_buf[1024];
};

std::vector<QByteArray> framesOf(const std::vector<Call>& calls)
{
    std::vector<QByteArray> frames;
    std::uint16_t seq = 1;
    for (const auto& c : calls)
        frames.push_back(encodeFrame(Kind::Call, seq = nextSeq(seq), *encodeCall(c)));
    return frames;
}

void callAll(LinkClient& client, const std::vector<Call>& calls)
{
    for (const auto& c : calls) {
        const auto r = client.call(c.dispId, CallKind::Method, c.args);
        if (!r.ok())
            fail(QStringLiteral("call %1 failed: %2").arg(c.dispId).arg(r.description));
    }
}

void echoAll(EchoClient& echo, const std::vector<QByteArray>& frames)
{
    for (const auto& f : frames)
        echo.roundTrip(f);
}

// Processor time a process's main thread has used so far, in ns (the scheduler's own count).
std::int64_t mainThreadCpuNs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().split(' ').value(0).toLongLong();
}

bool motorsOn(const QJsonObject& state, bool on)
{
    const QJsonArray motors = state.value(QStringLiteral("motors")).toArray();
    return motors.size() == 3 && motors[0].toObject().value(QStringLiteral("on")).toBool() == on &&
           motors[2].toObject().value(QStringLiteral("on")).toBool() == on;
}

// When the later of motors 0 and 2 turned on, by the server's stamp (brick-sim --stamp-motors).
std::int64_t bothOnAtNs(const QJsonObject& state)
{
    const QJsonArray motors = state.value(QStringLiteral("motors")).toArray();
    const QJsonValue a = motors[0].toObject().value(QStringLiteral("onAtNs")),
                     b = motors[2].toObject().value(QStringLiteral("onAtNs"));
    if (!a.isDouble() || !b.isDouble())
        fail(QStringLiteral("brick-sim gives no motor stamps (--stamp-motors)"));
    return std::max(a.toInteger(), b.toInteger());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_link_table BRICK_SIM ECHO_PEER\n");
        return 2;
    }
    const QString brickSim = QString::fromLocal8Bit(argv[1]), echoPeer = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir dir;
    const QString brickSocket = dir.filePath(QStringLiteral("brick.sock")), echoSocket = dir.filePath(QStringLiteral("echo.sock"));
    // The window's control finds the bench's brick server through its settings file.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QDir(dir.path()).mkpath(QStringLiteral("Dravik"));
    {
        QFile conf(dir.filePath(QStringLiteral("Dravik/brick.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the settings file"));
        conf.write("[link]\nkind=local\nsocket=" + QFile::encodeName(brickSocket) + "\n");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    toolkit::Application app(argc, argv);
    app.setErrorPresenter([](const QString&, const QString& m) { fail(QStringLiteral("error box: %1").arg(m)); });

    // The helpers end with the bench, however it ends.
    const auto dieWithUs = [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
    QProcess server;
    server.setChildProcessModifier(dieWithUs);
    server.start(brickSim, {QStringLiteral("--socket"), brickSocket, QStringLiteral("--stamp-motors"),
                            QStringLiteral("--headless")});
    QProcess peer;
    peer.setChildProcessModifier(dieWithUs);
    peer.start(echoPeer, {echoSocket});
    waitForSocket(brickSocket);
    waitForSocket(echoSocket);

    LinkSettings settings;
    settings.kind = LinkKind::Local;
    settings.socketPath = brickSocket;
    // The server takes one controlling client: this one lets go before the window comes.
    auto client = std::make_unique<LinkClient>(settings, brickSim);
    auto echo = std::make_unique<EchoClient>(echoSocket);

    // One call: MotorsForward ("02"), as a cursor key sends it.
    const std::vector<Call> one(kCallsPerRun, callOf(Op::MotorsForward, "02", {}));
    const auto oneFrames = framesOf(one);
    const auto download = downloadCalls(programs::BisHindernis);
    const auto downloadFrames = framesOf(download);
    callAll(*client, {callOf(Op::OpenLink, nullptr, {})});

    bench::Row call{"one call over the local socket", "us", {}, "bare echo", {}, {1.5}};
    bench::Row down{"25-call download over the local socket", "ms", {}, "25 bare echoes", {}, {1.5, 3}};
    std::int64_t serverCpuNs = 0, peerCpuNs = 0;
    for (int i = 0; i < bench::kWarmUp + bench::kRuns; ++i) {
        const std::int64_t server0 = mainThreadCpuNs(server.processId()), peer0 = mainThreadCpuNs(peer.processId());
        // A call and an echo by turns, so that both meet the machine in the same state.
        double callUs = 0, echoUs = 0;
        for (int k = 0; k < kCallsPerRun; ++k) {
            std::int64_t t = bench::monotonicNs();
            callAll(*client, {one[k]});
            callUs += usSince(t) / kCallsPerRun;
            t = bench::monotonicNs();
            echo->roundTrip(oneFrames[k]);
            echoUs += usSince(t) / kCallsPerRun;
        }
        if (i >= bench::kWarmUp) {
            serverCpuNs += mainThreadCpuNs(server.processId()) - server0;
            peerCpuNs += mainThreadCpuNs(peer.processId()) - peer0;
        }
        std::int64_t t0 = bench::monotonicNs();
        callAll(*client, download);
        const double downMs = usSince(t0) / 1e3;
        t0 = bench::monotonicNs();
        echoAll(*echo, downloadFrames);
        const double echoMs = usSince(t0) / 1e3;
        if (i < bench::kWarmUp)
            continue;
        call.measured.push_back(callUs);
        call.anchorSamples.push_back(echoUs);
        down.measured.push_back(downMs);
        down.anchorSamples.push_back(echoMs);
    }
    const QJsonObject afterDownload = brickState(brickSocket);
    const QJsonArray slot = afterDownload.value(QStringLiteral("programs")).toArray().at(programs::BisHindernis.slot).toArray();
    if (slot.size() != 1 || slot[0].toObject().value(QStringLiteral("steps")).toInt() != int(programs::BisHindernis.body.size()))
        fail(QStringLiteral("the download did not arrive: %1").arg(QString::fromUtf8(QJsonDocument(afterDownload).toJson())));
    client->call(static_cast<int>(Op::CloseLink), CallKind::Method, {});
    client.reset();
    echo.reset();
    // Beside the table: what a round trip costs the server's thread, against the echo's.
    const double perCall = 1e3 * bench::kRuns * kCallsPerRun;
    std::fprintf(stderr, "server processor time per call: brick-sim %.1f us, echo peer %.1f us\n",
                 double(serverCpuNs) / perCall, double(peerCpuNs) / perCall);
    bench::printRow(call);
    bench::printRow(down);

    // The window, with the control from its plugin, on the same brick server.
    bench::Row key{"cursor key pressed to motors on", "us", {}, "one call", call.measured, {2}};
    {
        TForm1 form;
        Form1 = &form;
        form.showDesigned();
        QWindow* window = form.windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, form.Button1->mapTo(&form, form.Button1->rect().center()));
        if (form.Button1->isEnabled())
            fail(QStringLiteral("the connection check did not pass"));
        form.setFocus();  // no number field takes the cursor keys as steps
        for (int i = 0; i < bench::kWarmUp + bench::kRuns; ++i) {
            // Delivered to the window as the window system hands it over; the end is the moment
            // the server turned the second motor on, on the same clock.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            const std::int64_t t0 = bench::monotonicNs();
            QCoreApplication::sendEvent(window, &press);
            const QJsonObject pressed = brickState(brickSocket);
            if (!motorsOn(pressed, true))
                fail(QStringLiteral("the key did not turn the motors on"));
            const std::int64_t onAt = bothOnAtNs(pressed);
            if (onAt < t0)
                fail(QStringLiteral("the motors' stamp is older than the key press"));
            const double us = double(onAt - t0) / 1e3;
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &release);
            if (!motorsOn(brickState(brickSocket), false))
                fail(QStringLiteral("releasing the key did not stop the motors"));
            if (i >= bench::kWarmUp)
                key.measured.push_back(us);
        }
        Form1 = nullptr;
    }
    bench::printRow(key);

    server.terminate();
    server.waitForFinished();
    peer.waitForFinished();
    return 0;
}
