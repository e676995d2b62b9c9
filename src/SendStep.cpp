/*
 * Carries out one step of a program body as a direct call on the brick control, choosing the
 * method by the step's operation.
 */
#include "SendStep.h"

#include "SPIRITLib_TLB.h"

void sendStep(TSpirit& s, const programs::Step& st)
{
    using dravik::Op;
    // A step without motors gets an empty string, which the calls that take no motor list ignore.
    const QString m = st.motors ? QString::fromLatin1(st.motors) : QString();
    const auto& n = st.n;
    // Each case passes as many numbers as its call takes: WaitFor with 2 and 50 uses n[0] and
    // n[1]. An operation without a case is dropped silently, so a new one in a body needs a case
    // here.
    switch (st.op) {
    case Op::MotorsOn: s.MotorsOn(m); return;
    case Op::MotorsOff: s.MotorsOff(m); return;
    case Op::MotorsForward: s.MotorsForward(m); return;
    case Op::MotorsBackward: s.MotorsBackward(m); return;
    case Op::MotorsToggle: s.MotorsToggle(m); return;
    case Op::MotorsPower: s.MotorsPower(m, n[0], n[1]); return;
    case Op::SoundTone: s.SoundTone(n[0], n[1]); return;
    case Op::SoundSystem: s.SoundSystem(n[0]); return;
    case Op::VariableSet: s.VariableSet(n[0], n[1], n[2]); return;
    case Op::Command32: s.Command32(n[0], n[1]); return;
    case Op::SensorType: s.SensorType(n[0], n[1]); return;
    case Op::SensorMode: s.SensorMode(n[0], n[1], n[2]); return;
    case Op::WaitFor: s.WaitFor(n[0], n[1]); return;
    case Op::LoopBegin: s.LoopBegin(n[0], n[1]); return;
    case Op::LoopEnd: s.LoopEnd(); return;
    case Op::WhileBegin: s.WhileBegin(n[0], n[1], n[2], n[3], n[4]); return;
    case Op::WhileEnd: s.WhileEnd(); return;
    case Op::IfBegin: s.IfBegin(n[0], n[1], n[2], n[3], n[4]); return;
    case Op::IfElse: s.IfElse(); return;
    case Op::IfEnd: s.IfEnd(); return;
    default: return;   // the bodies hold statements only
    }
}
