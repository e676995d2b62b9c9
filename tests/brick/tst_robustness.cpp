// Bad input from a peer never breaks the brick: seeded random streams of
// calls, valid and not, with time passing between them; after every call the
// answer is well formed and the state is within its bounds.

#include "BrickFixture.h"
#include "brick/VirtualBrick.h"
#include "brick/Random.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brick::test {
namespace {

using dravik::Value;

// Draws pseudo-random calls from one seed, sends them to the brick and checks its answers and
// snapshots along the way. Stream supplies argument values and whole programs; RandomCalls mixes
// them with steps of brick time and counts stored downloads and started tasks, so a stream that
// collects only refusals fails too. The last test leaves chance aside and hands the brick table
// rows directly. Every random draw goes through the one generator in Stream, so adding or
// reordering a draw changes what a seed produces from there on.
class Stream {
public:
    explicit Stream(std::uint32_t seed) : m_r(seed) {}
    // Gives 0 to n - 1, as draw takes the highest result and not a count. n must be at least 1,
    // and callers index arrays with the result unchecked.
    int pick(int n) { return m_r.draw(n - 1); }

    Value number()
    {
        // One value in four spans the whole 16-bit range, since pick(65536) - 32768 runs from
        // -32768 to 32767. The others come from this list, because uniform draws would seldom hit
        // a small slot, source or power.
        static const int edges[] = {-32768, -1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 20, 45, 50, 100, 440, 32767};
        return pick(4) == 0 ? Value::int16(static_cast<std::int16_t>(pick(65536) - 32768))
                            : Value::int16(static_cast<std::int16_t>(edges[pick(std::size(edges))]));
    }
    Value motors()
    {
        static const char* lists[] = {"0", "1", "2", "02", "012", "210", "", "3", "00", "0123", "a", "0 2"};
        return Value::text(QString::fromLatin1(lists[pick(std::size(lists))]));
    }
    Value any()
    {
        // Outcomes 4 and 5 both reach default, so a third of the values are plain numbers. The
        // int32 case runs from -100000 to 99999, well past 16 bits.
        switch (pick(6)) {
        case 0: return Value();
        case 1: return Value::flag(pick(2) == 1);
        case 2: return Value::int32(pick(200000) - 100000);
        case 3: return motors();
        default: return number();
        }
    }

    // A small, mostly valid program: blocks balanced, codes in range, so it runs.
    void program(Body& out, int depth)
    {
        auto src = [&] { static const int codes[] = {0, 2, 2, 4, 9, 13}; return codes[pick(6)]; };
        auto small = [&] { return Value::int16(static_cast<std::int16_t>(pick(8))); };
        auto cond = [&] {
            // Braced lists are evaluated left to right, so these five draws keep their order and a
            // seed gives the same program under any compiler.
            return std::vector<Value>{N(src()), small(), N(pick(4)), N(src()), small()};
        };
        for (int n = pick(5); n >= 0; --n) {
            // Depths 0 to 2 may open blocks; at depth 3 pick(5) leaves only cases 0 to 4, which
            // ends the recursion. Each level adds one to five entries, because n counts down from
            // pick(5) through 0.
            switch (depth < 3 ? pick(9) : pick(5)) {
            case 0: out.push_back({Op::MotorsOn, {motors()}}); break;
            case 1: out.push_back({Op::MotorsToggle, {motors()}}); break;
            case 2: out.push_back({Op::MotorsPower, {motors(), N(src()), small()}}); break;
            case 3: out.push_back({Op::VariableSet, {small(), N(src()), small()}}); break;
            case 4: out.push_back({Op::WaitFor, {N(2), small()}}); break;
            case 5: out.push_back({Op::SoundTone, {N(440), N(1 + pick(5))}}); break;
            case 6:
                out.push_back({Op::LoopBegin, {N(2), small()}});
                program(out, depth + 1);
                out.push_back({Op::LoopEnd, {}});
                break;
            case 7:
                out.push_back({Op::WhileBegin, cond()});
                program(out, depth + 1);
                // One unit of waiting per pass makes a loop whose condition stays true use up
                // brick time.
                out.push_back({Op::WaitFor, {N(2), N(1)}});
                out.push_back({Op::WhileEnd, {}});
                break;
            default:
                out.push_back({Op::IfBegin, cond()});
                program(out, depth + 1);
                if (pick(2)) {
                    out.push_back({Op::IfElse, {}});
                    program(out, depth + 1);
                }
                out.push_back({Op::IfEnd, {}});
                break;
            }
        }
    }

private:
    Random m_r;
};

class RandomCalls : public BrickTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomCalls, LeaveTheBrickSound)
{
    Stream in(GetParam());
    const auto ops = dravik::operations();
    int started = 0, accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Of twenty outcomes, 0 passes time, 1 sends an arbitrary id, 2 a known operation with
        // arguments of any kind, and 3 downloads a program. The other sixteen call a known
        // operation with arguments of the expected kind, though their values may still be out of
        // range.
        const int choice = in.pick(20);
        if (choice == 0) {
            brick->advance(in.pick(30));
            continue;
        }
        if (choice == 3) {
            Body body;
            in.program(body, 0);
            // the window's download frame: OpenLink ends whatever recording the stream left open
            call(Op::OpenLink);
            call(Op::SelectSlot, {N(in.pick(kSlotCount))});
            call(Op::TaskBegin, {N(in.pick(3))});
            for (const Call& c : body)
                call(c.op, c.args);
            if (call(Op::TaskEnd).value == Value::int16(0))
                ++accepted;
            continue;
        }
        const dravik::OperationInfo* info = &ops[static_cast<std::size_t>(in.pick(static_cast<int>(ops.size())))];
        int dispId = info->dispId;
        std::vector<Value> args;
        if (choice == 1) {
            dispId = in.pick(100);  // anything at all
            for (int a = in.pick(6); a > 0; --a)
                args.push_back(in.any());
        } else {
            for (int a = 0; a < info->argCount(); ++a)
                args.push_back(choice == 2 ? in.any() : info->args[a] == 'M' ? in.motors() : in.number());
        }
        const auto r = brick->call(dispId, dravik::CallKind::Method, args);
        const auto* called = dravik::findOperation(dispId);
        if (r.ok()) {
            // An id outside the table must not succeed. The assertion also ends the test on null,
            // which the uses of called further down depend on.
            ASSERT_NE(called, nullptr);
            const auto want = called->result == dravik::ResultKind::Number ? dravik::ValueKind::Int16 : dravik::ValueKind::Flag;
            ASSERT_EQ(r.value.kind(), want) << called->name;
        } else {
            ASSERT_FALSE(r.description.isEmpty()) << dispId;
        }

