// The brick link's speed: frames encoded and decoded per second, and calls per
// second from a client to a server over a real local socket.

#include "brick/VirtualBrick.h"
#include "link/Bodies.h"
#include "link/FrameDecoder.h"
#include "link/LinkClient.h"
#include "link/LinkServer.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace dravik::link;
using dravik::Value;

namespace {

Call motorsPower() { return {21, 1, {Value::text("012"), Value::int16(2), Value::int16(3)}}; }

// Times the body's encoding and the framing together, arguments built anew each time; the sequence
// number moves on so that successive frames differ.
void BM_EncodeCall(benchmark::State& state)
{
    std::uint16_t seq = 1;
    for (auto _ : state) {
        QByteArray wire = encodeFrame(Kind::Call, seq, *encodeCall(motorsPower()));
        benchmark::DoNotOptimize(wire);
        seq = nextSeq(seq);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeCall);

// The stream of 1000 frames is joined once, outside the timing. Each iteration feeds it byte by
// byte to a fresh decoder, so one iteration counts as 1000 items.
void BM_DecodeStream(benchmark::State& state)
{
    QByteArray stream;
    constexpr int kFrames = 1000;
    for (int i = 0; i < kFrames; ++i)
        stream += encodeFrame(Kind::Call, static_cast<std::uint16_t>(i + 1), *encodeCall(motorsPower()));
    for (auto _ : state) {
        FrameDecoder dec;
        std::size_t n = 0;
        for (char c : stream)
            if (dec.feed(static_cast<std::uint8_t>(c)))
                ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_DecodeStream);

// Runs a virtual brick and its server in a thread of their own. Once the constructor returns,
// listenLocal() has been called and a client may connect.
class ServerThread final : public QThread {
public:
    explicit ServerThread(QString path) : m_path(std::move(path))
    {
        start();
        // Blocks until run() releases it; otherwise the client could try the socket before it
        // exists.
        m_ready.acquire();
    }
    ~ServerThread() override
    {
        quit();
        // run() must have left its event loop and destroyed server and brick before m_path and
        // m_ready go.
        wait();
    }

protected:
    void run() override
    {
        // Created here, not as members, so that they belong to this thread and its event loop
        // serves the socket.
        brick::VirtualBrick brick;
        LinkServer server(brick);
        server.listenLocal(m_path);
        m_ready.release();
        exec();
    }

private:
    QString m_path;
    QSemaphore m_ready;
};

void BM_CallsOverLocalSocket(benchmark::State& state)
{
    // Declared before the server, so the folder is removed only after the server's thread has
    // ended.
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.sock");
    ServerThread server(path);
    LinkSettings settings;
    settings.socketPath = path;
    LinkClient client(settings, {});
    // Made before the loop, so that what only a first call costs stays out of the timing.
    client.call(22, dravik::CallKind::MethodOrGet, {});
    const std::vector<Value> args{Value::text("0")};
    for (auto _ : state) {
        const auto r = client.call(19, dravik::CallKind::Method, args);  // MotorsForward
        if (!r.ok()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// The client mostly waits while the other thread works; its own processor time would miss that, so
// wall time is used.
BENCHMARK(BM_CallsOverLocalSocket)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The event loop in ServerThread needs an application object, so main is written out here.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
