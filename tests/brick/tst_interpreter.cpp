// The interpreter on small golden programs, each with the motor timeline it
// must produce, run by one runner on the stepped clock; then run control.

#include "BrickFixture.h"
#include "brick/VirtualBrick.h"
#include "brick/Random.h"

namespace brick::test {
namespace {

using dravik::Value;
using Steps = std::vector<ScriptedEnvironment::Step>;

// The five numbers are one comparison: source and value on the left, a relation, source and value
// on the right. The golden rows fix the relations: 0 is greater, 1 less, 2 equal, 3 not equal.
// If(0, 1, 0, 2, 5) therefore asks whether variable 1 is above the constant 5, so 7 takes the then
// part and 5 the else part.
Call If(int s1, int v1, int rel, int s2, int v2) { return {Op::IfBegin, {N(s1), N(v1), N(rel), N(s2), N(v2)}}; }
// Takes the same five numbers as If. The test comes before the first pass, so a relation that is
// false at once skips the body altogether.
Call While(int s1, int v1, int rel, int s2, int v2) { return {Op::WhileBegin, {N(s1), N(v1), N(rel), N(s2), N(v2)}}; }
// src says how v is read: 2 takes v itself, 0 the variable numbered v, 4 a random draw from 0 to
// v, 9 the reading of sensor v. Set(3, 2, 25) thus puts 25 into variable 3, and a later Wait(0, 3)
// lasts 25 units.
Call Set(int var, int src, int v) { return {Op::VariableSet, {N(var), N(src), N(v)}}; }
// A wait of 0 does not end the unit: in WaitZeroGoesOn the Toggle behind it still acts at time 0,
// so On and Toggle show as the single entry 0:Bff.
Call Wait(int src, int v) { return {Op::WaitFor, {N(src), N(v)}}; }
// A count of 0 repeats without end, so such a program is ended from outside, by a TaskStop for
// instance.
Call Loop(int src, int v) { return {Op::LoopBegin, {N(src), N(v)}}; }
Call On(const char* m) { return {Op::MotorsOn, {M(m)}}; }
Call Off(const char* m) { return {Op::MotorsOff, {M(m)}}; }
// Reverses the direction and leaves on or off as it is: a running F becomes B, a resting f becomes
// b.
Call Toggle(const char* m) { return {Op::MotorsToggle, {M(m)}}; }
Call Type(int sensor, int type) { return {Op::SensorType, {N(sensor), N(type)}}; }
// The third argument is the slope, fixed at 0 here; its range is checked in tst_recorder.cpp.
Call Mode(int sensor, int mode) { return {Op::SensorMode, {N(sensor), N(mode), N(0)}}; }
const Call Else{Op::IfElse, {}}, EndIf{Op::IfEnd, {}}, EndLoop{Op::LoopEnd, {}}, EndWhile{Op::WhileEnd, {}};

// One program with its scripted sensors and expected result. A step is a time and the value read
// from then on, so {{0, 90}, {37, 45}} reads 90 up to unit 36 and 45 from unit 37.
struct Golden {
    const char* name;
    Body body;
    Steps light1;
    Steps contact0;
    int firstDraw;  // >= 0: run with a seed whose first draw for 100 is this
    int stopAt;     // TaskStop (0) then, or -1
    int runFor;
    const char* timeline;
    bool runsOn;    // still running at the end
};

// Searches the seeds upwards from 1, so a row can name the draw it needs instead of a seed that
// would depend on the generator. The value must lie in 0 to 100, the range of draw(100); for any
// other the search finds no match.
std::uint32_t seedDrawingFirst(int value)
{
    for (std::uint32_t seed = 1;; ++seed)
        if (Random(seed).draw(100) == value)
            return seed;
}

class GoldenPrograms : public BrickTest, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenPrograms, ProduceTheirTimeline)
{
    const Golden& g = GetParam();
    // The seed has to be in place before the program runs, because the first VariableSet with
    // source 4 uses up the draw that was searched for.
    if (g.firstDraw >= 0)
        make(seedDrawingFirst(g.firstDraw));
    env.setLight(1, g.light1);
    env.setContact(0, g.contact0);
    ASSERT_EQ(download(0, g.body), 0);
    // Starting already runs the statements of the current unit, which is why timelines can begin
    // with an entry at 0 before any advance.
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    // Going one unit at a time lets the stop fall in an exact unit: at the top of pass t the brick
    // stands at time t.
    for (int t = 0; t < g.runFor; ++t) {
        // The stop is sent before the unit is advanced. With stopAt 22 the motors switched on at
        // 20 brake at 22, giving 22:fff.
        if (t == g.stopAt) {
            ASSERT_TRUE(flag(Op::TaskStop, {N(0)}));
        }
        brick->advance(1);
    }
    // Each entry is a time and one letter per motor, 0 to 2: F or B is running forward or
    // backward, f or b is off with that direction kept. Units without a change have no entry.
    EXPECT_EQ(timeline(), g.timeline);
    // The timeline alone cannot tell a finished task from one that is waiting with its motors
    // unchanged.
    EXPECT_EQ(running(), g.runsOn);
}

// Rows come in pairs around a boundary where one matters: 7 and 5 against "greater than 5", draws
// of 51 and 50 against 50. In WhileRereadsTheSensorEachUnit the loop has no wait, yet the reading
// of 45 at unit 37 ends it in that same unit, since 45 > 45 is false. CountZeroStillRunning shows
// that unit 1000 itself is still executed after 1000 advances.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, GoldenPrograms,
    ::testing::Values(
        Golden{"WaitForTiming", {On("0"), Wait(2, 7), Off("0"), Wait(2, 1), On("1")}, {}, {}, -1, -1, 20, "0:Fff 7:fff 8:fFf", false},
        Golden{"WaitFromVariable", {Set(3, 2, 25), On("0"), Wait(0, 3), Off("0")}, {}, {}, -1, -1, 30, "0:Fff 25:fff", false},
        Golden{"WaitZeroGoesOn", {On("0"), Wait(2, 0), Toggle("0"), Wait(2, 1), Off("0")}, {}, {}, -1, -1, 5, "0:Bff 1:bff", false},
        Golden{"NestedLoops", {Loop(2, 2), Loop(2, 3), Toggle("0"), Wait(2, 1), EndLoop, EndLoop}, {}, {}, -1, -1, 10,
               "0:bff 1:fff 2:bff 3:fff 4:bff 5:fff", false},
        Golden{"LoopCountFromVariable", {Set(1, 2, 2), Loop(0, 1), Toggle("2"), Wait(2, 4), EndLoop}, {}, {}, -1, -1, 20,
               "0:ffb 4:fff", false},
        Golden{"CountZeroRepeatsUntilTaskStop", {Loop(2, 0), On("0"), Wait(2, 5), Off("0"), Wait(2, 5), EndLoop}, {}, {}, -1, 22, 40,
               "0:Fff 5:fff 10:Fff 15:fff 20:Fff 22:fff", false},
        Golden{"CountZeroStillRunning", {Loop(2, 0), Toggle("1"), Wait(2, 50), EndLoop}, {}, {}, -1, -1, 1000,
               "0:fbf 50:fff 100:fbf 150:fff 200:fbf 250:fff 300:fbf 350:fff 400:fbf 450:fff 500:fbf 550:fff 600:fbf 650:fff 700:fbf "
               "750:fff 800:fbf 850:fff 900:fbf 950:fff 1000:fbf",
               true},
        Golden{"WhileRereadsTheSensorEachUnit", {Type(1, 3), Mode(1, 4), Set(1, 2, 100), While(0, 1, 0, 2, 45), Set(1, 9, 1), EndWhile, On("012")},
               {{0, 90}, {37, 45}}, {}, -1, -1, 60, "37:FFF", false},
        Golden{"WhileOnTheSourceItself", {Type(1, 3), Mode(1, 4), While(9, 1, 1, 2, 45), Wait(2, 1), EndWhile, On("2")}, {{0, 10}, {12, 50}}, {}, -1, -1, 20,
               "12:ffF", false},
        Golden{"WhileFalseAtOnceSkipsTheBody", {While(2, 1, 2, 2, 0), On("0"), EndWhile, On("1")}, {}, {}, -1, -1, 3, "0:fFf", false},
        Golden{"ContactEndsAWait", {Type(0, 1), Mode(0, 1), While(13, 0, 3, 2, 1), Wait(2, 1), EndWhile, On("0")}, {}, {{0, 0}, {9, 1}}, -1, -1, 20, "9:Fff",
               false},
        Golden{"IfTakesThenPart", {Set(1, 2, 7), If(0, 1, 0, 2, 5), On("0"), Else, On("2"), EndIf, On("1")}, {}, {}, -1, -1, 3, "0:FFf",
               false},
        Golden{"IfTakesElsePartAtEqual", {Set(1, 2, 5), If(0, 1, 0, 2, 5), On("0"), Else, On("2"), EndIf, On("1")}, {}, {}, -1, -1, 3,
               "0:fFF", false},
        Golden{"IfWithoutElseSkips", {Set(1, 2, 3), If(0, 1, 0, 2, 5), On("0"), EndIf, On("1")}, {}, {}, -1, -1, 3, "0:fFf", false},
        Golden{"RelationEqualAndNotEqual", {If(2, 4, 2, 2, 4), On("0"), EndIf, If(2, 4, 3, 2, 4), On("1"), EndIf, If(2, 3, 1, 2, 4), On("2"), EndIf},
               {}, {}, -1, -1, 3, "0:FfF", false},
        Golden{"DrawOfExactly50IsNotGreater", {Set(2, 4, 100), If(0, 2, 0, 2, 50), On("0"), Else, On("2"), EndIf}, {}, {}, 50, -1, 3,
               "0:ffF", false},
        Golden{"DrawOf51IsGreater", {Set(2, 4, 100), If(0, 2, 0, 2, 50), On("0"), Else, On("2"), EndIf}, {}, {}, 51, -1, 3, "0:Fff", false},
        Golden{"TaskStopBrakesAtOnce", {On("012"), Wait(2, 100), Off("012")}, {}, {}, -1, 30, 200, "0:FFF 30:fff", false},
        Golden{"EndOfProgramLeavesMotorsRunning", {On("02")}, {}, {}, -1, -1, 10, "0:FfF", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BrickTest, DrawsRepeatWithTheSeedAndStayInRange)
{
    auto draws = [this](std::uint32_t seed) {
        // A fresh brick restarts the generator, so every list begins at the first draw of its
        // seed.
        make(seed);
        std::vector<int> out;
        for (int i = 0; i < 200; ++i) {
            // Sent outside a recording, the assignment acts at once and variable 2 holds the new
            // draw when the snapshot is taken.
            flag(Op::VariableSet, {N(2), N(4), N(100)});
            out.push_back(brick->snapshot().variables[2]);
        }
        return out;
    };
    const auto a = draws(7), b = draws(7), c = draws(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int v) { return v >= 0 && v <= 100; }));
    EXPECT_NE(std::find(a.begin(), a.end(), 100), a.end());  // the bound itself can be drawn
}

