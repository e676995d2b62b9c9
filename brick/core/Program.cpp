// The compiled form: statements to bytecode laid out by the opcode table, the
// checks of a program's blocks, and the program pool with its kept blob.
#include "brick/core/Internal.h"

namespace brick {
namespace core {

namespace detail {
// Statements become bytecode one at a time and are read back the same way. A caller runs
// beginCompile, compileStatement for each statement and finishCompile, with the code going
// straight behind the pool's end. installProgram then puts a header before that code and closes
// the gap of any program it replaces. The pool is a packed row of headers and code, so finding a
// program means walking it from the front. For keeping, the pool is wrapped in a small header and
// a CRC, and a blob read back counts only once its programs have been compiled again.
const uint8_t kInstructionBytes[kOpcodeCount] BRICK_FLASH = {
#define BRICK_OPCODE_BYTES(name, bytes, what) 1 + bytes,
    BRICK_OPCODES(BRICK_OPCODE_BYTES)
#undef BRICK_OPCODE_BYTES
};
} // namespace detail

int opcodeSize(Opcode op)
{
    // The range check comes before the table read, so validPool can pass in whatever byte a stored
    // blob holds.
    const uint8_t i = static_cast<uint8_t>(op);
    return i < kOpcodeCount ? detail::instructionSize(op) : 0;
}

namespace detail {

namespace {

// The statement each opcode is compiled from, in the opcode table's order;
// IfElse is the jump past the else part.
const uint8_t kStatementOf[kOpcodeCount] BRICK_FLASH = {
    uint8_t(Op::MotorsOn),  uint8_t(Op::MotorsOff),   uint8_t(Op::MotorsForward), uint8_t(Op::MotorsBackward),
    uint8_t(Op::MotorsToggle), uint8_t(Op::MotorsPower), uint8_t(Op::SoundTone), uint8_t(Op::SoundSystem),
    uint8_t(Op::VariableSet), uint8_t(Op::SensorType), uint8_t(Op::SensorMode), uint8_t(Op::Command32),
    uint8_t(Op::WaitFor),   uint8_t(Op::LoopBegin),   uint8_t(Op::LoopEnd),      uint8_t(Op::WhileBegin),
    uint8_t(Op::WhileEnd),  uint8_t(Op::IfBegin),     uint8_t(Op::IfElse),       uint8_t(Op::IfEnd),
};

// Where an opener keeps the offset it jumps to.
uint8_t targetAt(Opcode op)
{
    // The offsets follow from the operand layout. A Loop has its opcode at 0, source at 1 and
    // count at 2 to 3, so its exit lies at 4. A condition takes bytes 1 to 7, so its target lies
    // at 8.
    switch (op) {
    case Opcode::Loop: return 4;
    case Opcode::While:
    case Opcode::If: return 8;
    default: return 1;  // EndLoop, EndWhile, Jump
    }
}

int failed(const Error& e) { return e.code != ErrorCode::None; }

uint8_t headerByte(const uint8_t* h, int i) { return h[i]; }

// CRC-16/CCITT-FALSE, one byte on.
uint16_t crcStep(uint16_t crc, uint8_t b)
{
    crc = static_cast<uint16_t>(crc ^ (b << 8));
    // Bits leave at the top: a set bit 15 is shifted out and the polynomial is folded in. Callers
    // start from 0xFFFF and carry the result from byte to byte.
    for (int i = 0; i < 8; ++i)
        crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

constexpr uint8_t kStoreMagic0 = 'D', kStoreMagic1 = 'B', kStoreVersion = 1;
constexpr int kStoreHeader = 8;  // magic (2), version, slot, pool length (32-bit)

} // namespace

Opcode opcodeOf(uint8_t dispId)
{
    // The index in the table is the opcode, which is why kStatementOf must keep the order of
    // BRICK_OPCODES.
    for (uint8_t i = 0; i < kOpcodeCount; ++i)
        if (BRICK_FLASH_BYTE(&kStatementOf[i]) == dispId)
            return static_cast<Opcode>(i);
    return Opcode::EndIf;  // not a statement; never recorded
}

uint8_t opOf(Opcode op) { return BRICK_FLASH_BYTE(&kStatementOf[static_cast<uint8_t>(op)]); }

// Operands land in n at the positions encodeInstruction takes them from, so a change to one switch
// needs the same change in the other. Jump targets are dropped; compiling the statements again
// works them out.
void decodeInstruction(const uint8_t* in, Statement& st)
{
    const Opcode op = static_cast<Opcode>(in[0]);
    st.op = opOf(op);
    st.motors = 0;
    // Callers pass uninitialised statements, so operands the opcode does not have must get a
    // defined value here.
    for (int16_t& v : st.n)
        v = 0;
    int16_t* n = st.n;
    switch (op) {
    case Opcode::On:
    case Opcode::Off:
    case Opcode::Forward:
    case Opcode::Backward:
    case Opcode::Toggle: st.motors = in[1]; break;
    case Opcode::Power: st.motors = in[1]; n[0] = in[2]; n[1] = read16(in + 3); break;
    case Opcode::Tone: n[0] = read16(in + 1); n[1] = read16(in + 3); break;
    case Opcode::Sound: n[0] = in[1]; break;
    case Opcode::Set: n[0] = in[1]; n[1] = in[2]; n[2] = read16(in + 3); break;
    case Opcode::SensType: n[0] = in[1]; n[1] = in[2]; break;
    case Opcode::SensMode: n[0] = in[1]; n[1] = in[2]; n[2] = in[3]; break;
    case Opcode::Aux: n[0] = in[1]; n[1] = read16(in + 2); break;
    case Opcode::Wait:
    case Opcode::Loop: n[0] = in[1]; n[1] = read16(in + 2); break;
    case Opcode::While:
    case Opcode::If:
        // Left source and value, relation, right source and value: the same bytes that holds()
        // evaluates.
        n[0] = in[1]; n[1] = read16(in + 2); n[2] = in[4]; n[3] = in[5]; n[4] = read16(in + 6);
        break;
    case Opcode::EndLoop:
    case Opcode::EndWhile:
    case Opcode::Jump:
    case Opcode::EndIf: break;
    }
}

// The statement's bytes, its target (if any) written as 0 until known.
void encodeInstruction(const Statement& st, Opcode op, uint8_t* out)
{
    const int16_t* n = st.n;
    // The clear covers the target bytes too, so a target may only be written after this call. For
    // EndIf just the opcode byte is touched.
    memset(out, 0, static_cast<size_t>(opcodeSize(op)));
    out[0] = static_cast<uint8_t>(op);
    switch (op) {
    case Opcode::On:
    case Opcode::Off:
    case Opcode::Forward:
    case Opcode::Backward:
    case Opcode::Toggle: out[1] = st.motors; break;
    case Opcode::Power: out[1] = st.motors; out[2] = static_cast<uint8_t>(n[0]); write16(out + 3, n[1]); break;
    case Opcode::Tone: write16(out + 1, n[0]); write16(out + 3, n[1]); break;
    case Opcode::Sound: out[1] = static_cast<uint8_t>(n[0]); break;
    case Opcode::Set: out[1] = static_cast<uint8_t>(n[0]); out[2] = static_cast<uint8_t>(n[1]); write16(out + 3, n[2]); break;
    case Opcode::SensType: out[1] = static_cast<uint8_t>(n[0]); out[2] = static_cast<uint8_t>(n[1]); break;
    case Opcode::SensMode:
        out[1] = static_cast<uint8_t>(n[0]); out[2] = static_cast<uint8_t>(n[1]); out[3] = static_cast<uint8_t>(n[2]);
        break;
    case Opcode::Aux: out[1] = static_cast<uint8_t>(n[0]); write16(out + 2, n[1]); break;
    case Opcode::Wait:
    case Opcode::Loop: out[1] = static_cast<uint8_t>(n[0]); write16(out + 2, n[1]); break;
    case Opcode::While:
    case Opcode::If:
        out[1] = static_cast<uint8_t>(n[0]); write16(out + 2, n[1]); out[4] = static_cast<uint8_t>(n[2]);
        out[5] = static_cast<uint8_t>(n[3]); write16(out + 6, n[4]);
        break;
    default: break;
    }
}

// The open blocks need no clearing, because an entry is written before depth grows to include it.
void beginCompile(Recording& r)
{
    r.rejected = false;
    r.overflow = false;
    r.error = download_error::None;
    r.depth = 0;
    r.steps = 0;
    r.bytes = 0;
}

void compileStatement(Recording& r, uint8_t* code, uint32_t capacity, const Statement& st)
{
    // Tested before counting, so steps stops at kMaxStatements however many statements follow.
    if (r.steps >= kMaxStatements) {
        r.overflow = true;  // keep memory bounded; TaskEnd reports it
        return;
    }
    ++r.steps;
    if (r.error != download_error::None || r.overflow)
        return;  // the first fault decides; later statements only count
    const Opcode op = opcodeOf(st.op);
    const uint16_t size = static_cast<uint16_t>(opcodeSize(op));
    // A program that fills the room exactly still fits: with 8 bytes used and 5 more to come, a
    // capacity of 13 passes and 12 does not. Without a buffer the capacity is ignored, but bytes
    // still advances so that offsets come out the same.
    if (code && r.bytes + size > capacity) {
        r.overflow = true;  // the pool is full
        return;
    }
    const uint16_t at = r.bytes;
    // Offset 0 is a real target, for a While that opens the program, so -1 has to mean none.
    int32_t target = -1;  // this instruction's own jump target, when known now
    switch (static_cast<Op>(st.op)) {
    case Op::LoopBegin:
    case Op::WhileBegin:
    case Op::IfBegin:
        // This limit also bounds the interpreter's loop counters, which runSlice pushes without a
        // check of its own.
        if (r.depth >= kMaxNesting) {
            r.error = download_error::TooDeep;
            return;
        }
        // The exit is unknown until the closer arrives, so the opener's offset is kept for
        // patching; -1 means no else part yet.
        r.open[r.depth++] = OpenBlock{st.op, at, -1};
        break;
    case Op::IfElse: {
        // Only the innermost open block counts: an else inside a loop that is still open within
        // the if is misplaced, and so is a second else.
        OpenBlock* top = r.depth ? &r.open[r.depth - 1] : nullptr;
        if (!top || top->opener != uint8_t(Op::IfBegin) || top->elseAt >= 0) {
            r.error = download_error::MisplacedElse;
            return;
        }
        top->elseAt = static_cast<int16_t>(at);
        break;
    }
    case Op::LoopEnd:
    case Op::WhileEnd:
    case Op::IfEnd: {
        if (r.depth == 0) {
            r.error = download_error::StrayCloser;
            return;
        }
        // Each closer accepts one kind of opener, so crossed blocks such as LoopBegin, IfBegin,
        // LoopEnd are refused.
        const Op want = static_cast<Op>(st.op) == Op::LoopEnd ? Op::LoopBegin
                        : static_cast<Op>(st.op) == Op::WhileEnd ? Op::WhileBegin : Op::IfBegin;
        const OpenBlock block = r.open[r.depth - 1];
        if (block.opener != uint8_t(want)) {
            r.error = download_error::WrongCloser;
            return;
        }
        --r.depth;
        const int32_t past = at + size;
        const Opcode opener = opcodeOf(block.opener);
        if (static_cast<Op>(st.op) == Op::IfEnd) {
            // false goes to the else part, or past the end; the else jump skips to the end
            const int32_t elseTarget = block.elseAt >= 0 ? block.elseAt + opcodeSize(Opcode::Jump) : past;
            if (code) {
                write16(code + block.at + targetAt(opener), elseTarget);
                if (block.elseAt >= 0)
                    write16(code + block.elseAt + targetAt(Opcode::Jump), past);
            }
        } else {
            if (code)
                write16(code + block.at + targetAt(opener), past);  // exit
            // With Loop at 0 (6 bytes), On at 6 (2) and EndLoop at 8 (3), the Loop's exit is 11
            // and EndLoop goes back to 6. Going back to 0 would push a second counter. EndWhile
            // does return to its opener, since the condition must be evaluated anew.
            target = static_cast<Op>(st.op) == Op::LoopEnd ? block.at + opcodeSize(Opcode::Loop) : block.at;  // body or condition
        }
        break;
    }
    default: break;
    }
    if (code) {
        encodeInstruction(st, op, code + at);
        // Has to follow encodeInstruction, which has just zeroed these bytes.
        if (target >= 0)
            write16(code + at + targetAt(op), target);
    }
    r.bytes = static_cast<uint16_t>(at + size);
}

int finishCompile(const Recording& r)
{
    if (r.error != download_error::None)
        return r.error;
    return r.depth ? download_error::Unclosed : download_error::None;
}

// Header bytes: 0 slot, 1 task, 2 to 3 steps, 4 to 5 code length, low byte first as write16 leaves
// them.
uint16_t programSteps(const uint8_t* h) { return static_cast<uint16_t>(h[2] | (h[3] << 8)); }
uint16_t programBytes(const uint8_t* h) { return static_cast<uint16_t>(h[4] | (h[5] << 8)); }

PoolSize findProgram(const State& s, int slot, int task)
{
    PoolSize at = 0;
    while (at < s.poolUsed) {
        const uint8_t* h = s.pool + at;
        if (headerByte(h, 0) == slot && headerByte(h, 1) == task)
            return at;
        // The next header starts right behind this program's code, so one wrong length would
        // mislead the walk for everything after it.
        at = static_cast<PoolSize>(at + kProgramHeaderBytes + programBytes(h));
    }
    return s.poolUsed;
}

PoolSize poolRoom(const State& s)
{
    const uint32_t used = static_cast<uint32_t>(s.poolUsed) + kProgramHeaderBytes;
    // The new program's header is taken off first; comparing before subtracting keeps the unsigned
    // result from wrapping when the pool is nearly full.
    return used >= kProgramPoolBytes ? 0 : static_cast<PoolSize>(kProgramPoolBytes - used);
}

void installProgram(State& s, int slot, int task, uint16_t steps, uint16_t bytes)
{
    uint8_t* h = s.pool + s.poolUsed;
    h[0] = static_cast<uint8_t>(slot);
    h[1] = static_cast<uint8_t>(task);
    write16(h + 2, steps);
    write16(h + 4, bytes);
    // Searched before poolUsed grows. Afterwards a program new to its slot and task would find
    // itself, be taken for the old one and be cut out again.
    const PoolSize old = findProgram(s, slot, task);
    const bool replaces = old < s.poolUsed;
    s.poolUsed = static_cast<PoolSize>(s.poolUsed + kProgramHeaderBytes + bytes);
    if (!replaces)
        return;
    // close the old program's gap; what runs from behind it moves down with it
    const PoolSize length = static_cast<PoolSize>(kProgramHeaderBytes + programBytes(s.pool + old));
    // Source and destination may overlap, hence memmove. If the old program is 20 bytes at 0,
    // poolUsed was 30 and the new one takes 15, then poolUsed is 45 here, 25 bytes move down and
    // 25 remain in use.
    memmove(s.pool + old, s.pool + old + length, s.poolUsed - old - length);
    s.poolUsed = static_cast<PoolSize>(s.poolUsed - length);
    for (Task& k : s.tasks)
        if (k.running && k.base > old)
            k.base = static_cast<PoolSize>(k.base - length);
}

} // namespace detail

using namespace detail;

ProgramInfo programInfo(const State& s, int slot, int task)
{
    ProgramInfo info{false, 0, 0};
    const PoolSize at = findProgram(s, slot, task);
    if (at < s.poolUsed) {
        info.present = true;
        info.steps = programSteps(s.pool + at);
        info.bytes = programBytes(s.pool + at);
    }
    return info;
}

// When there is no such program, count is left untouched.
bool programStatements(const State& s, int slot, int task, Statement* out, uint16_t capacity, uint16_t* count)
{
    const PoolSize at = findProgram(s, slot, task);
    if (at >= s.poolUsed)
        return false;
    const uint8_t* code = s.pool + at + kProgramHeaderBytes;
    const uint16_t bytes = programBytes(s.pool + at);
    uint16_t n = 0;
    for (uint16_t pc = 0; pc < bytes; pc = static_cast<uint16_t>(pc + opcodeSize(static_cast<Opcode>(code[pc])))) {
        // Counting goes on past the capacity, so count tells the full number; a capacity of 0 asks
        // for the number alone and never touches out.
        if (n < capacity)
            decodeInstruction(code + pc, out[n]);
        ++n;
    }
    *count = n;
    return true;
}

int checkProgram(const Statement* statements, uint16_t count)
{
    // finishCompile does not report an overflow, so too many statements must be refused up front.
    if (count > kMaxStatements)
        return download_error::TooLarge;
    Recording r;
    beginCompile(r);
    // Without a buffer only the nesting of the blocks is judged; neither operand values nor the
    // room in the pool are looked at.
    for (uint16_t i = 0; i < count; ++i)
        compileStatement(r, nullptr, 0, statements[i]);
    return finishCompile(r);
}

int addProgram(State& s, int slot, int task, const Statement* statements, uint16_t count)
{
    if (slot < 0 || slot >= kSlotCount || task < 0 || task >= kTaskCount)
        return download_error::NotRecording;
    // The header must fit before code is pointed behind it, or the pointer would leave the pool.
    if (count > kMaxStatements || static_cast<uint32_t>(s.poolUsed) + kProgramHeaderBytes > kProgramPoolBytes)
        return download_error::TooLarge;
    Recording r;
    beginCompile(r);
    uint8_t* code = s.pool + s.poolUsed + kProgramHeaderBytes;
    // A program about to be replaced still counts as used, so the old and the new one must fit
    // side by side for a moment.
    const PoolSize room = poolRoom(s);
    for (uint16_t i = 0; i < count; ++i)
        compileStatement(r, code, room, statements[i]);
    const int error = r.overflow ? download_error::TooLarge : finishCompile(r);
    // Until this call poolUsed is unchanged, so a refused program leaves the pool's contents as
    // they were; its bytes lie in unused room.
    if (error == download_error::None)
        installProgram(s, slot, task, r.steps, r.bytes);
    return error;
}

void clearPrograms(State& s, Ports& ports)
{
    // Tasks are stopped before the pool is emptied because they run straight from its bytes;
    // stopping them also brakes and releases the motors they own.
    for (int slot = 0; slot < kSlotCount; ++slot)
        stopSlot(s, ports, slot);
    s.recording.active = false;
    s.poolUsed = 0;
}

void selectSlot(State& s, int slot)
{
    // A slot out of range is ignored and the current one stays selected.
    if (slot >= 0 && slot < kSlotCount)
        s.slot = static_cast<uint8_t>(slot);
}

// The last 2 bytes are the CRC, so an empty pool still gives 10 bytes.
PoolSize storeSize(const State& s) { return static_cast<PoolSize>(kStoreHeader + s.poolUsed + 2); }

namespace {
uint8_t storeHeaderByte(const State& s, PoolSize i)
{
    switch (i) {
    case 0: return kStoreMagic0;
    case 1: return kStoreMagic1;
    case 2: return kStoreVersion;
    case 3: return s.slot;
    // Bytes 4 to 7 hold the length, low byte first: 300 is stored as 44, 1, 0, 0. Widening to 32
    // bits keeps the shift by 24 defined even for a narrower PoolSize.
    default: return static_cast<uint8_t>((static_cast<uint32_t>(s.poolUsed) >> (8 * (i - 4))) & 0xFF);
    }
}
} // namespace

uint8_t storeByte(const State& s, PoolSize index)
{
    if (index < kStoreHeader)
        return storeHeaderByte(s, index);
    if (index < kStoreHeader + s.poolUsed)
        return s.pool[index - kStoreHeader];
    uint16_t crc = 0xFFFF;
    // The blob is never built in memory, so the CRC is computed from the start for each of its two
    // bytes. The pool and the selected slot must not change while a blob is being read out, or the
    // CRC will not match the bytes already delivered.
    for (PoolSize i = 0; i < kStoreHeader + s.poolUsed; ++i)
        crc = crcStep(crc, i < kStoreHeader ? storeHeaderByte(s, i) : s.pool[i - kStoreHeader]);
    // High byte first, unlike the length in the header; restoreStoreFrom puts them together in
    // that order.
    return index == kStoreHeader + s.poolUsed ? static_cast<uint8_t>(crc >> 8) : static_cast<uint8_t>(crc & 0xFF);
}

namespace {

bool validMotors(const Statement& st)
{
    switch (opcodeOf(st.op)) {
    case Opcode::On:
    case Opcode::Off:
    case Opcode::Forward:
    case Opcode::Backward:
    case Opcode::Toggle:
    // At least one motor, and no bit beyond the last motor.
    case Opcode::Power: return st.motors != 0 && st.motors < (1u << kMotorCount);
    default: return true;
    }
}

// Every program in the pool's first `length` bytes well formed, named once,
// and compiling to exactly its own bytes (recompiled in place).
bool validPool(State& s, PoolSize length)
{
    PoolSize at = 0;
    while (at < length) {
        // Both this test and the one below subtract from length, so a large stored size cannot
        // wrap a sum past the limit. The header must be known to fit before its fields are read.
        if (length - at < kProgramHeaderBytes)
            return false;
        uint8_t* h = s.pool + at;
        const uint16_t steps = programSteps(h), bytes = programBytes(h);
        if (h[0] >= kSlotCount || h[1] >= kTaskCount || steps > kMaxStatements || length - at - kProgramHeaderBytes < bytes)
            return false;
        // findProgram stops at the first match, so a second program for the same slot and task
        // could never be reached.
        for (PoolSize other = 0; other < at; other = static_cast<PoolSize>(other + kProgramHeaderBytes + programBytes(s.pool + other)))
            if (s.pool[other] == h[0] && s.pool[other + 1] == h[1])
                return false;
        uint8_t* code = h + kProgramHeaderBytes;
        Recording r;
        beginCompile(r);
        for (uint16_t pc = 0; pc < bytes;) {
            const int size = opcodeSize(static_cast<Opcode>(code[pc]));
            // A size of 0 would keep pc from advancing. Once the compiler has met a fault it stops
            // adding bytes, so r.bytes falling behind pc reveals that fault at the next
            // instruction.
            if (size == 0 || pc + size > bytes || r.bytes != pc)
                return false;
            Statement st;
            // Decoded into a copy first, because compileStatement writes over these very bytes.
            decodeInstruction(code + pc, st);
            if (failed(checkValues(st)) || !validMotors(st))
                return false;
            // Stored jump targets are not compared but replaced by computed ones, so the
            // interpreter only follows targets that lead to an instruction's start or the
            // program's end. The capacity is this program's own length, which keeps writes out of
            // the next one.
            compileStatement(r, code, bytes, st);  // writes the same bytes, its targets as they must be
            pc = static_cast<uint16_t>(pc + size);
        }
        // A fault in the last instruction has no later pass of the loop to reveal it, so the
        // outcome is checked once more here.
        if (r.overflow || finishCompile(r) != download_error::None || r.steps != steps || r.bytes != bytes)
            return false;
        at = static_cast<PoolSize>(at + kProgramHeaderBytes + bytes);
    }
    return true;
}

} // namespace

bool restoreStoreFrom(State& s, Ports& ports, uint8_t (*read)(void* context, PoolSize index), void* context, PoolSize size)
{
    // Running tasks must end before their code is overwritten. As this comes first, a refused blob
    // leaves the brick with no programs and slot 0 selected.
    clearPrograms(s, ports);
    s.slot = 0;
    if (size < kStoreHeader + 2)
        return false;
    uint8_t header[kStoreHeader];
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < kStoreHeader; ++i) {
        header[i] = read(context, static_cast<PoolSize>(i));
        crc = crcStep(crc, header[i]);
    }
    // Each byte is widened before its shift, since the top one could otherwise run into the sign
    // bit of an int.
    const uint32_t length = header[4] | (uint32_t(header[5]) << 8) | (uint32_t(header[6]) << 16) | (uint32_t(header[7]) << 24);
    // The length is held to the pool before a byte is stored there, and the size must match
    // exactly, so surplus bytes at the end are refused too.
    if (header[0] != kStoreMagic0 || header[1] != kStoreMagic1 || header[2] != kStoreVersion || header[3] >= kSlotCount ||
        length > kProgramPoolBytes || static_cast<uint32_t>(size) != kStoreHeader + length + 2)
        return false;
    // Indexes are asked for once each and in rising order, so a source that can only be read
    // forwards will do.
    for (PoolSize i = 0; i < length; ++i) {
        s.pool[i] = read(context, static_cast<PoolSize>(kStoreHeader + i));
        crc = crcStep(crc, s.pool[i]);
    }
    const uint8_t hi = read(context, static_cast<PoolSize>(kStoreHeader + length));
    const uint8_t lo = read(context, static_cast<PoolSize>(kStoreHeader + length + 1));
    if (crc != static_cast<uint16_t>((hi << 8) | lo) || !validPool(s, static_cast<PoolSize>(length)))
        return false;
    // Set only after the CRC and the programs have passed; until then the copied bytes count as
    // unused room.
    s.poolUsed = static_cast<PoolSize>(length);
    s.slot = header[3];
    return true;
}

namespace {
uint8_t readBlob(void* context, PoolSize index) { return static_cast<const uint8_t*>(context)[index]; }
} // namespace

bool restoreStore(State& s, Ports& ports, const uint8_t* blob, PoolSize size)
{
    // The cast only fits the blob through the untyped context; readBlob turns it back to const and
    // just reads.
    return restoreStoreFrom(s, ports, readBlob, const_cast<uint8_t*>(blob), size);
}

} // namespace core
} // namespace brick
