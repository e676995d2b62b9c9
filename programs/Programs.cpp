/*
 * Holds the built-in programs as flat constant tables of steps and ties each to its caption and
 * slot. A Program refers to its table through a span without copying it, and builtIn() lists the
 * programs for callers that want them all. The order of a table is the order of sending. Nesting
 * exists only through the begin and end steps, so a LoopBegin, WhileBegin or IfBegin needs its
 * matching end; the indentation is for the reader. Numbers a step does not name are zero.
 */
#include "programs/Programs.h"

namespace programs {

using dravik::Op;

namespace {

// Step numbers in the comments are those of the body as designed; blocks nest by indentation.
constexpr Step kZweiMalVor[] = {
    call(Op::MotorsForward, "012"),   // 1
    call(Op::LoopBegin, 2, 2),        // 2
      call(Op::MotorsOn, "012"),      // 2.1
      call(Op::WaitFor, 2, 50),       // 2.2
      call(Op::MotorsOff, "012"),     // 2.3
      call(Op::WaitFor, 2, 50),       // 2.4
    call(Op::LoopEnd),                // 3
};

// Motor 2 is toggled twice in a round, at 3.2 and 3.4. The second toggle undoes the first, so the
// next round starts with the motors as the last one did; removing one would make the rounds
// differ.
constexpr Step kQuadrat[] = {
    call(Op::MotorsForward, "012"),   // 1
    call(Op::MotorsOn, "012"),        // 2
    call(Op::LoopBegin, 2, 4),        // 3
      call(Op::WaitFor, 2, 200),      // 3.1
      call(Op::MotorsToggle, "2"),    // 3.2
      call(Op::WaitFor, 2, 110),      // 3.3
      call(Op::MotorsToggle, "2"),    // 3.4
    call(Op::LoopEnd),                // 4
    call(Op::MotorsOff, "012"),       // 5
};

// Step 5.2.2 repeats 5.1 inside the while loop, so that its condition sees a new value in each
// pass. After 5.4 has toggled all three motors, one branch toggles motor 0 or motor 2 a second
// time, which puts that motor back while the other two stay toggled. MotorsForward at 5.11 names
// all three, so the next round starts alike whichever branch ran.
constexpr Step kBisHindernis[] = {
    call(Op::SensorType, 0, 1),                   // 1
    call(Op::SensorMode, 0, 1, 0),                // 2
    call(Op::MotorsForward, "012"),               // 3
    call(Op::MotorsOn, "012"),                    // 4
    call(Op::LoopBegin, 2, 5),                    // 5
      call(Op::VariableSet, 1, 13, 0),            // 5.1
      call(Op::WhileBegin, 0, 1, 3, 2, 1),        // 5.2
        call(Op::WaitFor, 2, 1),                  // 5.2.1
        call(Op::VariableSet, 1, 13, 0),          // 5.2.2
      call(Op::WhileEnd),                         // 5.3
      call(Op::MotorsToggle, "012"),              // 5.4
      call(Op::WaitFor, 2, 100),                  // 5.5
      call(Op::VariableSet, 2, 4, 100),           // 5.6
      call(Op::IfBegin, 0, 2, 0, 2, 50),          // 5.7
        call(Op::MotorsToggle, "0"),              // 5.7.1
      call(Op::IfElse),                           // 5.8
        call(Op::MotorsToggle, "2"),              // 5.8.1
      call(Op::IfEnd),                            // 5.9
      call(Op::WaitFor, 2, 50),                   // 5.10
      call(Op::MotorsForward, "012"),             // 5.11
    call(Op::LoopEnd),                            // 6
    call(Op::MotorsOff, "012"),                   // 7
};

// Step 6.1 sets the variable before the while loop in every round, so the first test does not
// depend on what the last round left there. Step 6.8 likewise ends the round with all motors
// forward, after 6.4 toggled three and 6.6 toggled motor 0 again.
constexpr Step kAufBlatt[] = {
    call(Op::Command32, 2, 2),                    // 1
    call(Op::SensorType, 1, 3),                   // 2
    call(Op::SensorMode, 1, 4, 0),                // 3
    call(Op::MotorsForward, "012"),               // 4
    call(Op::MotorsOn, "012"),                    // 5
    call(Op::LoopBegin, 2, 0),                    // 6
      call(Op::VariableSet, 1, 2, 100),           // 6.1
      call(Op::WhileBegin, 0, 1, 0, 2, 45),       // 6.2
        call(Op::VariableSet, 1, 9, 1),           // 6.2.1
      call(Op::WhileEnd),                         // 6.3
      call(Op::MotorsToggle, "012"),              // 6.4
      call(Op::WaitFor, 2, 20),                   // 6.5
      call(Op::MotorsToggle, "0"),                // 6.6
      call(Op::WaitFor, 2, 20),                   // 6.7
      call(Op::MotorsForward, "012"),             // 6.8
    call(Op::LoopEnd),                            // 7
    call(Op::MotorsOff, "012"),                   // 8
};

// Direction is set for all three motors, but 5 switches on motors 0 and 2 alone, and 8 switches
// off the same two. Motor 2 is toggled at 6.4 and back at 6.7, so a round ends as it began.
constexpr Step kSpurRechtsHerum[] = {
    call(Op::SensorType, 1, 3),                   // 1
    call(Op::SensorMode, 1, 4, 0),                // 2
    call(Op::Command32, 2, 2),                    // 3
    call(Op::MotorsForward, "012"),               // 4
    call(Op::MotorsOn, "02"),                     // 5
    call(Op::LoopBegin, 2, 0),                    // 6
      call(Op::VariableSet, 1, 2, 0),             // 6.1
      call(Op::WhileBegin, 0, 1, 1, 2, 45),       // 6.2
        call(Op::VariableSet, 1, 9, 1),           // 6.2.1
      call(Op::WhileEnd),                         // 6.3
      call(Op::MotorsToggle, "2"),                // 6.4
      call(Op::WhileBegin, 0, 1, 0, 2, 45),       // 6.5
        call(Op::VariableSet, 1, 9, 1),           // 6.5.1
      call(Op::WhileEnd),                         // 6.6
      call(Op::MotorsToggle, "2"),                // 6.7
    call(Op::LoopEnd),                            // 7
    call(Op::MotorsOff, "02"),                    // 8
};

// Toggles again cancel out over a round: motor 0 at 6.4 and 6.6, motor 2 at 6.6 and 6.10. Unlike
// the program above, the variable is set anew before the second while loop too, at 6.7.
constexpr Step kSpurEgalWieRum[] = {
    call(Op::SensorType, 1, 3),                   // 1
    call(Op::SensorMode, 1, 4, 0),                // 2
    call(Op::Command32, 2, 2),                    // 3
    call(Op::MotorsForward, "012"),               // 4
    call(Op::MotorsOn, "02"),                     // 5
    call(Op::LoopBegin, 2, 0),                    // 6
      call(Op::VariableSet, 1, 2, 0),             // 6.1
      call(Op::WhileBegin, 0, 1, 1, 2, 45),       // 6.2
        call(Op::VariableSet, 1, 9, 1),           // 6.2.1
      call(Op::WhileEnd),                         // 6.3
      call(Op::MotorsToggle, "0"),                // 6.4
      call(Op::WaitFor, 2, 20),                   // 6.5
      call(Op::MotorsToggle, "02"),               // 6.6
      call(Op::VariableSet, 1, 2, 100),           // 6.7
      call(Op::WhileBegin, 0, 1, 0, 2, 45),       // 6.8
        call(Op::VariableSet, 1, 9, 1),           // 6.8.1
      call(Op::WhileEnd),                         // 6.9
      call(Op::MotorsToggle, "2"),                // 6.10
    call(Op::LoopEnd),                            // 7
    call(Op::MotorsOff, "02"),                    // 8
};

} // namespace

// Constant-initialised, so tables built from them at start-up elsewhere see them whole.
constinit const Program ZweiMalVor{"2 x VOR", 0, kZweiMalVor};
constinit const Program Quadrat{"QUADRAT", 1, kQuadrat};
// The "5 x" of the caption is the 5 of LoopBegin in the body; change them together.
constinit const Program BisHindernis{"BIS HINDERNIS FAHREN (5 x)", 2, kBisHindernis};
constinit const Program AufBlatt{"AUF BLATT FAHREN", 3, kAufBlatt};
constinit const Program SpurRechtsHerum{"AUF SPUR FAHREN  (rechts herum)", 4, kSpurRechtsHerum};
// Shares slot 4 with SpurRechtsHerum, so a slot number does not identify one program.
constinit const Program SpurEgalWieRum{"AUF SPUR FAHREN     (egal wie rum)", 4, kSpurEgalWieRum};

std::span<const Program* const> builtIn()
{
    // Static, because the returned span only points at this array and must outlive the call.
    static constexpr const Program* kAll[] = {&ZweiMalVor, &Quadrat, &BisHindernis,
                                              &AufBlatt, &SpurRechtsHerum, &SpurEgalWieRum};
    return kAll;
}

} // namespace programs
