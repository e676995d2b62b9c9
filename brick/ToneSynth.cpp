#include "brick/ToneSynth.h"

#include "brick/Clock.h"

#include <cmath>
#include <numbers>

namespace brick {

namespace {
constexpr double kAmplitude = 0.25 * 32767;
}

void ToneSynth::add(const std::vector<Tone>& tones)
{
    std::lock_guard lock(m_mutex);
    for (const Tone& t : tones)
        if (t.duration > 0)
            m_segments.push_back({t.frequency, static_cast<long>(t.duration) * m_rate * kUnitMs / 1000});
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
        --s.samplesLeft;
        if (s.frequency <= 0) {
            out[i] = 0;
            continue;
        }
        m_phase += kTurn * s.frequency / m_rate;
        if (m_phase >= kTurn)
            m_phase -= kTurn;
        out[i] = static_cast<std::int16_t>(kAmplitude * std::sin(m_phase));
    }
}

} // namespace brick
