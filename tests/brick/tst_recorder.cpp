// The recorder and the argument checks: what a download keeps, what TaskEnd
// refuses, and that a refused call leaves the brick as it was.

#include "BrickFixture.h"
#include "brick/Program.h"

namespace brick::test {
namespace {

namespace status = dravik::status;
using dravik::Value;

Body repeat(const Call& c, int n) { return Body(static_cast<std::size_t>(n), c); }

// Puts all openers before all closers, so depth blocks are open at the middle: nested(2) is begin,
// begin, end, end. Every block is closed, which leaves the depth as the one thing that can be
// refused.
Body nested(int depth)
{
    Body b = repeat({Op::LoopBegin, {N(2), N(1)}}, depth);
    Body ends = repeat({Op::LoopEnd, {}}, depth);
    b.insert(b.end(), ends.begin(), ends.end());
    return b;
}

// A body with one fault and the number that TaskEnd must answer for it.
struct Faulty {
    const char* name;
    Body body;
    int error;
};

class TaskEndErrors : public BrickTest, public ::testing::WithParamInterface<Faulty> {};

// A faulty download reports its number and keeps the slot's program as it was.
TEST_P(TaskEndErrors, ReportsAndKeepsTheOldProgram)
{
    ASSERT_EQ(download(1, kSquare), 0);
    // Drops the events of the good download, so that what is counted below belongs to the faulty
    // one.
    events.clear();
    EXPECT_EQ(download(1, GetParam().body), GetParam().error);
    const auto s = brick->snapshot();
    // The slot must hold the one old program, neither emptied nor joined by a second.
    ASSERT_EQ(s.programs[1].size(), 1u);
    EXPECT_EQ(s.programs[1][0].steps, static_cast<int>(kSquare.size()));
    EXPECT_FALSE(s.recording.has_value());
    ASSERT_EQ(events.size(), 1u);  // no size for a refused program
    EXPECT_EQ(events[0].id, dravik::event::DownloadDone);
    EXPECT_EQ(events[0].args[0], Value::int16(static_cast<std::int16_t>(GetParam().error)));

    // Slot 1 is still selected, so this starts the square that was there before. Its first drive
    // and the turn at 200 show that the statements survived as well as their number.
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(200);
    EXPECT_EQ(timeline(), "0:FFF 200:FFB");
}

// The closer is held against the innermost open block: none open gives StrayCloser, one of another
// kind WrongCloser. Several bodies also leave blocks open, such as ElseInLoopInsideIf, yet report
// the misplaced or wrong statement and not Unclosed. A statement refused for its arguments spoils
// the whole download with Rejected. The last two rows go just one past their limits; the test
// after this one takes the limits themselves.
INSTANTIATE_TEST_SUITE_P(
    Recorder, TaskEndErrors,
    ::testing::Values(
        Faulty{"LoopLeftOpen", {{Op::LoopBegin, {N(2), N(2)}}, {Op::MotorsOn, {M("0")}}}, download_error::Unclosed},
        Faulty{"IfLeftOpenAfterElse", {{Op::IfBegin, {N(2), N(1), N(0), N(2), N(0)}}, {Op::IfElse, {}}}, download_error::Unclosed},
        Faulty{"LoopEndWithNoLoop", {{Op::MotorsOn, {M("0")}}, {Op::LoopEnd, {}}}, download_error::StrayCloser},
        Faulty{"WhileEndClosesALoop", {{Op::LoopBegin, {N(2), N(2)}}, {Op::WhileEnd, {}}}, download_error::WrongCloser},
        Faulty{"IfEndClosesInnerWhile",
               {{Op::IfBegin, {N(2), N(1), N(0), N(2), N(0)}}, {Op::WhileBegin, {N(2), N(1), N(0), N(2), N(0)}}, {Op::IfEnd, {}}},
               download_error::WrongCloser},
        Faulty{"ElseOutsideIf", {{Op::IfElse, {}}}, download_error::MisplacedElse},
        Faulty{"ElseInLoopInsideIf",
               {{Op::IfBegin, {N(2), N(1), N(0), N(2), N(0)}}, {Op::LoopBegin, {N(2), N(1)}}, {Op::IfElse, {}}},
               download_error::MisplacedElse},
        Faulty{"SecondElse", {{Op::IfBegin, {N(2), N(1), N(0), N(2), N(0)}}, {Op::IfElse, {}}, {Op::IfElse, {}}, {Op::IfEnd, {}}},
               download_error::MisplacedElse},
        Faulty{"RefusedStatement", {{Op::MotorsOn, {M("0")}}, {Op::MotorsPower, {M("0"), N(2), N(9)}}}, download_error::Rejected},
        Faulty{"StatementOfWrongKind", {{Op::MotorsOn, {M("0")}}, {Op::MotorsOff, {N(0)}}}, download_error::Rejected},
        Faulty{"StatementMissingAnArgument", {{Op::MotorsOn, {M("0")}}, {Op::WaitFor, {N(2)}}}, download_error::Rejected},
        Faulty{"TooLarge", repeat({Op::MotorsToggle, {M("0")}}, kMaxStatements + 1), download_error::TooLarge},
        Faulty{"TooDeep", nested(kMaxNesting + 1), download_error::TooDeep}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BrickTest, LimitsThemselvesAreAccepted)
{
    EXPECT_EQ(download(0, repeat({Op::MotorsToggle, {M("0")}}, kMaxStatements)), 0);
    EXPECT_EQ(download(1, nested(kMaxNesting)), 0);
    // An empty program is valid and is stored with 0 steps, which differs from a slot that holds
    // no program.
    EXPECT_EQ(download(2, {}), 0);
    EXPECT_EQ(brick->snapshot().programs[2].at(0).steps, 0);
}

TEST_F(BrickTest, TaskEndWithoutTaskBeginReportsOne)
{
    const auto r = call(Op::TaskEnd);
    // The call itself succeeds; the fault comes back as its value, in the same way as the other
    // download errors.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, Value::int16(download_error::NotRecording));
}

TEST_F(BrickTest, StatementsAreRecordedNotExecuted)
{
    // Task 3 rather than 0, so that a task number lost on the way would show in the stored program
    // and in the event.
    ASSERT_TRUE(flag(Op::TaskBegin, {N(3)}));
    EXPECT_TRUE(flag(Op::MotorsOn, {M("012")}));
    EXPECT_TRUE(flag(Op::VariableSet, {N(4), N(2), N(9)}));
    const auto during = brick->snapshot();
    EXPECT_FALSE(during.motors[0].on);
    EXPECT_EQ(during.variables[4], 0);
    ASSERT_TRUE(during.recording);
    // Counts the statements recorded so far.
    EXPECT_EQ(during.recording->step, 2);
    EXPECT_EQ(call(Op::TaskEnd).value.toInt(), 0);
    // A slot keeps a list of its programs, each with its task number, so task 3 stands at index 0
    // when it is the only one.
    EXPECT_EQ(brick->snapshot().programs[0].at(0).task, 3);
    // Nothing cleared the events before, so this also shows that opening a recording and adding
    // statements report nothing. The size comes first, the result after it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, dravik::event::DownloadSize);
    EXPECT_EQ(events[0].args[0], Value::int32(2 + 5));  // On: 2 bytes, Set: 5 bytes
    EXPECT_EQ(events[1].id, dravik::event::DownloadDone);
    EXPECT_EQ(events[1].args, (std::vector<Value>{Value::int16(0), Value::int16(3)}));
}

// What an immediate-only operation does while a program is being recorded.
TEST_F(BrickTest, ImmediateOperationsWhileRecording)
{
    ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
    for (Op op : {Op::TaskStart, Op::TaskStop, Op::SelectSlot}) {
        const auto r = call(op, {N(0)});
        // Refused by status, with a reason, instead of being recorded as a statement or carried
        // out.
        EXPECT_EQ(r.status, status::Unexpected) << dravik::findOperation(static_cast<int>(op))->name;
        EXPECT_FALSE(r.description.isEmpty());
    }
    // These answer as usual during a recording and, as the check below shows, leave it open.
    for (Op op : {Op::Probe37, Op::Probe77, Op::Probe79})
        EXPECT_TRUE(flag(op));
    EXPECT_EQ(call(Op::BatteryLevel).value, Value::int16(5));
    EXPECT_TRUE(brick->snapshot().recording);

    // a new download frame abandons the open one; the old program stays
    for (Op op : {Op::OpenLink, Op::CloseLink, Op::EmergencyStop}) {
        // In the first pass this replaces the recording still open from above; in the later ones
        // it opens a new one.
        ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
        flag(Op::MotorsOn, {M("0")});
        EXPECT_TRUE(flag(op));
        EXPECT_FALSE(brick->snapshot().recording) << dravik::findOperation(static_cast<int>(op))->name;
        // NotRecording proves that the recording was dropped and not merely hidden from the
        // snapshot.
        EXPECT_EQ(call(Op::TaskEnd).value.toInt(), download_error::NotRecording);
    }
    // None of the half-finished downloads, each with a MotorsOn in it, may have reached the slot.
    EXPECT_TRUE(brick->snapshot().programs[0].empty());
}

TEST_F(BrickTest, TaskBeginWhileRecordingStartsAfresh)
{
    ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
    // Left open on purpose: if it were carried over, TaskEnd would answer Unclosed.
    flag(Op::LoopBegin, {N(2), N(2)});
    ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
    for (const Call& c : kTwiceForward)
        ASSERT_TRUE(flag(c.op, c.args));
    ASSERT_EQ(call(Op::TaskEnd).value.toInt(), 0);
    // The size matches the second body alone, without the abandoned LoopBegin.
    EXPECT_EQ(brick->snapshot().programs[0].at(0).steps, static_cast<int>(kTwiceForward.size()));
}

// A TaskBegin that answers false leaves no download open: what follows acts at once.
TEST_F(BrickTest, RefusedTaskBeginClosesTheOpenRecording)
{
    ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
    // Task 10 is out of range. The refusal still ends the recording that the line before opened.
    EXPECT_FALSE(flag(Op::TaskBegin, {N(10)}));
    EXPECT_FALSE(brick->snapshot().recording);
    EXPECT_TRUE(flag(Op::MotorsOn, {M("0")}));
    EXPECT_TRUE(brick->snapshot().motors[0].on);
}

// One call that must fail. The operation is given as a raw number, so that a row can also name one
// that does not exist, such as 99.
struct BadCall {
    const char* name;
    int dispId;
    std::vector<Value> args;
    bool recording;
    std::uint32_t status;
    const char* text;  // part of the description, or empty
};

class BadCalls : public BrickTest, public ::testing::WithParamInterface<BadCall> {};

// Each bad call fails with its status and a reason, and the brick's state stays as it was.
TEST_P(BadCalls, FailAndChangeNothing)
{
    const BadCall& p = GetParam();
    // Gives the brick a stored program, so that a call which damaged it would show in the
    // comparison.
    ASSERT_EQ(download(0, kTwiceForward), 0);
    if (p.recording) {
        ASSERT_TRUE(flag(Op::TaskBegin, {N(1)}));
    }
    // Taken after the recording is opened, since that step changes the state by itself.
    const QByteArray before = brick->stateJson();
    const auto r = brick->call(p.dispId, dravik::CallKind::Method, p.args);
    EXPECT_EQ(r.status, p.status);
    EXPECT_FALSE(r.description.isEmpty());
    // The expected texts hold characters outside ASCII, such as the quotation marks around a motor
    // number, so they are read as UTF-8.
    EXPECT_TRUE(r.description.contains(QString::fromUtf8(p.text))) << r.description.toStdString();
    EXPECT_EQ(brick->stateJson(), before);
    // The stored program is never started, so any entry here would come from the refused call.
    EXPECT_TRUE(env.motorLog().empty());
    EXPECT_EQ(brick->snapshot().sounds, 0);
}

const std::vector<Value> none;

// The status tells the kinds of fault apart: a wrong number of arguments, a wrong kind of value, a
// value out of range, or a call at the wrong time. WideNumber carries a 5 that would be a valid
// sound, but as a 32-bit value it is refused by kind. The rows with recording set show that
// constants are checked when a statement is recorded; a value from a variable can only be judged
// at run time.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCalls,
    ::testing::Values(
        BadCall{"UnknownId", 99, none, false, status::MemberNotFound, "99"},
        BadCall{"MissingArgument", 17, none, false, status::BadParamCount, "MotorsOn"},
        BadCall{"ExtraArgument", 36, {N(1)}, false, status::BadParamCount, ""},
        BadCall{"NumberForMotorList", 17, {N(1)}, false, status::TypeMismatch, "Motorliste"},
        BadCall{"TextForNumber", 21, {M("0"), M("2"), N(3)}, false, status::TypeMismatch, "Zahl"},
        BadCall{"FlagForNumber", 24, {Value::flag(true)}, false, status::TypeMismatch, "Zahl"},
        BadCall{"EmptyForNumber", 14, {Value()}, false, status::TypeMismatch, ""},
        BadCall{"WideNumber", 24, {Value::int32(5)}, false, status::TypeMismatch, "16-Bit-Zahl"},
        BadCall{"EmptyMotorList", 17, {M("")}, false, status::Exception, "leer"},
        BadCall{"MotorThree", 17, {M("3")}, false, status::Exception, "„3“"},
        BadCall{"MotorTwice", 18, {M("00")}, false, status::Exception, "doppelt"},
        BadCall{"MotorListTooLong", 19, {M("0120")}, false, status::Exception, "zu lang"},
        BadCall{"PowerNine", 21, {M("012"), N(2), N(9)}, false, status::Exception, "Leistung 9 liegt nicht in 0 bis 7."},
        BadCall{"PowerMinusOne", 21, {M("012"), N(2), N(-1)}, false, status::Exception, "Leistung -1"},
        BadCall{"UnknownSource", 21, {M("0"), N(7), N(1)}, false, status::Exception, "Quelle 7"},
        BadCall{"SoundNine", 24, {N(9)}, false, status::Exception, "Klang 9 liegt nicht in 0 bis 5."},
        BadCall{"ToneTooLow", 23, {N(5), N(20)}, false, status::Exception, "Frequenz 5"},
        BadCall{"ToneWithoutDuration", 23, {N(440), N(0)}, false, status::Exception, "Tondauer 0"},
        BadCall{"VariableThirtyTwo", 25, {N(32), N(2), N(1)}, false, status::Exception, "Variable 32"},
        BadCall{"SourceVariableForty", 25, {N(1), N(0), N(40)}, false, status::Exception, "Variable 40"},
        BadCall{"SensorThree", 25, {N(1), N(9), N(3)}, false, status::Exception, "Sensor 3"},
        BadCall{"NegativeRandomBound", 25, {N(1), N(4), N(-1)}, false, status::Exception, "negativ"},
        BadCall{"SensorTypeTwo", 42, {N(1), N(2)}, false, status::Exception, "Sensortyp 2"},
        BadCall{"SensorModeThree", 43, {N(1), N(3), N(0)}, false, status::Exception, "Sensormodus 3"},
        BadCall{"SlopeTooSteep", 43, {N(1), N(4), N(32)}, false, status::Exception, "Steigung 32"},
        BadCall{"RegisterEight", 32, {N(8), N(2)}, false, status::Exception, "Register 8"},
        BadCall{"WaitOutsideProgram", 59, {N(2), N(10)}, false, status::Unexpected, "WaitFor"},
        BadCall{"LoopOutsideProgram", 60, {N(2), N(2)}, false, status::Unexpected, "LoopBegin"},
        BadCall{"ElseOutsideProgram", 51, none, false, status::Unexpected, "IfElse"},
        BadCall{"UnknownRelationInProgram", 56, {N(2), N(1), N(4), N(2), N(1)}, true, status::Exception, "Vergleich 4"},
        BadCall{"NegativeWaitInProgram", 59, {N(2), N(-5)}, true, status::Exception, "Wartezeit -5"},
        BadCall{"NegativeCountInProgram", 60, {N(2), N(-1)}, true, status::Exception, "Anzahl -1"},
        BadCall{"TaskStartWhileRecording", 14, {N(0)}, true, status::Unexpected, "Aufzeichnung"}),
    [](const auto& test) { return std::string(test.param.name); });

// Valid arguments that the brick answers with false.
TEST_F(BrickTest, OutOfRangeNumbersAnswerFalse)
{
    // All of these have the right number and kind of arguments, so they differ from the bad calls
    // above: the call succeeds and its answer is false.
    const Call rows[] = {
        {Op::SelectSlot, {N(5)}}, {Op::SelectSlot, {N(-1)}}, {Op::TaskBegin, {N(10)}}, {Op::TaskBegin, {N(-1)}},
        {Op::TaskStart, {N(10)}}, {Op::TaskStop, {N(10)}},   {Op::TaskStart, {N(0)}},  // slot 0 holds nothing yet
    };
    for (const Call& c : rows) {
        const auto r = call(c.op, c.args);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value, Value::flag(false)) << dravik::findOperation(static_cast<int>(c.op))->name << " " << c.args[0].toInt();
    }
    // The refused selections must not have moved the slot, nor may a refused TaskBegin have opened
    // a recording.
    const auto s = brick->snapshot();
    EXPECT_EQ(s.slot, 0);
    EXPECT_FALSE(s.recording);
}

// Every operation of the table, with valid arguments, answers with its result kind.
TEST_F(BrickTest, EveryOperationAnswersWithItsResultKind)
{
    // Builds arguments from the table's own description and lists by hand the operations that need
    // particular ones. A plain 2 would not do for SensorType, for instance, where type 2 is
    // refused.
    auto validArgs = [](const dravik::OperationInfo& info) {
        switch (info.op) {
        case Op::MotorsPower: return std::vector<Value>{M("02"), N(2), N(5)};
        case Op::SoundTone: return std::vector<Value>{N(440), N(20)};
        case Op::VariableSet: return std::vector<Value>{N(1), N(2), N(5)};
        case Op::SensorType: return std::vector<Value>{N(1), N(3)};
        case Op::SensorMode: return std::vector<Value>{N(1), N(4), N(0)};
        case Op::IfBegin:
        case Op::WhileBegin: return std::vector<Value>{N(0), N(1), N(0), N(2), N(45)};
        default: break;
        }
        std::vector<Value> args;
        // M stands for a motor list. Every other argument gets 2, which as a source means that the
        // next number is taken as it is.
        for (int i = 0; i < info.argCount(); ++i)
            args.push_back(info.args[i] == 'M' ? M("012") : N(2));
        return args;
    };
    for (const auto& info : dravik::operations()) {
        const bool inProgram = info.statement();
        // A new brick for each operation, so that no open recording or other trace of the one
        // before can sway the answer.
        make(1);
        if (inProgram) {
            // Block and wait operations are refused outside a recording, so every operation that
            // can be a statement is called inside one.
            ASSERT_TRUE(flag(Op::TaskBegin, {N(0)}));
        }
        const auto r = brick->call(info.dispId, dravik::CallKind::Method, validArgs(info));
        ASSERT_TRUE(r.ok()) << info.name << ": " << r.description.toStdString();
        const auto want = info.result == dravik::ResultKind::Number ? dravik::ValueKind::Int16 : dravik::ValueKind::Flag;
        EXPECT_EQ(r.value.kind(), want) << info.name;
        // TaskStart rightly answers false here, because the new brick has no program to start; its
        // kind has been checked all the same.
        if (want == dravik::ValueKind::Flag && info.op != Op::TaskStart) {
            EXPECT_TRUE(r.value.toFlag()) << info.name;
        }
    }
}

} // namespace
} // namespace brick::test
