// The server's socket device on a real socket pair: what arrives is read in
// one go, what the far end does not take yet waits in order, and the far end
// going away is reported (at once when reading, posted when writing, so a
// writer is never torn down in the middle of its work).

#include "link/StreamSocket.h"

#include <memory>

#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using dravik::link::StreamSocket;

namespace {
// One end as the device, the other as a plain descriptor for the test.
struct Pair {
    Pair()
    {
        int fds[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
        int small = 4096;  // small socket buffers, so that writes soon outgrow them
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        device = std::make_unique<StreamSocket>(fds[0]);
        far = fds[1];
    }
    ~Pair()
    {
        if (far >= 0)
            ::close(far);
    }
    void closeFar()
    {
        ::close(far);
        far = -1;
    }
    std::unique_ptr<StreamSocket> device;
    int far = -1;
};
} // namespace

class TestStreamSocket : public QObject {
    Q_OBJECT
private slots:
    void readsWhatArrivedThenTheEnd();
    void whatTheFarEndDoesNotTakeWaitsInOrder();
    void writingToAGoneFarEndIsReportedLater();
};

void TestStreamSocket::readsWhatArrivedThenTheEnd()
{
    Pair p;
    QSignalSpy ready(p.device.get(), &QIODevice::readyRead);
    QSignalSpy gone(p.device.get(), &StreamSocket::disconnected);
    QVERIFY(::write(p.far, "one\0two\0", 8) == 8);
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(p.device->bytesAvailable(), 8);
    QCOMPARE(p.device->readAll(), QByteArray("one\0two\0", 8));
    QCOMPARE(p.device->bytesAvailable(), 0);
    QVERIFY(::write(p.far, "three", 5) == 5);
    QVERIFY(p.device->waitForReadyRead(1000));
    QCOMPARE(p.device->readAll(), QByteArray("three"));

    p.closeFar();
    QVERIFY(!p.device->waitForReadyRead(1000));
    QCOMPARE(gone.count(), 1);  // at once: the reader may drop the device in it
    QVERIFY(!p.device->isOpen());
}

void TestStreamSocket::whatTheFarEndDoesNotTakeWaitsInOrder()
{
    Pair p;
    QByteArray sent;
    for (int i = 0; i < 64; ++i) {
        const QByteArray chunk(1024, char('a' + i % 26));
        QCOMPARE(p.device->write(chunk), chunk.size());
        sent += chunk;
    }
    QVERIFY2(p.device->bytesToWrite() > 0, "the socket took it all: the queue was never used");
    QVERIFY(p.device->bytesToWrite() < sent.size());

    QByteArray got;
    char buf[4096];
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (ssize_t n; (n = ::read(p.far, buf, sizeof buf)) > 0;)
                got.append(buf, n);
            return got.size() == sent.size();
        }(),
        5000);
    QCOMPARE(got, sent);
    QCOMPARE(p.device->bytesToWrite(), 0);
}

void TestStreamSocket::writingToAGoneFarEndIsReportedLater()
{
    Pair p;
    QSignalSpy gone(p.device.get(), &StreamSocket::disconnected);
    p.closeFar();
    QCOMPARE(p.device->write("late", 4), -1);
    QCOMPARE(gone.count(), 0);
    QCOMPARE(p.device->write("later", 5), -1);
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!p.device->isOpen());
}

QTEST_GUILESS_MAIN(TestStreamSocket)
#include "tst_stream_socket.moc"
