// The brick's core on its own, through its plain interface, as the firmware
// uses it. Built twice: with the desktop's sizes and with the small target's
// (BRICK_CORE_SMALL), so the bounds and the small target's way of counting
// steps are tested here too.

#include "brick/core/Core.h"
#include "brick/core/Internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brick::core;
using Op = detail::Op;

// A fixed world that records what the core does to it: light is 100 everywhere and no contact is
// pressed, so a test's course depends on its program alone.
struct Ports final : brick::core::Ports {
    int light(uint8_t) override { return 100; }
    bool contact(uint8_t) override { return false; }
    void motorChanged(uint8_t output, const MotorState& state) override { motors.push_back({output, state}); }
    void soundStart(const Tone*, uint8_t) override { ++sounds; }
    void soundStop() override {}
    int batteryLevel() override { return battery; }
    void trace(uint8_t, uint8_t, uint16_t step, Opcode) override { steps.push_back(step); }

    std::vector<std::pair<int, MotorState>> motors;
    std::vector<int> steps;
    int sounds = 0;
    // A negative level stands for no measurement: the core then answers from its own model.
    int battery = -1;
};

Arg N(int v) { return {arg_kind::Int16, v, nullptr, 0}; }
// The argument only points at the text and does not copy it, so the text must outlive it. String
// literals do, which lets kBranches keep such arguments for the whole run.
Arg M(const char* text) { return {arg_kind::Text, 0, text, static_cast<uint16_t>(std::strlen(text))}; }

struct Step {
    Op op;
    std::vector<Arg> args;
};
using Body = std::vector<Step>;

// formatError returns the length it wrote, and that length, not the terminator, bounds the string.
std::string text(const Error& e)
{
    char buf[256];
    return std::string(buf, formatError(e, buf, sizeof(buf)));
}

// Every test gets a fresh state with seed 1. s refers into m_state, so m_state has to stay
// declared before it: members are initialised in the order of their declaration.
class Core : public ::testing::Test {
protected:
    Core() : m_state(std::make_unique<State>()), s(*m_state) { init(s, 1); }

    Outcome send(Op op, std::vector<Arg> args = {})
    {
        return call(s, ports, static_cast<int>(op), args.data(), static_cast<uint16_t>(args.size()));
    }
    // TaskEnd's answer for the body downloaded into `task` of the selected slot.
    int download(int task, const Body& body)
    {
        // Only the answer of TaskEnd counts; those of TaskBegin and the body are ignored, so a
        // refused statement shows up here only as far as TaskEnd reports it.
        send(Op::TaskBegin, {N(task)});
        for (const Step& st : body)
            send(st.op, st.args);
        return send(Op::TaskEnd).value;
    }
    // Takes the events out of the queue as it reads them. Tests also call it without using the
    // result, to clear what a download left behind.
    std::vector<Event> events()
    {
        std::vector<Event> all;
        Event e;
        while (popEvent(s, e))
            all.push_back(e);
        return all;
    }
    std::vector<uint8_t> blob() const
    {
        std::vector<uint8_t> bytes(storeSize(s));
        for (PoolSize i = 0; i < bytes.size(); ++i)
            bytes[i] = storeByte(s, i);
        return bytes;
    }
    // Reads into a buffer of the largest possible size and then shrinks it to the real count. A
    // missing program gives an empty list, just as a program without statements would.
    std::vector<Statement> statements(int slot, int task) const
    {
        std::vector<Statement> out(kMaxStatements);
        uint16_t count = 0;
        if (!programStatements(s, slot, task, out.data(), kMaxStatements, &count))
            return {};
        out.resize(count);
        return out;
    }

    std::unique_ptr<State> m_state;
    State& s;
    Ports ports;
};

// Two ifs, a loop and a while: every kind of jump, forwards and back.
const Body kBranches{
    {Op::LoopBegin, {N(2), N(2)}},                          // 0
    {Op::IfBegin, {N(0), N(0), N(2), N(2), N(0)}},          // 1  variable 0 == 0
    {Op::VariableSet, {N(0), N(2), N(1)}},                  // 2
    {Op::IfElse, {}},                                       // 3
    {Op::VariableSet, {N(0), N(2), N(0)}},                  // 4
    {Op::IfEnd, {}},                                        // 5
    {Op::LoopEnd, {}},                                      // 6
    {Op::WhileBegin, {N(0), N(1), N(2), N(2), N(0)}},       // 7  variable 1 == 0
    {Op::VariableSet, {N(1), N(2), N(1)}},                  // 8
    {Op::WhileEnd, {}},                                     // 9
    {Op::MotorsOn, {M("0")}},                               // 10
};

