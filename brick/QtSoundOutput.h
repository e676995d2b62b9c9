#pragma once
// Tones through Qt Multimedia: one long-lived push-mode audio sink on a thread
// of its own, fed from a timer with synthesised samples. Tones are timed by
// their sample count, never by the sink's state. play() and stop() only touch
// a locked list, so they never block the brick.

#include "brick/SoundOutput.h"

#include <memory>

namespace brick {

class QtSoundOutput final : public SoundOutput {
public:
    // nullptr where there is no application object or no audio output (CI): the caller stays silent.
    static std::unique_ptr<SoundOutput> createIfDevice();
    ~QtSoundOutput() override;

    void play(const std::vector<Tone>& tones) override;
    void stop() override;

    struct Shared;

private:
    QtSoundOutput();
    std::shared_ptr<Shared> m_shared;
    struct Player;
    std::unique_ptr<Player> m_player;
};

} // namespace brick
