/*
 * Renders a queue of tones to samples, counting down the samples left in the front segment and
 * dropping it at zero. add(), clear() and render() share the queue under one lock, while phase and
 * envelope carry each tone's shape from one render() call to the next.
 */
#include "brick/ToneSynth.h"

#include "brick/Clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brick {

namespace {
// A quarter of full scale; gain and sine stay within 1, so a sample fits 16 bits.
constexpr double kAmplitude = 0.25 * 32767;
}

void ToneSynth::add(const std::vector<Tone>& tones)
{
    std::lock_guard lock(m_mutex);
    for (const Tone& t : tones)
        if (t.duration > 0) {
            // Multiplied before dividing, so only the end is rounded down: 10 units of 10 ms at
            // 22050 Hz give 2205 samples.
            const long samples = static_cast<long>(t.duration) * m_rate * kUnitMs / 1000;
            m_segments.push_back({t.frequency, samples, samples});
        }
}

void ToneSynth::clear()
{
    std::lock_guard lock(m_mutex);
    m_segments.clear();
}

long ToneSynth::pendingSamples() const
{
    std::lock_guard lock(m_mutex);
    long n = 0;
    for (const Segment& s : m_segments)
        n += s.samplesLeft;
    return n;
}

double ToneSynth::envelope(const Segment& s) const
{
    // For those 2205 samples the 20 ms gap is 441 (a quarter would be 551), leaving 1764 to sound
    // with ramps of 66.
    const long gap = std::min<long>(static_cast<long>(m_shape.gapMs) * m_rate / 1000, s.samples / 4);
    const long sounding = s.samples - gap;
    const long at = s.samples - s.samplesLeft;   // this sample's place in the tone
    if (at >= sounding)
        return 0;
    const long ramp = std::min<long>(static_cast<long>(m_shape.rampMs) * m_rate / 1000, sounding / 2);
    if (ramp <= 0)
        return 1;
    // Raised cosine over the ramp, sampled at the middle of each sample.
    const long fromEdge = std::min(at, sounding - 1 - at);
    if (fromEdge >= ramp)
        return 1;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (fromEdge + 0.5) / ramp);
}

void ToneSynth::render(std::int16_t* out, int count)
{
    std::lock_guard lock(m_mutex);
    constexpr double kTurn = 2 * std::numbers::pi;
    for (int i = 0; i < count; ++i) {
        while (!m_segments.empty() && m_segments.front().samplesLeft <= 0)
            m_segments.pop_front();
        if (m_segments.empty()) {
            out[i] = 0;
            m_phase = 0;
            continue;
        }
        Segment& s = m_segments.front();
        if (s.samplesLeft == s.samples)
            m_phase = 0;   // each tone starts at a zero crossing
        // Taken before the count goes down, as envelope() works out the place in the tone from
        // samplesLeft.
        const double gain = envelope(s);
        --s.samplesLeft;
        if (s.frequency <= 0) {
            out[i] = 0;
            continue;
        }
        m_phase += kTurn * s.frequency / m_rate;
        if (m_phase >= kTurn)
            m_phase -= kTurn;
        out[i] = static_cast<std::int16_t>(std::lround(kAmplitude * gain * std::sin(m_phase)));
    }
}

} // namespace brick
