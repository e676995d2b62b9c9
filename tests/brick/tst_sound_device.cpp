// The brick's own sound output: where no audio output exists (CI) the brick
// stays silent, answers every sound call and says nothing on the log.

#include "brick/QtSoundOutput.h"
#include "brick/VirtualBrick.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
