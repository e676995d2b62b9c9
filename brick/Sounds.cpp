// The six built-in sounds, from the core's table.
#include "brick/SoundOutput.h"

#include "brick/core/Core.h"

#include <array>

// The public header states the count as a number of its own; the loop below asks the core for just
// that many sounds.
static_assert(brick::kBuiltInSoundCount == brick::core::kBuiltInSoundCount);

namespace brick {

const std::vector<Tone>& builtInSound(int number)
{
    // Filled on the first call, which C++ makes safe between threads, and not changed afterwards,
    // so the returned references stay good until the program ends.
    static const std::array<std::vector<Tone>, kBuiltInSoundCount> sounds = [] {
        std::array<std::vector<Tone>, kBuiltInSoundCount> all;
        for (int i = 0; i < kBuiltInSoundCount; ++i) {
            core::Tone tones[core::kMaxSoundTones];
            const int n = core::builtInSound(i, tones);
            for (int t = 0; t < n; ++t)
                all[static_cast<std::size_t>(i)].push_back({tones[t].frequency, tones[t].duration});
        }
        return all;
    }();
    static const std::vector<Tone> none;
    return number >= 0 && number < kBuiltInSoundCount ? sounds[static_cast<std::size_t>(number)] : none;
}

} // namespace brick