TEST_F(Core, TracedStepsFollowEveryJump)
{
    ASSERT_EQ(download(0, kBranches), 0);
    s.traced = true;
    EXPECT_TRUE(send(Op::TaskStart, {N(0)}).value);
    // The whole program runs inside the TaskStart call. In the first turn variable 0 is 0, so 2
    // sets it to 1 and the else at 3 jumps to 6; the loop goes back to 1, not 0. In the second
    // turn the if fails and continues at 4, behind the else. The while runs 8 once, fails at its
    // second test in 7 and leaves for 10.
    EXPECT_EQ(ports.steps, (std::vector<int>{0, 1, 2, 3, 6, 1, 4, 5, 6, 7, 8, 9, 7, 10}));
}

TEST_F(Core, UntracedStepsAreFoundAfterJumps)
{
    // where a task waits, and where a running fault happened, after loops and branches
    Body body = kBranches;
    body.push_back({Op::VariableSet, {N(3), N(2), N(9)}});    // 11
    // Source 0 makes the 3 a variable number, so the power is the 9 that step 11 stored.
    body.push_back({Op::MotorsPower, {M("0"), N(0), N(3)}});  // 12: power 9, held to 7
    body.push_back({Op::WaitFor, {N(2), N(50)}});             // 13
    ASSERT_EQ(download(0, body), 0);
    // Drops the events of the download, so that the single one expected below can only come from
    // the run.
    events();
    send(Op::TaskStart, {N(0)});
    // Starts at a value that is not the expected slot, so the check below fails if runningTask
    // leaves it untouched.
    uint8_t slot = 9;
    uint16_t at = 0;
    ASSERT_TRUE(runningTask(s, 0, &slot, &at));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(at, 13);
    const auto faults = events();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].values[0], running_fault::Power);
    char buf[128];
    EXPECT_EQ(std::string(buf, formatRunningFault(faults[0], buf, sizeof(buf))),
              "Aufgabe 0, Schritt 12: Leistung 9 liegt nicht in 0 bis 7, 7 gilt.");
    // The wait at 13 is for the constant 50, and 50 time units use it up exactly; the task has
    // nothing after it and ends.
    for (int i = 0; i < 50; ++i)
        step(s, ports);
    EXPECT_FALSE(runningTask(s, 0, &slot, &at));
}

TEST_F(Core, FormattedTextsAreCutWholeAndTerminated)
{
    // a firmware formats into small buffers: every cut is a whole-character prefix
    uint8_t d[] = "0„3";
    Error e = detail::noError();
    e.code = ErrorCode::MotorListBadDigit;
    e.text = reinterpret_cast<const char*>(d);
    e.textLength = static_cast<uint16_t>(std::strlen(e.text));
    // Byte offset and byte length of the wrong character: the quotation mark starts behind the
    // one-byte "0" and takes three bytes in UTF-8.
    e.values[0] = 1;
    e.values[1] = 3;
    const std::string full = text(e);
    ASSERT_EQ(full, "Die Motorliste „0„3“ enthält „„“; erlaubt sind die Ziffern 0, 1 und 2.");
    // Runs up to full.size() + 1, the first capacity that holds the whole text and its terminator.
    for (std::size_t capacity = 1; capacity <= full.size() + 1; ++capacity) {
        // Four guard bytes lie behind the capacity handed over; the first of them is checked below
        // to catch a write past the end.
        std::vector<char> buf(capacity + 4, '#');
        const std::size_t n = formatError(e, buf.data(), capacity);
        SCOPED_TRACE(capacity);
        ASSERT_LT(n, capacity);
        EXPECT_EQ(buf[n], '\0');
        EXPECT_EQ(buf[capacity], '#');
        EXPECT_EQ(full.compare(0, n, buf.data(), n), 0);
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte left out is not
        // one of them, the cut fell between two characters.
        EXPECT_TRUE(n == full.size() || (static_cast<uint8_t>(full[n]) & 0xC0) != 0x80);
    }
    EXPECT_EQ(formatError(e, nullptr, 0), 0u);
}

