#pragma once
// The interpreter's instruction set (brick/core/Opcodes.h) under the brick's
// names, with the opcodes' names for traces.

#include "brick/core/Opcodes.h"

namespace brick {

using core::Opcode;
using core::opcodeSize;  // opcode byte plus operands

inline const char* opcodeName(Opcode op)
{
    static constexpr const char* kNames[] = {
#define BRICK_OPCODE_NAME(name, bytes, what) #name,
        BRICK_OPCODES(BRICK_OPCODE_NAME)
#undef BRICK_OPCODE_NAME
    };
    const auto i = static_cast<unsigned>(op);
    return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : "";
}

} // namespace brick
