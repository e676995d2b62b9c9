#pragma once
// The brick itself, portable to a microcontroller: the recorder and compiler of
// statements, the interpreter, the immediate operations with their argument
// checks, timers, variables, the random source, the sound queue, the battery
// model, the sensor formulas and the pending events. No heap, no standard
// library: everything lives in one State, and the world around the brick is
// reached through Ports. Not thread-safe: its owner serialises every use.
//
// The same core is the desktop's virtual brick (brick/VirtualBrick wraps it)
// and the firmware's brick. Time: step() moves the brick one unit (10 ms) on.

#include "brick/core/Config.h"
#include "brick/core/Errors.h"
#include "brick/core/Opcodes.h"
#include "common/EventTable.h"
#include "common/OperationTable.h"

namespace brick {
namespace core {

// --- codes of the arguments

namespace source {
constexpr int Variable = 0, Literal = 2, Random = 4, Light = 9, Contact = 13;
}
namespace relation {
constexpr int Greater = 0, Less = 1, Equal = 2, NotEqual = 3;
}
namespace sensor_type {
constexpr int None = 0, Contact = 1, Light = 3;
}
namespace sensor_mode {
constexpr int Raw = 0, Boolean = 1, Percent = 4;
}

// Why TaskEnd refused a program (0: accepted).
namespace download_error {
constexpr int None = 0;
constexpr int NotRecording = 1;   // TaskEnd with no TaskBegin before it
constexpr int Unclosed = 2;       // a block is still open at TaskEnd
constexpr int StrayCloser = 3;    // a closer with no block open
constexpr int WrongCloser = 4;    // a closer of another kind than the innermost block
constexpr int MisplacedElse = 5;  // IfElse outside an if-block, or a second one
constexpr int Rejected = 6;       // a statement was refused while recording
constexpr int TooLarge = 7;       // more than kMaxStatements statements, or no room left in the program pool
constexpr int TooDeep = 8;        // more than kMaxNesting blocks open at once
}

// Events, as the control's event dispatch IDs.
namespace event {
#define BRICK_CORE_EVENT_ID(name, id) constexpr uint8_t name = id;
DRAVIK_EVENTS(BRICK_CORE_EVENT_ID)
#undef BRICK_CORE_EVENT_ID
}

// Running faults (AsyncronBrickError numbers).
namespace running_fault {
constexpr int16_t Power = 1;      // a power outside 0 to 7, held to the range
constexpr int16_t SoundFull = 2;  // a program's sound found the queue full
}

// --- values crossing the core's edge

// One argument of a call, as the link's value tags: 0 empty, 1 flag, 2 int16, 3 int32, 4 text.
namespace arg_kind {
constexpr uint8_t Empty = 0, Flag = 1, Int16 = 2, Int32 = 3, Text = 4;
}
struct Arg {
    uint8_t kind;
    int32_t number;    // flags and numbers
    const char* text;  // UTF-8, already checked as strict UTF-8 by the caller; not owned
    uint16_t length;   // bytes
};

struct Outcome {
    enum Kind : uint8_t { Flag, Number, Fault };
    Kind kind;
    int16_t value;    // Flag: 0 or 1; Number: the number
    uint32_t status;  // Fault: one of core::status
    Error error;      // Fault: why (code None: no description)
};

struct MotorState {
    bool on;
    bool forward;
    bool brake;     // off with brake (the only way this brick switches off)
    uint8_t power;  // 0 to 7
    bool byTask;    // a running task switched it on (else an immediate command did)
};

struct Tone {
    uint16_t frequency;  // Hz; 0 is a rest
    uint16_t duration;   // time units
};
constexpr int kBuiltInSoundCount = 6;  // 0 to 5; 5 is the confirmation sound
constexpr int kMaxSoundTones = 4;      // tones of the longest built-in sound
// The tones of a built-in sound into `out` (room for kMaxSoundTones); their count, 0 for no such sound.
uint8_t builtInSound(int number, Tone* out);

// A draw of source 4 from a splitmix64 state: 0 to bound, both included; 0 for a bound below 1.
int32_t drawRandom(uint64_t& state, int32_t bound);

// One statement as recorded: the operation (dispatch ID) and its checked arguments.
struct Statement {
    uint8_t op;
    uint8_t motors;  // bit n: motor output n
    int16_t n[5];    // the numeric arguments in order
};

struct Event {
    uint8_t id;         // event::...
    int32_t values[2];  // DownloadSize: bytes; DownloadDone: TaskEnd number, task; AsyncronBrickError: fault number
    uint8_t task;       // AsyncronBrickError: where (format with formatRunningFault)
    uint16_t step;
    Error error;        //   and what
};

// The world around the brick. Called from inside the core's functions; must not call back into it.
class Ports {
public:
    virtual int light(uint8_t input) = 0;    // 0 (dark) to 100 (bright); held to that range
    virtual bool contact(uint8_t input) = 0; // pressed
    virtual void motorChanged(uint8_t output, const MotorState& state) = 0;
    virtual void sensorChanged(uint8_t /*input*/, uint8_t /*type*/, uint8_t /*mode*/) {}
    virtual void advance(uint32_t /*time*/) {}  // once per unit, before the tasks due at `time` run
    // A queued sound item starts (a tone, or the tones of a built-in sound, to be
    // played one after the other for their durations); soundStop cuts it.
    virtual void soundStart(const Tone* tones, uint8_t count) = 0;
    virtual void soundStop() = 0;
    virtual void toneChanged(uint16_t /*frequency*/) {}  // the frequency sounding now changed (0: silence)
    virtual int batteryLevel() { return -1; }            // 0 to 5 when measured; -1: the core's model
    // Each statement as it runs, only while State::traced is set.
    virtual void trace(uint8_t /*slot*/, uint8_t /*task*/, uint16_t /*step*/, Opcode /*op*/) {}

protected:
    ~Ports() = default;
};

// --- the state, all of it

struct Motor {
    MotorState state;
    int8_t owner;  // the task that switched it on, or -1
};
struct Sensor {
    uint8_t type, mode, slope;
};
struct Loop {
    int16_t left;  // repeats left; 0: forever
};
struct Task {
    bool running;
    bool sleeping;      // in the wait at pc
    bool stepKnown;     // `step` follows pc; lost at a jump, found again by walking the code (without a step index)
    uint8_t slot;
    uint8_t depth;      // loops open
    PoolSize base;      // the program's code in the pool
    uint16_t bytes;     // its length
    uint16_t pc;        // byte offset of the instruction to execute next
    uint16_t step;      // its statement index, while stepKnown
    uint32_t wakeAt;
    Loop loops[kMaxNesting];
#ifdef BRICK_CORE_STEP_INDEX
    uint16_t stepOf[kMaxStatements * kMaxInstructionBytes + 1];  // by byte offset, filled at the start
#endif
};
struct OpenBlock {
    uint8_t opener;     // dispatch ID of LoopBegin, WhileBegin, IfBegin
    uint16_t at;        // byte offset of the opener
    int16_t elseAt;     // byte offset of IfElse, -1 for none
};
struct Recording {
    bool active;
    bool rejected;      // a statement was refused
    bool overflow;      // more than kMaxStatements, or the pool is full
    uint8_t slot, task;
    uint8_t error;      // the first structural fault (download_error), 0 for none
    uint8_t depth;
    uint16_t steps;     // statements kept
    uint16_t bytes;     // their code, at the pool's end (after its header)
    OpenBlock open[kMaxNesting];
};
struct SoundItem {
    uint8_t sound;       // built-in sound number, or 0xFF for a tone
    uint16_t frequency;  // a tone's
    uint16_t duration;   // the whole item's, in units
};
struct State {
    uint32_t time;
    uint64_t random;    // splitmix64
    int32_t charge;
    Motor motors[kMotorCount];
    Sensor sensors[kSensorCount];
    int16_t variables[kVariableCount];
    int16_t aux[kAuxCount];
    uint8_t slot;
    bool traced;        // call Ports::trace for every statement
    Task tasks[kTaskCount];
    Recording recording;
    SoundItem sounds[kSoundQueueBound];
    uint16_t soundHead, soundCount;
    uint32_t soundStarted;
    uint16_t soundingFrequency;
    Event events[kEventQueueSize];
    uint16_t eventHead, eventCount;
    PoolSize poolUsed;  // programs, each a header (slot, task, steps, bytes) then its code
    uint8_t pool[kProgramPoolBytes];
};

// --- the brick's operations

void init(State& s, uint32_t seed);  // a fresh brick: empty store, slot 0, full battery

// One call of the control's operation `dispId` with its arguments: the answer,
// or why it was refused (then nothing changed, except that a refused statement
// marks an open recording faulty).
Outcome call(State& s, Ports& ports, int32_t dispId, const Arg* args, uint16_t count);

// The same call with its row already found, as the row's index in the operation
// table (common/OperationTable.h: the desktop's table is made from the same list in
// the same order). A caller that resolved the row where the call came in hands it
// on, and the core looks nothing up; the firmware's frames carry the ID and use call().
constexpr uint8_t kOperationCount = 0
#define BRICK_CORE_OP_COUNT(name, id, args, result, where, closed) + 1
    DRAVIK_OPERATIONS(BRICK_CORE_OP_COUNT)
#undef BRICK_CORE_OP_COUNT
    ;
Outcome callRow(State& s, Ports& ports, uint8_t row, const Arg* args, uint16_t count);

void step(State& s, Ports& ports);                   // one time unit
void brakeImmediateMotors(State& s, Ports& ports);   // the link fell silent
void sessionEnded(State& s);                         // abandons an open recording
bool popEvent(State& s, Event& out);                 // the oldest pending event; false: none

// "Aufgabe t, Schritt s: " and the error's text, as formatError.
size_t formatRunningFault(const Event& event, char* out, size_t capacity);

// --- reading the state (the STATE reply, the snapshot)

int sensorRaw(State& s, Ports& ports, int input);    // 0 to 1023, low for bright light and a closed switch
int sensorValue(State& s, Ports& ports, int input);  // raw scaled by the input's mode
int batteryLevel(State& s, Ports& ports);            // 0 to 5
int soundCount(const State& s);                      // items queued, the playing one included
uint16_t soundingFrequency(const State& s);          // Hz sounding now, 0: none or a rest

struct ProgramInfo {
    bool present;
    uint16_t steps;  // statements
    uint16_t bytes;  // size of the compiled form, as DownloadSize reports it
};
ProgramInfo programInfo(const State& s, int slot, int task);
// Task t runs: its slot and the index of the statement it executes next (a waiting task: its WaitFor).
bool runningTask(const State& s, int task, uint8_t* slot, uint16_t* step);
bool recordingInfo(const State& s, uint8_t* slot, uint8_t* task, uint16_t* steps);

// --- the program store

// A program's statements as recorded, from its compiled form; false when the slot holds no such task.
bool programStatements(const State& s, int slot, int task, Statement* out, uint16_t capacity, uint16_t* count);

// The statement checks of a call on its own: the arguments (count and kind
// included) of statement operation `dispId` into `out`; code None when they fit.
Error decodeStatement(uint8_t dispId, const Arg* args, uint16_t count, Statement& out);
// Whether statements form a program (a download_error: 0 when TaskEnd would accept them).
int checkProgram(const Statement* statements, uint16_t count);
// Empties the store: stops every task (braking its motors), abandons a recording.
void clearPrograms(State& s, Ports& ports);
// Compiles statements into slot/task (replacing what was there); a download_error, nothing stored unless 0.
int addProgram(State& s, int slot, int task, const Statement* statements, uint16_t count);
void selectSlot(State& s, int slot);  // 0 to kSlotCount - 1; others are ignored

// The store as a blob to keep (EEPROM, a file): a version, the selected slot,
// the pool, a checksum. Read byte by byte so no copy is needed.
PoolSize storeSize(const State& s);
uint8_t storeByte(const State& s, PoolSize index);
// Puts a kept blob back: stops what runs, abandons a recording, and takes the
// blob only when it is whole and every program in it is valid; else the store
// is left empty and false comes back.
bool restoreStore(State& s, Ports& ports, const uint8_t* blob, PoolSize size);
bool restoreStoreFrom(State& s, Ports& ports, uint8_t (*read)(void* context, PoolSize index), void* context, PoolSize size);

} // namespace core
} // namespace brick
