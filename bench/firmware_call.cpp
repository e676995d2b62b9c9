// One call over the emulated board's UART: MotorsForward ("02") as frames, sent by a
// client of the link's own codec to the firmware in avr-harness (paced to the wall
// clock), against the line's wire time for the same bytes (10 bits a byte at 115200
// baud). Every call must be answered with RESULT true, in order.
//
// bench_firmware_call AVR_HARNESS FIRMWARE_ELF

#include "Table.h"
#include "common/Operations.h"
#include "link/Bodies.h"
#include "link/FrameDecoder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace dravik::link;

namespace {

constexpr int kCallsPerRun = 20;
// One byte thus takes 10 / 115200 s, about 86.8 us, on the wire.
constexpr double kBitsPerByte = 10, kBaud = 115200;

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "bench_firmware_call: %s\n", why);
    std::exit(1);
}

// One end of the pty, used strictly by turns: one frame written, then one reply awaited. Owns the
// descriptor, and keeps the decoder and the byte count between calls of frame().
class Line {
public:
    explicit Line(const QByteArray& path)
    {
        m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        if (m_fd < 0)
            fail("cannot open the harness's pty");
        termios t{};
        tcgetattr(m_fd, &t);
        // Frames hold arbitrary bytes; without raw mode the terminal layer could translate them,
        // echo them or hold them back until a newline.
        cfmakeraw(&t);
        tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Line() { ::close(m_fd); }
    void write(const QByteArray& b)
    {
        if (::write(m_fd, b.constData(), size_t(b.size())) != b.size())
            fail("short write");
    }
    // The next frame, and how many bytes it took on the wire; nothing within timeoutMs.
    std::optional<std::pair<Frame, int>> frame(int timeoutMs)
    {
        const std::int64_t until = bench::monotonicNs() + std::int64_t(timeoutMs) * 1000000;
        while (bench::monotonicNs() < until) {
            pollfd p{m_fd, POLLIN, 0};
            // Returns as soon as a byte is there, so the 5 ms do not coarsen the measured time;
            // they only set how often the deadline is looked at.
            if (::poll(&p, 1, 5) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                // Counts every byte fed since the last complete frame, even across a timeout, so
                // the count can include bytes that came before the frame itself.
                ++m_bytes;
                if (auto f = m_decoder.feed(std::uint8_t(buf[i]))) {
                    const int bytes = m_bytes;
                    m_bytes = 0;
                    // The rest of buf would be lost on return. With one request under way at a
                    // time nothing may follow its reply, so extra bytes end the bench.
                    if (i + 1 < n)
                        fail("bytes after the reply");
                    return std::make_pair(*f, bytes);
                }
            }
        }
        return std::nullopt;
    }

private:
    int m_fd = -1;
    FrameDecoder m_decoder;
    int m_bytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: bench_firmware_call AVR_HARNESS FIRMWARE_ELF");
    QTemporaryDir dir;
    QProcess harness;
    harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    harness.start(QString::fromLocal8Bit(argv[1]),
                  {QStringLiteral("--eeprom"), dir.filePath(QStringLiteral("eeprom")), QString::fromLocal8Bit(argv[2])});
    if (!harness.waitForStarted(5000))
        fail("the harness did not start");
    // Waits for the harness's first full line, which names the pty to open; gives up once 5 s pass
    // without new output.
    while (!harness.canReadLine() && harness.waitForReadyRead(5000)) {
    }
    Line line(harness.readLine().trimmed());

    // HELLO until the board has booted and answers.
    const QByteArray hello = encodeFrame(Kind::Hello, 1, *encodeHello(Hello{kProtocolVersion, QStringLiteral("bench"), {}}));
    std::optional<std::pair<Frame, int>> welcome;
    // A HELLO sent while the board is still booting may go unanswered, so it is repeated: 20 tries
    // of 150 ms, about 3 s at most. The first frame of whatever kind ends the loop, hence the
    // check of the kind below.
    for (int i = 0; i < 20 && !welcome; ++i) {
        line.write(hello);
        welcome = line.frame(150);
    }
    if (!welcome || welcome->first.kind != Kind::Welcome)
        fail("no WELCOME");

    const auto body = encodeCall(Call{std::uint8_t(dravik::Op::MotorsForward), 1, {dravik::Value::text(QStringLiteral("02"))}});
    bench::Row row{"one call over the emulated UART (115200 baud)", "ms", {}, "wire time of its bytes", {}, {1.2}};
    std::uint16_t seq = 1;
    // 3 + 21 = 24 runs, of which the first 3 are made in full but not recorded.
    for (int run = 0; run < bench::kWarmUp + bench::kRuns; ++run) {
        double ms = 0, wireMs = 0;
        for (int k = 0; k < kCallsPerRun; ++k) {
            seq = nextSeq(seq);
            // The frame is built before the clock starts, so encoding is not part of the call's
            // time. Only the sequence number changes; the body is encoded once for all runs.
            const QByteArray call = encodeFrame(Kind::Call, seq, *body);
            const std::int64_t t0 = bench::monotonicNs();
            line.write(call);
            const auto reply = line.frame(1000);
            const double took = double(bench::monotonicNs() - t0) / 1e6;
            // The matching number proves that the reply belongs to this call and not to an earlier
            // one.
            if (!reply || reply->first.kind != Kind::Result || reply->first.seq != seq ||
                !parseResult(reply->first.body).value_or(dravik::Value()).toFlag())
                fail("a call was not answered with RESULT true");
            // Each call adds a twentieth of its time, so ms ends as the run's mean.
            ms += took / kCallsPerRun;
            // Bytes of both directions count. A call and reply of 24 bytes together need 24 * 10 /
            // 115200 * 1000 = 2.08 ms, of which this adds a twentieth, 0.104 ms.
            wireMs += (call.size() + reply->second) * kBitsPerByte / kBaud * 1e3 / kCallsPerRun;
        }
        if (run < bench::kWarmUp)
            continue;
        row.measured.push_back(ms);
        row.anchorSamples.push_back(wireMs);
    }
    harness.write("quit\n");
    harness.waitForFinished(5000);
    return bench::printRow(row) ? 0 : 1;
}
