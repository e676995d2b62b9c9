// The brick's own sound output: where no audio output exists (CI) the brick
// stays silent, answers every sound call and says nothing on the log.

#include "brick/QtSoundOutput.h"
#include "brick/VirtualBrick.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int warnings = 0;
int noDeviceLines = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (msg.contains(QStringLiteral("kein Ausgabegerät")))
        ++noDeviceLines;
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++warnings, fprintf(stderr, "warning: %s\n", qPrintable(msg));
}

TEST(SoundDevice, RealTimeBrickMakesItsOwnOutput)
{
    warnings = 0;
    noDeviceLines = 0;
    const bool noServer = qEnvironmentVariableIsEmpty("PULSE_SERVER") &&
                          !QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native");
    const auto previous = qInstallMessageHandler(countWarnings);
    {
        brick::VirtualBrick b;  // real time, sound of its own
        for (int n = 0; n < brick::kBuiltInSoundCount; ++n) {
            const auto r = b.call(static_cast<int>(dravik::Op::SoundSystem), dravik::CallKind::Method,
                                  {dravik::Value::int16(static_cast<std::int16_t>(n))});
            EXPECT_TRUE(r.ok());
            EXPECT_TRUE(r.value.toFlag());
        }
        EXPECT_GT(b.snapshot().sounds, 0);
        if (noServer) {
            // The output opens on demand, on its own thread: the first tones find no device.
            for (int i = 0; i < 200 && !b.snapshot().soundDeviceMissing; ++i)
                QThread::msleep(10);
            EXPECT_TRUE(b.snapshot().soundDeviceMissing);
            EXPECT_GT(b.snapshot().sounds, 0);  // the tones still sound on the brick's time
        }
    }
    qInstallMessageHandler(previous);
    if (noServer) {
        EXPECT_EQ(warnings, 0);  // no sound server: Qt Multimedia was never asked
        EXPECT_EQ(noDeviceLines, 1);  // said once, in German, for all six sounds
    }
}

TEST(SoundDevice, ServerThatDoesNotAnswerIsToldInGerman)
{
    // A sound server's socket with nobody behind it: Qt's backend is asked and fails, in
    // English, on its own; what reaches the log is our German line, once.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString socketPath = runtime.filePath(QStringLiteral("pulse/native"));
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("pulse")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    ASSERT_LT(native.size(), int(sizeof address.sun_path));
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);   // bound, never listening: a connect is refused
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray previousServer = qgetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("PULSE_SERVER");
    warnings = 0;
    noDeviceLines = 0;
    const auto previous = qInstallMessageHandler(countWarnings);
    {
        brick::VirtualBrick b;
        for (int n : {0, 1, 5})
            b.call(static_cast<int>(dravik::Op::SoundSystem), dravik::CallKind::Method,
                   {dravik::Value::int16(static_cast<std::int16_t>(n))});
        for (int i = 0; i < 500 && !b.snapshot().soundDeviceMissing; ++i)
            QThread::msleep(10);
        EXPECT_TRUE(b.snapshot().soundDeviceMissing);
    }
    qInstallMessageHandler(previous);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
    if (!previousServer.isEmpty())
        qputenv("PULSE_SERVER", previousServer);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(noDeviceLines, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