// On a stepped clock nothing moves the brick but its owner: stepping the clock
// takes effect at the next call, advance() runs further still, and time never goes back.
TEST_F(BrickTest, SteppedClockMovesTheBrickOnlyThroughItsOwner)
{
    clock.advance(30);
    EXPECT_EQ(brick->snapshot().time, 0);  // no thread of its own caught up meanwhile
    // Any call would do here; it is the call itself that brings the brick up to the clock's 30.
    ASSERT_TRUE(flag(Op::SelectSlot, {N(1)}));
    EXPECT_EQ(brick->snapshot().time, 30);
    brick->advance(5);
    EXPECT_EQ(brick->snapshot().time, 35);
    clock.advance(2);
    // The clock now stands at 32, behind the brick's 35, so catching up must not pull the time
    // back.
    brick->advance(0);
    EXPECT_EQ(brick->snapshot().time, 35);
    clock.advance(10);
    brick->advance(1);
    // The clock reads 42 by now. The brick first catches up from 35 to 42 and then goes the one
    // unit further, to 43.
    EXPECT_EQ(brick->snapshot().time, 43);
}

// A loop that never waits still lets time pass, a fixed share of statements per unit.
TEST_F(BrickTest, StatementShareKeepsTimeMoving)
{
    std::vector<TraceEvent> trace;
    // The hook must be set before TaskStart, since the statements of unit 0 run inside that call.
    brick->setTraceHook([&](const TraceEvent& e) { trace.push_back(e); });
    ASSERT_EQ(download(0, {Loop(2, 0), Set(1, 9, 1), EndLoop}), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(10);
    EXPECT_EQ(brick->snapshot().time, 10);
    // Units 0 to 10 are eleven units, each with a full share. The size is asserted first because
    // the lines below index into the trace.
    ASSERT_EQ(trace.size(), static_cast<std::size_t>(11 * kStatementsPerUnit));
    EXPECT_EQ(trace.front().time, 0);
    EXPECT_EQ(trace.back().time, 10);
    EXPECT_STREQ(trace[0].op, "Loop");
    EXPECT_STREQ(trace[1].op, "Set");
    // Steps count from 0, so this is the EndLoop: closing a block is traced like any other
    // statement and uses up part of the share.
    EXPECT_EQ(trace[2].step, 2);
}

TEST_F(BrickTest, ImmediateCommandsActWhileAProgramRuns)
{
    ASSERT_EQ(download(0, {On("012"), Wait(2, 100), Off("012")}), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(30);
    EXPECT_TRUE(flag(Op::MotorsBackward, {M("0")}));
    EXPECT_TRUE(flag(Op::MotorsPower, {M("0"), N(2), N(2)}));
    brick->advance(20);
    EXPECT_TRUE(flag(Op::MotorsOff, {M("2")}));
    EXPECT_TRUE(flag(Op::VariableSet, {N(9), N(2), N(-300)}));
    brick->advance(100);
    // The wait keeps its own end at 100 whatever the immediate commands do. Motor 0 was reversed
    // at 30, so the program's Off leaves it as b.
    EXPECT_EQ(timeline(), "0:FFF 30:BFF 50:BFf 100:bff");
    const auto s = brick->snapshot();
    EXPECT_EQ(s.motors[0].power, 2);
    EXPECT_EQ(s.variables[9], -300);
}

TEST_F(BrickTest, EmergencyStopStopsEverythingAtOnce)
{
    ASSERT_EQ(download(0, {Loop(2, 0), On("012"), Wait(2, 10), EndLoop}), 0);
    ASSERT_EQ(download(1, {Loop(2, 0), Toggle("1"), {Op::SoundSystem, {N(3)}}, Wait(2, 3), EndLoop}, 1), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(1)}));
    // TaskStart acts on the selected slot, and the download into slot 1 had selected that one.
    // Going back to slot 0 here leaves tasks of two slots running together.
    ASSERT_TRUE(flag(Op::SelectSlot, {N(0)}));
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    // The recording is opened last, because TaskStart and SelectSlot are refused while one is
    // open.
    ASSERT_TRUE(flag(Op::TaskBegin, {N(2)}));
    brick->advance(15);
    ASSERT_EQ(brick->snapshot().running.size(), 2u);
    // Guards the check for 0 further down, which would prove nothing if no sound had been pending.
    ASSERT_GT(brick->snapshot().sounds, 0);

    EXPECT_TRUE(flag(Op::EmergencyStop));
    const auto s = brick->snapshot();
    EXPECT_TRUE(s.running.empty());
    EXPECT_EQ(s.sounds, 0);
    EXPECT_FALSE(s.recording);
    for (const auto& m : s.motors) {
        EXPECT_FALSE(m.on);
        EXPECT_TRUE(m.brake);
    }
    EXPECT_EQ(sound.stops, 1);
    // Both programs loop without end, so a task that had survived would write to the motor log
    // within the next 100 units.
    const auto before = env.motorLog().size();
    brick->advance(100);
    EXPECT_EQ(env.motorLog().size(), before);
}

