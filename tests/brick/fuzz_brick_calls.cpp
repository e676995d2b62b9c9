// libFuzzer: any byte string, read as a stream of calls and time steps, must
// leave the brick answering and within its bounds.

#include "brick/VirtualBrick.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* d, std::size_t n) : m_d(d), m_n(n) {}
    bool more() const { return m_i < m_n; }
    // Past the end it yields 0, so a call cut off in the middle is completed with zeros instead of
    // reading beyond the input.
    std::uint8_t u8() { return m_i < m_n ? m_d[m_i++] : 0; }
    std::int16_t i16() { return static_cast<std::int16_t>(u8() | (u8() << 8)); }

private:
    const std::uint8_t* m_d;
    std::size_t m_n;
    std::size_t m_i = 0;
};

// The first byte picks the type, so operations also meet kinds they do not take. Int32 values
// reach 32767 * 3 = 98301, beyond 16 bits; texts have up to four characters from '0' to '3', where
// 3 names no motor output.
dravik::Value value(Bytes& in)
{
    switch (in.u8() % 5) {
    case 0: return {};
    case 1: return dravik::Value::flag(in.u8() & 1);
    case 2: return dravik::Value::int32(in.i16() * 3);
    case 3: {
        QString text;
        for (int n = in.u8() % 5; n > 0; --n)
            text += QChar('0' + in.u8() % 4);
        return dravik::Value::text(text);
    }
    default: return dravik::Value::int16(in.i16());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    brick::ScriptedEnvironment env;
    brick::SilentOutput sound;
    const brick::SteppedClock clock;
    brick::VirtualBrick b({.environment = &env, .sound = &sound, .seed = 1, .clock = &clock});
    Bytes in(data, size);
    // Each turn takes at least the head byte, so the loop ends with the input.
    while (in.more()) {
        const std::uint8_t head = in.u8();
        if (head >= 250) {
            b.advance(in.u8());
            continue;
        }
        const auto ops = dravik::operations();
        const auto& info = ops[head % ops.size()];
        std::vector<dravik::Value> args;
        // Heads 200 to 249 draw 0 to 6 arguments whatever the row asks for; lower heads use the
        // row's own count, which gets them past the count check.
        const int count = head >= 200 ? in.u8() % 7 : info.argCount();
        for (int i = 0; i < count; ++i)
            args.push_back(value(in));
        const auto r = b.call(info.dispId, dravik::CallKind::Method, args);
        // A call may be refused, but not without a text that says why.
        if (!r.ok() && r.description.isEmpty())
            std::abort();
        const auto s = b.snapshot();
        if (s.sounds > brick::kSoundQueueBound)
            std::abort();
        for (const auto& m : s.motors)
            if (m.power < 0 || m.power > 7)
                std::abort();
    }
    (void)b.stateJson();
    return 0;
}
