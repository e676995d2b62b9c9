#pragma once
// Tones through Qt Multimedia: a push-mode audio sink on a thread of its own,
// opened when tones come and closed after a second of silence (TonePlayer), fed
// from a timer with synthesised samples. Tones are timed by their sample count,
// never by the sink's state. play() and stop() only touch a locked list and post
// to the audio thread, so they never block the brick.

#include "brick/SoundOutput.h"

#include <memory>

namespace brick {

class QtSoundOutput final : public SoundOutput {
public:
    // nullptr where there is no application object to run the audio thread's events.
    static std::unique_ptr<SoundOutput> create();
    ~QtSoundOutput() override;

    void play(const std::vector<Tone>& tones) override;
    void stop() override;
    bool deviceMissing() const override;

    struct Shared;

private:
    QtSoundOutput();
    std::shared_ptr<Shared> m_shared;
    struct Player;
    std::unique_ptr<Player> m_player;
};

} // namespace brick
