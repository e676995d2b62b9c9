#pragma once
// When the speaker is open: on demand, when tones come, and closed again after a
// second of silence, so an idle brick holds no audio stream. Takes its time from a
// clock (tests step it) and writes to an AudioSink (Qt Multimedia in the program).
// Where no output device exists, the tones are dropped and a German line says so,
// once; the brick's queue and its timing go on regardless.
// Runs on one thread, the audio thread; only the synth is shared with the brick.

#include "brick/Clock.h"

#include <atomic>
#include <cstdint>

namespace brick {

class ToneSynth;

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual bool open(int sampleRate) = 0;   // false: no output device to open
    virtual int freeSamples() const = 0;     // what it takes now without blocking
    virtual void write(const std::int16_t* samples, int count) = 0;
    virtual void close() = 0;
};

class TonePlayer final {
public:
    static constexpr int kCloseAfterMs = 1000;   // of silence

    TonePlayer(ToneSynth& synth, AudioSink& sink, const Clock& clock);
    ~TonePlayer();

    // Tones were added: opens the output if it is closed. False when there is no
    // output device; the tones are dropped then.
    bool start();
    // While open, every few milliseconds: gives the sink what it takes, and closes
    // it after kCloseAfterMs of silence.
    void feed();

    bool isOpen() const { return m_open; }
    bool deviceMissing() const { return m_deviceMissing.load(); }   // any thread

    static const char* noDeviceMessage();

private:
    ToneSynth& m_synth;
    AudioSink& m_sink;
    const Clock& m_clock;
    bool m_open = false;
    bool m_told = false;                 // the missing device is in the log
    std::int64_t m_silentSinceMs = -1;   // -1: not silent
    std::atomic<bool> m_deviceMissing{false};
};

} // namespace brick
