#pragma once
// The interpreter's instruction set (brick/core/Opcodes.h) under the brick's
// names, with the opcodes' names for traces.

#include "brick/core/Opcodes.h"

namespace brick {

using core::Opcode;
using core::opcodeSize;  // opcode byte plus operands
const char* opcodeName(Opcode op);

} // namespace brick
