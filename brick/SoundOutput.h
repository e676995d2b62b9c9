#pragma once
// Where the brick's tones go. The brick keeps the queue and its timing; an
// output is handed one item (a tone, or the tones of a built-in sound) when the
// item starts and is expected to play it without blocking.

#include <vector>

namespace brick {

struct Tone {
    int frequency;  // Hz; 0 is a rest
    int duration;   // brick time units
    bool operator==(const Tone&) const = default;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const std::vector<Tone>& tones) = 0;  // called with the brick's lock held: never block
    virtual void stop() = 0;                                 // cut what is playing
    // True when the tones sound nowhere, for want of an output device (found when tones came).
    virtual bool deviceMissing() const { return false; }
};

class SilentOutput final : public SoundOutput {
public:
    void play(const std::vector<Tone>&) override {}
    void stop() override {}
};

constexpr int kBuiltInSoundCount = 6;  // 0 to 5; 5 is the confirmation sound
const std::vector<Tone>& builtInSound(int number);

} // namespace brick
