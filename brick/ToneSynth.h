#pragma once
// Turns queued tones into 16-bit mono samples, timed by sample count alone:
// a tone of d units lasts exactly d * rate / 100 samples, a rest is silence,
// and silence follows the last tone. Thread-safe: the brick adds, the audio
// thread renders.

#include "brick/SoundOutput.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace brick {

class ToneSynth final {
public:
    explicit ToneSynth(int sampleRate = 22050) : m_rate(sampleRate) {}

    void add(const std::vector<Tone>& tones);
    void clear();
    void render(std::int16_t* out, int count);
    long pendingSamples() const;  // of the tones not yet rendered
    int sampleRate() const { return m_rate; }

private:
    struct Segment {
        int frequency;
        long samplesLeft;
    };
    const int m_rate;
    mutable std::mutex m_mutex;
    std::deque<Segment> m_segments;
    double m_phase = 0;
};

} // namespace brick