TEST_F(BrickTest, DownloadIntoTheRunningSlotStopsIt)
{
    ASSERT_EQ(download(3, {On("0"), Loop(2, 0), Wait(2, 10), EndLoop}), 0);
    ASSERT_EQ(download(4, {On("2"), Loop(2, 0), Wait(2, 10), EndLoop}), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));  // slot 4
    brick->advance(5);

    // a refused download leaves the program running
    ASSERT_NE(download(4, {Loop(2, 1)}), 0);
    // Slot 4, task 0, step 2: the task still sits in its Wait, the third statement counted from 0.
    EXPECT_EQ(brick->snapshot().running, (std::vector<RunningTask>{{4, 0, 2}}));
    // into another slot: nothing stops
    ASSERT_EQ(download(3, {On("1")}), 0);
    EXPECT_EQ(brick->snapshot().running.size(), 1u);
    brick->advance(5);
    ASSERT_EQ(download(4, {On("1")}), 0);
    EXPECT_TRUE(brick->snapshot().running.empty());
    // The new program would switch on motor 1, but a download does not start it; the entry at 10
    // is just the old task's motor being braked.
    EXPECT_EQ(timeline(), "0:ffF 10:fff");
}

TEST_F(BrickTest, TaskStartRestartsARunningTask)
{
    ASSERT_EQ(download(0, {On("0"), Wait(2, 10), Off("0")}), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(6);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(20);
    // The restart at 6 begins the wait of 10 anew, so the motor goes off at 16 and not at 10. The
    // second On changes nothing and leaves no entry.
    EXPECT_EQ(timeline(), "0:Fff 16:fff");
}

TEST_F(BrickTest, TaskStopOfATaskThatDoesNotRunIsHarmless)
{
    ASSERT_TRUE(flag(Op::MotorsOn, {M("0")}));
    EXPECT_TRUE(flag(Op::TaskStop, {N(4)}));
    EXPECT_TRUE(brick->snapshot().motors[0].on);  // a motor of an immediate command is no task's
}

TEST_F(BrickTest, LinkSilenceBrakesOnlyImmediateMotors)
{
    ASSERT_EQ(download(0, {On("2"), Wait(2, 100)}), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    ASSERT_TRUE(flag(Op::MotorsOn, {M("0")}));
    auto s = brick->snapshot();
    // Each motor remembers whether a task or an immediate command set it, and
    // brakeImmediateMotors() goes by that mark.
    EXPECT_FALSE(s.motors[0].byTask);
    EXPECT_TRUE(s.motors[2].byTask);
    brick->brakeImmediateMotors();
    s = brick->snapshot();
    EXPECT_FALSE(s.motors[0].on);
    EXPECT_TRUE(s.motors[2].on);
    // once its task has ended, a motor left on counts as immediate
    brick->advance(100);
    EXPECT_FALSE(brick->snapshot().motors[2].byTask);
    brick->brakeImmediateMotors();
    EXPECT_FALSE(brick->snapshot().motors[2].on);
}

TEST_F(BrickTest, PowerOutOfRangeWhileRunningIsHeldAndReported)
{
    ASSERT_EQ(download(0, {Set(1, 2, 12), {Op::MotorsPower, {M("02"), N(0), N(1)}}, Set(1, 2, -3),
                            {Op::MotorsPower, {M("1"), N(0), N(1)}}}),
              0);
    // The download has reported events of its own; without clearing them the count of two below
    // would not hold.
    events.clear();
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    const auto s = brick->snapshot();
    // 12 is held to the upper bound 7 and -3 to the lower bound 0. The program goes on after each,
    // as the second report shows.
    EXPECT_EQ(s.motors[0].power, 7);
    EXPECT_EQ(s.motors[1].power, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, dravik::event::AsyncronBrickError);
    EXPECT_EQ(events[0].args[0].kind(), dravik::ValueKind::Int16);
    // The report names the value the program asked for, 12, not the 7 it was held to.
    EXPECT_TRUE(events[0].args[1].toText().contains(QLatin1String("Leistung 12")));

    // the same as an immediate command is refused and changes nothing
    const auto r = call(Op::MotorsPower, {M("0"), N(0), N(1)});
    // Variable 1 holds -3 since the program ran, so the same arguments now ask for a negative
    // power.
    EXPECT_EQ(r.status, dravik::status::Exception);
    EXPECT_EQ(brick->snapshot().motors[0].power, 7);
}

TEST_F(BrickTest, TasksRunSideBySide)
{
    ASSERT_EQ(download(0, {Loop(2, 3), Toggle("0"), Wait(2, 2), EndLoop}, 0), 0);
    ASSERT_EQ(download(0, {Wait(2, 1), Loop(2, 2), Toggle("2"), Wait(2, 2), EndLoop}, 5), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    ASSERT_TRUE(flag(Op::TaskStart, {N(5)}));
    brick->advance(10);
    // Task 0 reverses motor 0 at 0, 2 and 4, task 5 reverses motor 2 at 1 and 3. Neither wait
    // delays the other, and the motors were never switched on, hence the small letters.
    EXPECT_EQ(timeline(), "0:bff 1:bfb 2:ffb 3:fff 4:bff");
}

} // namespace
} // namespace brick::test
