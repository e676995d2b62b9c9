// The six built-in sounds, each a short tone sequence.
#include "brick/SoundOutput.h"

#include <array>

namespace brick {

const std::vector<Tone>& builtInSound(int number)
{
    static const std::array<std::vector<Tone>, kBuiltInSoundCount> sounds{{
        {{1000, 3}},                                    // 0 click
        {{880, 10}},                                    // 1 beep
        {{1047, 6}, {784, 6}, {659, 6}, {523, 6}},      // 2 falling
        {{523, 6}, {659, 6}, {784, 6}, {1047, 6}},      // 3 rising
        {{196, 30}},                                    // 4 low buzz (error)
        {{784, 8}, {0, 2}, {1047, 12}},                 // 5 confirmation
    }};
    static const std::vector<Tone> none;
    return number >= 0 && number < kBuiltInSoundCount ? sounds[static_cast<std::size_t>(number)] : none;
}

} // namespace brick
