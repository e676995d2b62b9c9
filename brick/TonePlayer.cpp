/*
 * Opens the sink when tones arrive, moves samples from the synth into it and closes it after
 * lasting silence. start() has to succeed before feed() does anything, and feed() then has to be
 * called regularly, since it alone notices the silence.
 */
#include "brick/TonePlayer.h"

#include "brick/ToneSynth.h"

#include <QtGlobal>

#include <vector>

namespace brick {

TonePlayer::TonePlayer(ToneSynth& synth, AudioSink& sink, const Clock& clock)
    : m_synth(synth), m_sink(sink), m_clock(clock)
{
}

TonePlayer::~TonePlayer()
{
    if (m_open)
        m_sink.close();
}

const char* TonePlayer::noDeviceMessage() { return "Ton: kein Ausgabegerät, die Töne des Bausteins bleiben stumm."; }

bool TonePlayer::start()
{
    m_silentSinceMs = -1;
    if (m_open)
        return true;
    m_open = m_sink.open(m_synth.sampleRate());
    m_deviceMissing = !m_open;
    if (!m_open) {
        // Otherwise the tones would wait in the synth and sound late, once a device turned up.
        m_synth.clear();
        if (!m_told) {
            qInfo("%s", noDeviceMessage());
            m_told = true;
        }
    }
    return m_open;
}

void TonePlayer::feed()
{
    if (!m_open)
        return;
    const int n = m_sink.freeSamples();
    if (n > 0) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(n));
        m_synth.render(samples.data(), n);
        m_sink.write(samples.data(), n);
    }
    if (m_synth.pendingSamples() > 0) {
        m_silentSinceMs = -1;
        return;
    }
    const std::int64_t now = m_clock.nowMs();
    // The first silent feed only notes the time: silent from 5000 ms, the sink closes at the first
    // feed from 6000 ms on.
    if (m_silentSinceMs < 0)
        m_silentSinceMs = now;
    else if (now - m_silentSinceMs >= kCloseAfterMs) {
        m_sink.close();
        m_open = false;
        m_silentSinceMs = -1;
    }
}

} // namespace brick
