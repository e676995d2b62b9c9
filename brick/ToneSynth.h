#pragma once
// Turns queued tones into 16-bit mono samples, timed by sample count alone:
// a tone of d units lasts exactly d * rate / 100 samples, a rest is silence,
// and silence follows the last tone. Thread-safe: the brick adds, the audio
// thread renders.
//
// Shaped as a buzzer's tones are heard: each tone ends in a short gap of silence
// inside its own time, so repeated notes of one pitch stay apart, and its sound
// rises and falls over a few milliseconds, so its edges do not click.

#include "brick/SoundOutput.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace brick {

class ToneSynth final {
public:
    struct Shape {
        int gapMs;    // silence at the end of each tone (at most a quarter of it)
        int rampMs;   // rise and fall of each tone's sound (at most half of what sounds)
    };
    static constexpr Shape kBuzzer{20, 3};
    static constexpr Shape kPlain{0, 0};   // hard edges, no gap: the bare timing

    explicit ToneSynth(int sampleRate = 22050, Shape shape = kBuzzer) : m_rate(sampleRate), m_shape(shape) {}

    void add(const std::vector<Tone>& tones);
    void clear();
    void render(std::int16_t* out, int count);
    long pendingSamples() const;  // of the tones not yet rendered
    int sampleRate() const { return m_rate; }

private:
    struct Segment {
        int frequency;
        long samples;      // the whole tone, its gap included
        long samplesLeft;
    };
    double envelope(const Segment& s) const;   // 0 to 1 for the segment's next sample

    const int m_rate;
    const Shape m_shape;
    mutable std::mutex m_mutex;
    std::deque<Segment> m_segments;
    double m_phase = 0;
};

} // namespace brick