TEST_F(Core, OperationNamesAndFormatsComeFromTheTables)
{
    char buf[64];
    EXPECT_EQ(std::string(buf, copyOperationName(static_cast<uint8_t>(Op::MotorsPower), buf, sizeof(buf))), "MotorsPower");
    // 200 is no operation's ID: the length is 0, but the buffer must still be terminated.
    EXPECT_EQ(copyOperationName(200, buf, sizeof(buf)), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(std::string(buf, copyErrorFormat(ErrorCode::SoundRange, buf, sizeof(buf))), "Klang %1 liegt nicht in %2 bis %3.");
    const Outcome count = send(Op::MotorsPower, {M("0")});
    EXPECT_EQ(count.status, status::BadParamCount);
    EXPECT_EQ(text(count.error), "MotorsPower erwartet 3 Argumente, nicht 1.");
}

// A call by its row's index lands on the row of that dispatch ID: the core's table and the
// desktop's come from one list, and the index is all the desktop hands on.
TEST_F(Core, ARowIndexNamesTheSameOperationAsItsId)
{
    static constexpr uint8_t kIds[] = {
#define ROW_ID(name, id, args, result, where, closed) id,
        DRAVIK_OPERATIONS(ROW_ID)
#undef ROW_ID
    };
    ASSERT_EQ(sizeof(kIds), kOperationCount);
    const std::vector<Arg> tooMany(6, N(0));  // more than any operation takes: each row says which it is
    for (uint8_t row = 0; row < kOperationCount; ++row) {
        SCOPED_TRACE(static_cast<int>(kIds[row]));
        const Outcome out = callRow(s, ports, row, tooMany.data(), static_cast<uint16_t>(tooMany.size()));
        EXPECT_EQ(out.status, status::BadParamCount);
        // The error carries the dispatch ID, not the row, so comparing it with the list shows a
        // table whose order has shifted.
        EXPECT_EQ(out.error.op, kIds[row]);
    }
    // Finds the row by its ID instead of a fixed number, so that the test survives a reordered
    // list. The search has no end check and needs BatteryLevel to be in it.
    uint8_t batteryRow = 0;
    while (kIds[batteryRow] != static_cast<uint8_t>(Op::BatteryLevel))
        ++batteryRow;
    ports.battery = 2;
    const Outcome battery = callRow(s, ports, batteryRow, nullptr, 0);
    EXPECT_EQ(battery.kind, Outcome::Number);
    EXPECT_EQ(battery.value, 2);
    // The count itself is the first index past the table and must be refused, not read.
    EXPECT_EQ(callRow(s, ports, kOperationCount, nullptr, 0).status, status::MemberNotFound);
}

TEST_F(Core, MeasuredBatteryOverridesTheModel)
{
    EXPECT_EQ(send(Op::BatteryLevel).value, 5);
    ports.battery = 2;
    EXPECT_EQ(send(Op::BatteryLevel).value, 2);
}

TEST_F(Core, StoreRoundTripsThroughItsBlob)
{
    ASSERT_EQ(download(3, kBranches), 0);
    send(Op::SelectSlot, {N(4)});
    ASSERT_EQ(download(0, {{Op::SoundTone, {N(440), N(10)}}, {Op::MotorsToggle, {M("21")}}}), 0);
    const std::vector<uint8_t> kept = blob();

    auto other = std::make_unique<State>();
    // Another seed than the fixture's 1, so the two states do not start out alike.
    init(*other, 7);
    ASSERT_TRUE(restoreStore(*other, ports, kept.data(), static_cast<PoolSize>(kept.size())));
    EXPECT_EQ(other->slot, 4);
    for (int slot = 0; slot < kSlotCount; ++slot)
        for (int task = 0; task < kTaskCount; ++task) {
            const ProgramInfo a = programInfo(s, slot, task), b = programInfo(*other, slot, task);
            EXPECT_EQ(a.present, b.present);
            EXPECT_EQ(a.steps, b.steps);
            EXPECT_EQ(a.bytes, b.bytes);
        }
    const auto back = statements(4, 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].op, static_cast<uint8_t>(Op::MotorsToggle));
    // Digit n sets bit n, so "21" gives bits 2 and 1 whatever the order of the digits.
    EXPECT_EQ(back[1].motors, 0b110);
    EXPECT_EQ(back[0].n[0], 440);
}

