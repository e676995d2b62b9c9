#include "brick/QtSoundOutput.h"
#include "brick/Clock.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>

namespace brick {

namespace {
constexpr int kRate = 22050;
constexpr int kSamplesPerUnit = kRate * kUnitMs / 1000;
constexpr double kAmplitude = 0.25 * 32767;
} // namespace

struct QtSoundOutput::Shared {
    std::mutex mutex;
    struct Segment {
        int frequency;
        long samplesLeft;
    };
    std::deque<Segment> segments;
    double phase = 0;

    // Fills `out` with the next samples: the queued tones, silence after them.
    void render(qint16* out, int count)
    {
        std::lock_guard lock(mutex);
        for (int i = 0; i < count; ++i) {
            while (!segments.empty() && segments.front().samplesLeft <= 0)
                segments.pop_front();
            if (segments.empty() || segments.front().frequency <= 0) {
                out[i] = 0;
                if (!segments.empty())
                    --segments.front().samplesLeft;
                continue;
            }
            auto& s = segments.front();
            phase += 2 * std::numbers::pi * s.frequency / kRate;
            if (phase > 2 * std::numbers::pi)
                phase -= 2 * std::numbers::pi;
            out[i] = static_cast<qint16>(kAmplitude * std::sin(phase));
            --s.samplesLeft;
        }
    }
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
        format.setSampleRate(kRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return;
        auto* sink = new QAudioSink(device, format, worker);
        sink->setBufferSize(kRate / 5 * 2);  // 200 ms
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
            shared->render(reinterpret_cast<qint16*>(buffer.data()), bytes / 2);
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

void QtSoundOutput::play(const std::vector<Tone>& tones)
{
    std::lock_guard lock(m_shared->mutex);
    for (const Tone& t : tones)
        m_shared->segments.push_back({t.frequency, static_cast<long>(t.duration) * kSamplesPerUnit});
}

void QtSoundOutput::stop()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->segments.clear();
}

} // namespace brick
