// The program store as data: it tells its keeper when it changed, gives back
// what was downloaded, and takes a kept store back whole or not at all.

#include "BrickFixture.h"

namespace brick::test {
namespace {

// A stepped brick that counts the changes it reports to its keeper.
struct StoredBrick {
    StoredBrick()
    {
        BrickOptions o;
        o.clock = &clock;
        o.storeChanged = [this] { ++changes; };
        brick = std::make_unique<VirtualBrick>(o);
    }
    dravik::CallResult call(Op op, std::vector<dravik::Value> args = {})
    {
        return brick->call(static_cast<int>(op), args.empty() ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method, args);
    }
    void download(int slot, const Body& body)
    {
        call(Op::SelectSlot, {N(slot)});
        call(Op::TaskBegin, {N(0)});
        for (const Call& c : body)
            call(c.op, c.args);
        call(Op::TaskEnd);
    }

    SteppedClock clock;
    std::unique_ptr<VirtualBrick> brick;
    int changes = 0;
};

class Store : public ::testing::Test, public StoredBrick {};

TEST_F(Store, TellsItsKeeperOfStoredDownloadsAndOtherSlotsOnly)
{
    download(0, kTwiceForward);
    EXPECT_EQ(changes, 1);  // slot 0 was selected already
    download(1, kSquare);
    EXPECT_EQ(changes, 3);  // another slot, then the program
    call(Op::SelectSlot, {N(1)});
    download(1, {{Op::LoopBegin, {N(2), N(2)}}});  // refused at TaskEnd: nothing stored
    call(Op::MotorsOn, {M("0")});
    call(Op::TaskStart, {N(0)});
    brick->advance(10);
    EXPECT_EQ(changes, 3);
}

TEST_F(Store, GivesBackTheStatementsAsDownloaded)
{
    download(2, kObstacle);
    download(4, kTrackBothWays);
    const StoredPrograms store = brick->storedPrograms();
    EXPECT_EQ(store.slot, 4);
    ASSERT_EQ(store.tasks.size(), 2u);
    const std::pair<const StoredTask*, const Body*> pairs[] = {{&store.tasks[0], &kObstacle}, {&store.tasks[1], &kTrackBothWays}};
    for (const auto& [task, body] : pairs) {
        ASSERT_EQ(task->statements.size(), body->size());
        for (std::size_t i = 0; i < body->size(); ++i) {
            EXPECT_EQ(task->statements[i].op, (*body)[i].op) << i;
            EXPECT_EQ(statementArguments(task->statements[i]), (*body)[i].args) << i;
        }
    }
}

TEST_F(Store, TakesAKeptStoreBackWholeOrNotAtAll)
{
    download(1, kSquare);
    const StoredPrograms kept = brick->storedPrograms();

    StoredBrick other;
    other.download(0, kTwiceForward);
    StoredPrograms faulty = kept;
    faulty.tasks.push_back({3, 0, {Statement{Op::LoopEnd}}});  // a stray closer
    const dravik::Result<> why = other.brick->restorePrograms(faulty);
    ASSERT_FALSE(why.ok());
    EXPECT_NE(why.description.indexOf(QStringLiteral("Slot 3, Aufgabe 0")), -1) << why.description.toStdString();
    EXPECT_EQ(other.brick->storedPrograms().tasks.size(), 1u);  // still "2 x VOR" alone
    EXPECT_EQ(other.brick->storedPrograms().tasks[0].slot, 0);

    StoredPrograms twice = kept;
    twice.tasks.push_back(kept.tasks[0]);
    EXPECT_FALSE(other.brick->restorePrograms(twice).ok());
    StoredPrograms badSlot = kept;
    badSlot.slot = 5;
    EXPECT_FALSE(other.brick->restorePrograms(badSlot).ok());

    EXPECT_TRUE(other.brick->restorePrograms(kept).ok());
    EXPECT_EQ(other.brick->storedPrograms(), kept);  // replaced: "2 x VOR" is gone
    EXPECT_EQ(other.changes, 1);  // putting a store back is not a change to keep
    EXPECT_TRUE(other.call(Op::TaskStart, {N(0)}).value.toFlag());
    other.brick->advance(1);
    EXPECT_TRUE(other.brick->snapshot().motors[0].on);
}

} // namespace
} // namespace brick::test
