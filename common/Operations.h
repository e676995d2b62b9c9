#pragma once
// The brick control's operation table: one row per operation, the single source
// for the control, the brick and the link. Columns: name, dispatch ID, argument
// kinds (M: motor list as text, N: 16-bit number), result kind, and where the
// operation may appear (I: immediate only, S: also as a program statement).

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#define DRAVIK_OPERATIONS(X)                          \
    X(TaskEnd,        6,  "",      Number, I)          \
    X(TaskStart,      14, "N",     Flag,   I)          \
    X(TaskStop,       15, "N",     Flag,   I)          \
    X(MotorsOn,       17, "M",     Flag,   S)          \
    X(MotorsOff,      18, "M",     Flag,   S)          \
    X(MotorsForward,  19, "M",     Flag,   S)          \
    X(MotorsBackward, 20, "M",     Flag,   S)          \
    X(MotorsPower,    21, "MNN",   Flag,   S)          \
    X(OpenLink,       22, "",      Flag,   I)          \
    X(SoundTone,      23, "NN",    Flag,   S)          \
    X(SoundSystem,    24, "N",     Flag,   S)          \
    X(VariableSet,    25, "NNN",   Flag,   S)          \
    X(Command32,      32, "NN",    Flag,   S)          \
    X(BatteryLevel,   36, "",      Number, I)          \
    X(Probe37,        37, "",      Flag,   I)          \
    X(EmergencyStop,  38, "",      Flag,   I)          \
    X(TaskBegin,      39, "N",     Flag,   I)          \
    X(SensorType,     42, "NN",    Flag,   S)          \
    X(SensorMode,     43, "NNN",   Flag,   S)          \
    X(MotorsToggle,   45, "M",     Flag,   S)          \
    X(SelectSlot,     48, "N",     Flag,   I)          \
    X(IfElse,         51, "",      Flag,   S)          \
    X(IfEnd,          52, "",      Flag,   S)          \
    X(LoopEnd,        53, "",      Flag,   S)          \
    X(WhileEnd,       54, "",      Flag,   S)          \
    X(IfBegin,        55, "NNNNN", Flag,   S)          \
    X(WhileBegin,     56, "NNNNN", Flag,   S)          \
    X(WaitFor,        59, "NN",    Flag,   S)          \
    X(LoopBegin,      60, "NN",    Flag,   S)          \
    X(Probe77,        77, "",      Flag,   I)          \
    X(Probe79,        79, "",      Flag,   I)          \
    X(CloseLink,      85, "",      Flag,   I)

namespace dravik {

enum class Op : std::uint8_t {
#define DRAVIK_OP_ENUM(name, id, args, result, where) name = id,
    DRAVIK_OPERATIONS(DRAVIK_OP_ENUM)
#undef DRAVIK_OP_ENUM
};

enum class ResultKind : std::uint8_t { Flag, Number };

// Kind of a dispatch call: a method, or a method-or-property-get for operations without
// arguments; property get and put for the control's link-setting properties.
enum class CallKind : std::uint8_t { Method = 1, PropertyGet = 2, MethodOrGet = 3, PropertyPut = 4 };

struct OperationInfo {
    Op op;
    std::uint8_t dispId;
    const char* name;
    const char* args;        // one letter per argument: M motor list, N number
    ResultKind result;
    bool statement;          // may be recorded into a program
    int argCount() const;
};

std::span<const OperationInfo> operations();
const OperationInfo* findOperation(int dispId);
const OperationInfo* findOperation(const QString& name);

} // namespace dravik
