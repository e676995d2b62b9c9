#pragma once
// The brick control's operation table as a bare X-macro, with no includes, so
// that the brick core (which builds for a microcontroller, without Qt or the
// standard library) reads the same rows as common/Operations.h. Columns: name,
// dispatch ID, argument kinds (M: motor list as text, N: 16-bit number), result
// kind, placement (I, S, P) and what the operation does while the link is
// closed; common/Operations.h says what each means.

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
