#include "brick/QtSoundOutput.h"
#include "brick/ToneSynth.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

namespace brick {

struct QtSoundOutput::Shared {
    ToneSynth synth;
};

struct QtSoundOutput::Player {
    QThread thread;
    QObject* worker = nullptr;  // lives on `thread`; owns the sink and the timer
};

namespace {
// Qt's audio backend here talks to a sound server; without one, merely asking for
// the outputs logs warnings. So look for the server's socket first and keep quiet.
bool soundServerLikely()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}
} // namespace

std::unique_ptr<SoundOutput> QtSoundOutput::createIfDevice()
{
    if (!QCoreApplication::instance() || !soundServerLikely() || QMediaDevices::audioOutputs().isEmpty())
        return nullptr;
    return std::unique_ptr<SoundOutput>(new QtSoundOutput());
}

QtSoundOutput::QtSoundOutput() : m_shared(std::make_shared<Shared>()), m_player(std::make_unique<Player>())
{
    m_player->thread.setObjectName(QStringLiteral("brick-sound"));
    m_player->worker = new QObject;
    m_player->worker->moveToThread(&m_player->thread);
    QObject::connect(&m_player->thread, &QThread::finished, m_player->worker, &QObject::deleteLater);
    m_player->thread.start();

    auto shared = m_shared;
    QObject* worker = m_player->worker;
    QMetaObject::invokeMethod(worker, [worker, shared] {
        QAudioFormat format;
        format.setSampleRate(shared->synth.sampleRate());
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return;
        auto* sink = new QAudioSink(device, format, worker);
        sink->setBufferSize(shared->synth.sampleRate() / 10 * 2);  // 100 ms
        QIODevice* io = sink->start();
        if (!io)
            return;
        auto* timer = new QTimer(worker);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, worker, [sink, io, shared] {
            const int bytes = static_cast<int>(sink->bytesFree()) & ~1;
            if (bytes <= 0)
                return;
            QByteArray buffer(bytes, Qt::Uninitialized);
            shared->synth.render(reinterpret_cast<std::int16_t*>(buffer.data()), bytes / 2);
            io->write(buffer);
        });
        timer->start(20);
    }, Qt::QueuedConnection);
}

QtSoundOutput::~QtSoundOutput()
{
    m_player->thread.quit();
    m_player->thread.wait();
}

void QtSoundOutput::play(const std::vector<Tone>& tones) { m_shared->synth.add(tones); }

void QtSoundOutput::stop() { m_shared->synth.clear(); }

} // namespace brick