TEST_F(Core, CorruptBlobsLeaveAnEmptyStore)
{
    ASSERT_EQ(download(2, kBranches), 0);
    send(Op::SelectSlot, {N(1)});
    ASSERT_EQ(download(5, {{Op::MotorsOn, {M("01")}}}), 0);
    const std::vector<uint8_t> good = blob();
    const std::size_t pool = 8;                                 // where the pool starts
    // Each program in the pool has a header of 6 bytes, then its statements. The cases below rely
    // on this layout: slot at 0, task at 1, step count at 2, first opcode at 6 and its first
    // operand at 7.
    const std::size_t second = pool + 6 + programInfo(s, 0, 2).bytes;  // the second program's header

    struct Change {
        std::size_t at;
        uint8_t value;
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;
        bool cut;     // the blob's last byte missing
        bool fixCrc;  // the blob whole, but what it says invalid
    };
    // The first three cases must fail at the length or the checksum. The others get a new
    // checksum, so that the check of the named field has to catch them. "A task twice" rewrites
    // the second header to slot 0, task 2, which the first program already has; mask 0x09 sets bit
    // 3, while the outputs end at 2.
    const Case cases[] = {
        {"cut short", {}, true, false},
        {"checksum", {{good.size() - 1, static_cast<uint8_t>(good.back() ^ 1)}}, false, false},
        {"a byte of a program", {{pool + 9, static_cast<uint8_t>(good[pool + 9] ^ 0x40)}}, false, false},
        {"magic", {{0, 'X'}}, false, true},
        {"version", {{2, 9}}, false, true},
        {"selected slot", {{3, kSlotCount}}, false, true},
        {"pool length", {{4, static_cast<uint8_t>(good[4] + 1)}}, false, true},
        {"slot of a program", {{pool, kSlotCount}}, false, true},
        {"task of a program", {{pool + 1, kTaskCount}}, false, true},
        {"a task twice", {{second, 0}, {second + 1, 2}}, false, true},
        {"step count", {{pool + 2, static_cast<uint8_t>(good[pool + 2] + 1)}}, false, true},
        {"no opcode", {{pool + 6, 0xEE}}, false, true},
        {"source out of range", {{pool + 7, 5}}, false, true},
        {"motor mask beyond the outputs", {{second + 7, 0x09}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        for (const Change& change : c.changes)
            bad[change.at] = change.value;
        if (c.cut)
            bad.pop_back();
        // Without this the stale checksum would refuse the blob first, and the field checks would
        // never be reached.
        if (c.fixCrc) {
            uint16_t crc = 0xFFFF;  // CRC-16/CCITT-FALSE over all but the last two bytes
            for (std::size_t i = 0; i + 2 < bad.size(); ++i) {
                crc = static_cast<uint16_t>(crc ^ (bad[i] << 8));
                for (int b = 0; b < 8; ++b)
                    crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
            }
            // The checksum is stored with its high byte first.
            bad[bad.size() - 2] = static_cast<uint8_t>(crc >> 8);
            bad[bad.size() - 1] = static_cast<uint8_t>(crc);
        }
        auto other = std::make_unique<State>();
        init(*other, 1);
        // A slot other than 0 beforehand makes the reset visible: a refused blob leaves a cleared
        // store, not the earlier one.
        other->slot = 3;
        EXPECT_FALSE(restoreStore(*other, ports, bad.data(), static_cast<PoolSize>(bad.size())));
        EXPECT_EQ(other->poolUsed, 0u);
        EXPECT_EQ(other->slot, 0);
        EXPECT_FALSE(programInfo(*other, 0, 2).present);
    }
}

TEST_F(Core, RestoringStopsWhatRunsAndAbandonsARecording)
{
    // The wait keeps the task alive with motor 1 on, so that restoring has something to stop.
    ASSERT_EQ(download(0, {{Op::MotorsOn, {M("1")}}, {Op::WaitFor, {N(2), N(100)}}}), 0);
    const std::vector<uint8_t> kept = blob();
    send(Op::TaskStart, {N(0)});
    // Opens a recording that is never finished. After the restore TaskEnd must find none open, or
    // the old recording would end up in the new store.
    send(Op::TaskBegin, {N(1)});
    ASSERT_TRUE(restoreStore(s, ports, kept.data(), static_cast<PoolSize>(kept.size())));
    uint8_t slot;
    uint16_t step;
    EXPECT_FALSE(runningTask(s, 0, &slot, &step));
    EXPECT_FALSE(s.motors[1].state.on);
    EXPECT_EQ(send(Op::TaskEnd).value, download_error::NotRecording);
    EXPECT_TRUE(programInfo(s, 0, 0).present);
}

TEST_F(Core, SoundQueueHoldsItsBound)
{
    for (int i = 0; i < kSoundQueueBound; ++i)
        ASSERT_TRUE(send(Op::SoundTone, {N(200 + i), N(10)}).value) << i;
    // One sound more than the queue holds. The refusal is a fault with a text, not just a false
    // answer.
    const Outcome full = send(Op::SoundSystem, {N(1)});
    EXPECT_EQ(full.kind, Outcome::Fault);
    EXPECT_EQ(text(full.error), "Die Klangwarteschlange des Bausteins ist voll (" + std::to_string(kSoundQueueBound) +
                                    " Klänge); dieser Klang entfällt.");
    EXPECT_EQ(soundCount(s), kSoundQueueBound);
    // Each tone lasts 10, so ten units for each queued one play the queue empty.
    for (int i = 0; i < 10 * kSoundQueueBound; ++i)
        step(s, ports);
    EXPECT_EQ(soundCount(s), 0);
    // Every accepted sound was started once, and the refused one never.
    EXPECT_EQ(ports.sounds, kSoundQueueBound);
}

TEST_F(Core, RunningFaultsBeyondTheBoundAreDropped)
{
    // a loop that never waits reports a held power at every turn
    ASSERT_EQ(download(0, {{Op::VariableSet, {N(0), N(2), N(-1)}},
                           {Op::LoopBegin, {N(2), N(0)}},
                           {Op::MotorsPower, {M("0"), N(0), N(0)}},
                           {Op::LoopEnd, {}}}),
              0);
    events();
    send(Op::TaskStart, {N(0)});
    const auto run = [&] {
        // A turn of the loop is two statements, MotorsPower and LoopEnd, and reports one fault.
        // Filling the queue thus takes twice the limit in statements, divided by the statements
        // per time unit; the 4 extra units cover the rounding and the two statements before the
        // loop.
        for (int i = 0; i < 2 * kPendingEventLimit / kStatementsPerUnit + 4; ++i)
            step(s, ports);
    };
    run();
    EXPECT_EQ(events().size(), static_cast<std::size_t>(kPendingEventLimit));
    // a download's events still find room beside a full queue of faults
    run();
    send(Op::SelectSlot, {N(1)});
    ASSERT_EQ(download(0, {}), 0);
    const auto after = events();
    // The limit binds the faults only: the download's two events come on top of it, behind the
    // faults already waiting.
    ASSERT_EQ(after.size(), static_cast<std::size_t>(kPendingEventLimit + 2));
    EXPECT_EQ(after[kPendingEventLimit].id, event::DownloadSize);
    EXPECT_EQ(after[kPendingEventLimit + 1].id, event::DownloadDone);
}

TEST_F(Core, AFullPoolRefusesTheDownloadAndKeepsTheStore)
{
    // the largest programs there are, until the pool has no room left
    Body largest;
    // Pairs of if and end fill the statement limit without nesting, and IfBegin takes five
    // arguments, more than any other operation.
    for (int i = 0; i < kMaxStatements / 2; ++i) {
        largest.push_back({Op::IfBegin, {N(2), N(1), N(0), N(2), N(0)}});
        largest.push_back({Op::IfEnd, {}});
    }
    int stored = 0, answer = 0;
    // Both loops stop at the first answer other than 0, so answer keeps the reason of the refusal
    // and stored counts the downloads before it.
    for (int slot = 0; slot < kSlotCount && answer == 0; ++slot) {
        send(Op::SelectSlot, {N(slot)});
        for (int task = 0; task < kTaskCount && answer == 0; ++task)
            if ((answer = download(task, largest)) == 0)
                ++stored;
    }
#ifdef BRICK_CORE_SMALL
    EXPECT_EQ(answer, download_error::TooLarge);
    ASSERT_GT(stored, 0);
    // what was stored is whole, and a download over a stored task keeps the old one when it does not fit
    send(Op::SelectSlot, {N(0)});
    // Even a body of the same size is refused, as the old program keeps its room until the new one
    // is stored.
    EXPECT_EQ(download(0, largest), download_error::TooLarge);
    EXPECT_EQ(programInfo(s, 0, 0).steps, kMaxStatements);
    EXPECT_EQ(statements(0, 0).size(), static_cast<std::size_t>(kMaxStatements));
    EXPECT_EQ(download(0, {{Op::MotorsOn, {M("0")}}}), 0);
    EXPECT_EQ(download(1, largest), 0);  // the room the smaller one left
#else
    // With the desktop's sizes the pool holds the largest program in every task of every slot, so
    // no download is refused.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(stored, kSlotCount * kTaskCount);
#endif
}

} // namespace
