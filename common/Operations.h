#pragma once
// The brick control's operation table: one row per operation, the single source
// for the control, the brick and the link. Columns: name, dispatch ID, argument
// kinds (M: motor list as text, N: 16-bit number), result kind, where the
// operation may appear (I: immediate only, S: also as a program statement,
// P: only as a program statement), and what it does while the link is closed
// (every kind of link reads that column, so every brick answers alike):
//   Open        makes the link; reports false when no brick can be reached
//   OpenAndAct  makes the link and acts; raises why when no brick can be reached
//   Probe       reports its part of the link (false, or what the last attempt got to)
//   Quiet       reports false without an error: a key release before the check stays harmless
//   Release     nothing to close: reports false without an error, so a window can always close
//   Raise       raises why the link is not open

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#define DRAVIK_OPERATIONS(X)                          \
    X(TaskEnd,        6,  "",      Number, I, Raise) \
    X(TaskStart,      14, "N",     Flag,   I, Raise) \
    X(TaskStop,       15, "N",     Flag,   I, Raise) \
    X(MotorsOn,       17, "M",     Flag,   S, Quiet) \
    X(MotorsOff,      18, "M",     Flag,   S, Quiet) \
    X(MotorsForward,  19, "M",     Flag,   S, Quiet) \
    X(MotorsBackward, 20, "M",     Flag,   S, Quiet) \
    X(MotorsPower,    21, "MNN",   Flag,   S, Quiet) \
    X(OpenLink,       22, "",      Flag,   I, Open) \
    X(SoundTone,      23, "NN",    Flag,   S, Quiet) \
    X(SoundSystem,    24, "N",     Flag,   S, Quiet) \
    X(VariableSet,    25, "NNN",   Flag,   S, Raise) \
    X(Command32,      32, "NN",    Flag,   S, Raise) \
    X(BatteryLevel,   36, "",      Number, I, Raise) \
    X(Probe37,        37, "",      Flag,   I, Probe) \
    X(EmergencyStop,  38, "",      Flag,   I, OpenAndAct) \
    X(TaskBegin,      39, "N",     Flag,   I, Raise) \
    X(SensorType,     42, "NN",    Flag,   S, Raise) \
    X(SensorMode,     43, "NNN",   Flag,   S, Raise) \
    X(MotorsToggle,   45, "M",     Flag,   S, Quiet) \
    X(SelectSlot,     48, "N",     Flag,   I, Raise) \
    X(IfElse,         51, "",      Flag,   P, Raise) \
    X(IfEnd,          52, "",      Flag,   P, Raise) \
    X(LoopEnd,        53, "",      Flag,   P, Raise) \
    X(WhileEnd,       54, "",      Flag,   P, Raise) \
    X(IfBegin,        55, "NNNNN", Flag,   P, Raise) \
    X(WhileBegin,     56, "NNNNN", Flag,   P, Raise) \
    X(WaitFor,        59, "NN",    Flag,   P, Raise) \
    X(LoopBegin,      60, "NN",    Flag,   P, Raise) \
    X(Probe77,        77, "",      Flag,   I, Probe) \
    X(Probe79,        79, "",      Flag,   I, Probe) \
    X(CloseLink,      85, "",      Flag,   I, Release)

namespace dravik {

enum class Op : std::uint8_t {
#define DRAVIK_OP_ENUM(name, id, args, result, where, closed) name = id,
    DRAVIK_OPERATIONS(DRAVIK_OP_ENUM)
#undef DRAVIK_OP_ENUM
};

enum class ResultKind : std::uint8_t { Flag, Number };
enum class Placement : std::uint8_t { Immediate, Statement, ProgramOnly };
enum class WhenClosed : std::uint8_t { Open, OpenAndAct, Probe, Quiet, Release, Raise };

// Kind of a dispatch call: a method, or a method-or-property-get for operations without
// arguments; property get and put for the control's link-setting properties.
enum class CallKind : std::uint8_t { Method = 1, PropertyGet = 2, MethodOrGet = 3, PropertyPut = 4 };

struct OperationInfo {
    Op op;
    std::uint8_t dispId;
    const char* name;
    const char* args;        // one letter per argument: M motor list, N number
    ResultKind result;
    Placement placement;
    WhenClosed whenClosed;
    bool statement() const { return placement != Placement::Immediate; }  // may be recorded into a program
    bool programOnly() const { return placement == Placement::ProgramOnly; }
    bool opensLink() const { return whenClosed == WhenClosed::Open || whenClosed == WhenClosed::OpenAndAct; }
    int argCount() const;
};

std::span<const OperationInfo> operations();
const OperationInfo* findOperation(int dispId);
const OperationInfo* findOperation(const QString& name);

} // namespace dravik
