#pragma once
// What the core's own files share: the operation table's rows, the layout of
// an instruction, and the brick's actions on its state. Not for callers.

#include "brick/core/Core.h"
#include "common/OperationTable.h"

#include <string.h>

namespace brick {
namespace core {
namespace detail {

enum class Op : uint8_t {
#define BRICK_CORE_OP_ENUM(name, id, args, result, where, closed) name = id,
    DRAVIK_OPERATIONS(BRICK_CORE_OP_ENUM)
#undef BRICK_CORE_OP_ENUM
};

enum Placement : uint8_t { Immediate, InProgram, ProgramOnly };

struct OpRow {
    uint8_t dispId;
    uint8_t argCount;
    uint8_t motorArgs;  // bit i: argument i is a motor list (else a 16-bit number)
    uint8_t number;     // 1: the result is a number (else a flag)
    uint8_t placement;
};
bool findOp(int32_t dispId, OpRow& out);
bool opAt(uint8_t index, OpRow& out);  // the row at index in the table's order; false past its end

// --- argument rules
Error noError();
Error checkArguments(const OpRow& row, const Arg* args, uint16_t count);
Error parseMotorList(const char* text, uint16_t length, uint8_t& mask);
Error checkPower(int32_t power);  // the one power rule: kMinPower to kMaxPower
Error checkValues(const Statement& st);  // the values of a decoded statement
Error decodeValues(const OpRow& row, const Arg* args, Statement& out);

// --- instructions
extern const uint8_t kInstructionBytes[kOpcodeCount];  // opcode byte and operands, by opcode (flash)
inline uint8_t instructionSize(Opcode op) { return BRICK_FLASH_BYTE(&kInstructionBytes[static_cast<uint8_t>(op)]); }  // a valid opcode's
Opcode opcodeOf(uint8_t dispId);  // a statement's opcode
uint8_t opOf(Opcode op);          // and back
// One instruction at `in` as the statement it was compiled from (targets left out), and back.
void decodeInstruction(const uint8_t* in, Statement& out);
void encodeInstruction(const Statement& st, Opcode op, uint8_t* out);
inline int16_t read16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
inline void write16(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The compiler, one statement at a time, writing to `code` (nullptr: check only)
// with room for `capacity` bytes. Its state lies in a Recording.
void beginCompile(Recording& r);
void compileStatement(Recording& r, uint8_t* code, uint32_t capacity, const Statement& st);
int finishCompile(const Recording& r);  // a download_error

// --- the pool
PoolSize findProgram(const State& s, int slot, int task);  // offset of its header, or s.poolUsed
uint16_t programSteps(const uint8_t* header);
uint16_t programBytes(const uint8_t* header);
// Takes the program compiled after the pool's end (header room left free) into slot/task.
void installProgram(State& s, int slot, int task, uint16_t steps, uint16_t bytes);
PoolSize poolRoom(const State& s);  // bytes of code a new program may take

// --- actions
void setMotor(State& s, Ports& p, int output, const MotorState& next, int owner);
void motorsOn(State& s, Ports& p, uint8_t mask, int owner);
void motorsOff(State& s, Ports& p, uint8_t mask);
void motorsDirection(State& s, Ports& p, uint8_t mask, int how);  // 1 forward, 0 backward, -1 reverse
void motorsPower(State& s, Ports& p, uint8_t mask, int power);
int16_t evaluate(State& s, Ports& p, int src, int value);
bool queueSound(State& s, Ports& p, int sound, uint16_t frequency, uint16_t duration);  // sound < 0: a tone
void clearSounds(State& s, Ports& p);
void advanceSounds(State& s, Ports& p);
void updateTone(State& s, Ports& p);
// The one executor of the instructions that act at once, for task `task` (-1: an
// immediate call, compiled to its one instruction first). An immediate call is
// refused by a rule (nothing changed then); a task's statement is held to it
// and reported as a running fault. False when refused, and why in `refusal`.
bool execute(State& s, Ports& p, const uint8_t* instruction, int task, Error* refusal);
void reportFault(State& s, int16_t number, int task, const Error& error);
void pushEvent(State& s, const Event& e);

bool startTask(State& s, Ports& p, int slot, int task);
void stopTask(State& s, Ports& p, int task, bool brake);
void stopSlot(State& s, Ports& p, int slot);
void emergencyStop(State& s, Ports& p);
void runSlice(State& s, Ports& p, int task);
uint16_t stepAt(const State& s, const Task& k);  // the statement index of k.pc

} // namespace detail
} // namespace core
} // namespace brick