        if (r.ok() && called->op == Op::TaskStart && r.value.toFlag())
            ++started;
        if (r.ok() && called->op == Op::TaskEnd && r.value.toInt() == 0)
            ++accepted;
        const auto s = brick->snapshot();
        for (const auto& m : s.motors)
            ASSERT_TRUE(m.power >= 0 && m.power <= 7);
        ASSERT_LE(s.sounds, kSoundQueueBound);
        for (const auto& run : s.running) {
            const auto& progs = s.programs[static_cast<std::size_t>(run.slot)];
            // A running task must still have its program in the slot it was started from. Its step
            // may equal the step count, but not exceed it.
            auto it = std::find_if(progs.begin(), progs.end(), [&](const ProgramInfo& p) { return p.task == run.task; });
            ASSERT_NE(it, progs.end());
            ASSERT_LE(run.step, it->steps);
        }
        if (s.recording) {
            ASSERT_LE(s.recording->step, kMaxStatements);
        }
        // The JSON is parsed only on multiples of 97, and only when that turn was neither a time
        // step nor a download, as those continue the loop earlier.
        if (i % 97 == 0) {
            const auto doc = QJsonDocument::fromJson(brick->stateJson());
            ASSERT_TRUE(doc.isObject());
            ASSERT_EQ(doc.object()["variables"].toArray().size(), kVariableCount);
        }
    }
    // the stream must reach the interesting states, or it proves little
    EXPECT_GT(accepted, 100);
    EXPECT_GT(started, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCalls, ::testing::Values(1u, 2u, 3u, 4u, 5u));

// The brick takes the row a call was resolved to as it stands: each row, the table's own or
// a copy made elsewhere, reaches its own operation (too many arguments make it say its name).
TEST_F(BrickTest, EveryRowReachesItsOwnOperation)
{
    // Six must stay above the argument count of every row, or the call would no longer be refused
    // for its count.
    const std::vector<Value> tooMany(6, Value::int16(0));
    for (const dravik::OperationInfo& row : dravik::operations()) {
        const dravik::OperationInfo copy = row;
        // The copy has the same content but no index, so a row's index depends on its place in the
        // table.
        ASSERT_EQ(dravik::operationIndex(copy), -1);
        for (const dravik::OperationInfo* given : {&row, &copy}) {
            const auto r = brick->call(*given, dravik::CallKind::Method, tooMany);
            EXPECT_EQ(r.status, dravik::status::BadParamCount) << row.name;
            // The space after the name keeps a row from passing with the message of another whose
            // name merely begins the same way.
            EXPECT_TRUE(r.description.startsWith(QLatin1String(row.name) + QLatin1Char(' '))) << r.description.toStdString();
        }
    }
}

} // namespace
} // namespace brick::test
