/*
 * Plays the brick's tones through Qt's audio sink on a thread of its own. The caller's thread puts
 * tones into the shared ToneSynth and posts a wake-up to the Worker; there TonePlayer opens the
 * sink, and a timer has it move rendered samples across until silence closes it. The synth is
 * where the two threads meet and locks itself; sink and timer belong to the audio thread alone.
 * The destructor ends that thread before the synth goes.
 */
#include "brick/QtSoundOutput.h"

#include "brick/TonePlayer.h"
#include "brick/ToneSynth.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace brick {

namespace {

// Has to stay well under the sink's 100 ms buffer, or the sound runs dry between two feeds.
constexpr int kFeedEveryMs = 20;

// Qt's audio backend here talks to a sound server; without one, merely asking for
// the outputs logs warnings. So look for the server's socket first.
bool soundServerLikely()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

// A server whose socket is there but that does not answer makes Qt log its own English
// lines; ours, in German, says what it means for the user (TonePlayer).
std::atomic<QtMessageHandler> g_next{nullptr};   // the handler before ours
void dropBackendNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("PulseAudioService:")) ||
                                 message == QLatin1String("No audio device detected")))
        return;
    if (const QtMessageHandler next = g_next.load())
        next(type, context, message);
}

class QtAudioSink final : public AudioSink {
public:
    explicit QtAudioSink(QObject* owner) : m_owner(owner) {}

    bool open(int sampleRate) override
    {
        if (!soundServerLikely())
            return false;
        // Installed once for the whole process: a second installation would give back this very
        // handler as the next one, and it would call itself without end.
        static std::once_flag quiet;
        std::call_once(quiet, [] { g_next = qInstallMessageHandler(dropBackendNoise); });
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return false;
        m_sink = new QAudioSink(device, format, m_owner);
        // In bytes, two to a sample: at 22050 Hz 2205 samples, so 4410 bytes.
        m_sink->setBufferSize(sampleRate / 10 * 2);  // 100 ms
        m_io = m_sink->start();
        if (!m_io) {
            close();
            return false;
        }
        return true;
    }

    int freeSamples() const override { return m_sink ? static_cast<int>(m_sink->bytesFree() / 2) : 0; }

    void write(const std::int16_t* samples, int count) override
    {
        if (m_io)
            m_io->write(reinterpret_cast<const char*>(samples), qint64(count) * 2);
    }

    void close() override
    {
        if (m_sink) {
            m_sink->stop();
            delete m_sink;
        }
        m_sink = nullptr;
        m_io = nullptr;
    }

private:
    QObject* m_owner;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
};

// Lives on the audio thread, with everything it owns.
class Worker final : public QObject {
public:
    explicit Worker(ToneSynth& synth) : m_sink(this), m_player(synth, m_sink, dravik::realClock())
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kFeedEveryMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_player.feed();
            // Feeding may have closed the sink after the silence; the timer then rests until
            // tonesAdded() starts it again.
            if (!m_player.isOpen())
                m_timer.stop();
        });
    }

    void tonesAdded()
    {
        if (m_player.start()) {
            m_player.feed();
            if (!m_timer.isActive())
                m_timer.start();
        }
    }

    const TonePlayer& player() const { return m_player; }

private:
    // Declared before the player and so destroyed after it: the player's destructor may still
    // close the sink. The timer is a child of the worker, so it moves to the audio thread along
    // with it.
    QtAudioSink m_sink;
    TonePlayer m_player;
    QTimer m_timer{this};
};

} // namespace

struct QtSoundOutput::Shared {
    ToneSynth synth;
};

struct QtSoundOutput::Player {
    QThread thread;
    Worker* worker = nullptr;  // lives on `thread`
};

std::unique_ptr<SoundOutput> QtSoundOutput::create()
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<SoundOutput>(new QtSoundOutput());
}

QtSoundOutput::QtSoundOutput() : m_shared(std::make_shared<Shared>()), m_player(std::make_unique<Player>())
{
    m_player->thread.setObjectName(QStringLiteral("brick-sound"));
    m_player->worker = new Worker(m_shared->synth);
    m_player->worker->moveToThread(&m_player->thread);
    // Deferred deletion still runs on the audio thread after finished, so the worker, its sink and
    // its timer go on the thread they live on, before wait() returns.
    QObject::connect(&m_player->thread, &QThread::finished, m_player->worker, &QObject::deleteLater);
    m_player->thread.start();
}

QtSoundOutput::~QtSoundOutput()
{
    m_player->thread.quit();
    m_player->thread.wait();
}

void QtSoundOutput::play(const std::vector<Tone>& tones)
{
    // Added before the wake-up is posted, so the worker finds the tones when it starts.
    m_shared->synth.add(tones);
    Worker* worker = m_player->worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->tonesAdded(); }, Qt::QueuedConnection);
}

// Samples already handed to the sink, about 100 ms at most, still sound; after them the feed
// renders silence.
void QtSoundOutput::stop() { m_shared->synth.clear(); }

bool QtSoundOutput::deviceMissing() const { return m_player->worker->player().deviceMissing(); }

} // namespace brick
