#pragma once
// The interpreter's instruction set: one row per opcode, with the bytes its
// operands take in the compiled form (little-endian 16-bit numbers). The enum,
// the names in traces, the bytecode's layout and the size of a download all
// come from this table.

#include "brick/core/Config.h"

#define BRICK_OPCODES(X)                                                       \
    X(On,       1, "motor mask: switch on")                                    \
    X(Off,      1, "motor mask: switch off with brake")                        \
    X(Forward,  1, "motor mask: direction forward")                            \
    X(Backward, 1, "motor mask: direction backward")                           \
    X(Toggle,   1, "motor mask: reverse the direction")                        \
    X(Power,    4, "motor mask, source, value: set the power")                 \
    X(Tone,     4, "frequency, duration: queue a tone")                        \
    X(Sound,    1, "number: queue a built-in sound")                           \
    X(Set,      4, "variable, source, value: assign a variable")               \
    X(SensType, 2, "sensor, type")                                             \
    X(SensMode, 3, "sensor, mode, slope")                                      \
    X(Aux,      3, "register, value: Command32")                               \
    X(Wait,     3, "source, value: sleep that many time units")                \
    X(Loop,     5, "source, count, exit: push a repeat counter (0: forever)")  \
    X(EndLoop,  2, "body: count down, jump back while repeats are left")       \
    X(While,    9, "condition, exit: leave the block when false")             \
    X(EndWhile, 2, "head: jump back to the condition")                         \
    X(If,       9, "condition, else: jump there when false")                   \
    X(Jump,     2, "target: past the else part")                               \
    X(EndIf,    0, "nothing: the end of an if-block")

namespace brick {
namespace core {

enum class Opcode : uint8_t {
#define BRICK_OPCODE_ENUM(name, bytes, what) name,
    BRICK_OPCODES(BRICK_OPCODE_ENUM)
#undef BRICK_OPCODE_ENUM
};

constexpr int kOpcodeCount = 0
#define BRICK_OPCODE_COUNT(name, bytes, what) + 1
    BRICK_OPCODES(BRICK_OPCODE_COUNT)
#undef BRICK_OPCODE_COUNT
    ;

int opcodeSize(Opcode op);  // opcode byte plus operands; 0 for a byte that is no opcode

} // namespace core
} // namespace brick
