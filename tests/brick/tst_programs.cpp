// The six built-in bodies as the window sends them, run on the stepped clock
// in a scripted world; each row carries the motor timeline it must produce.

#include "BrickFixture.h"
#include "brick/Random.h"

namespace brick::test {
namespace {

using Steps = std::vector<ScriptedEnvironment::Step>;

struct BuiltIn {
    const char* name;
    int slot;
    std::vector<const Body*> downloads;  // in order, into the same slot
    Steps light1;                        // light readings of input 1
    int stopAt;                          // TaskStop (0) then, or -1
    int runFor;
    const char* timeline;
    int endsAt;                          // the unit in which the task ends by itself, or -1
};

class BuiltInPrograms : public BrickTest, public ::testing::WithParamInterface<BuiltIn> {};

TEST_P(BuiltInPrograms, RunsAsDescribed)
{
    const BuiltIn& p = GetParam();
    env.setLight(1, p.light1);
    for (const Body* body : p.downloads)
        ASSERT_EQ(download(p.slot, *body), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    for (int t = 0; t < p.runFor; ++t) {
        if (t == p.stopAt) {
            ASSERT_TRUE(flag(Op::TaskStop, {N(0)}));
        }
        brick->advance(1);
        if (p.endsAt >= 0) {
            ASSERT_EQ(running(), t + 1 < p.endsAt) << "at " << t + 1;
        }
    }
    EXPECT_EQ(timeline(), p.timeline);
    if (p.endsAt < 0) {
        EXPECT_EQ(running(), p.stopAt < 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BuiltInPrograms,
    ::testing::Values(
        BuiltIn{"TwiceForward", 0, {&kTwiceForward}, {}, -1, 210, "0:FFF 50:fff 100:FFF 150:fff", 200},
        BuiltIn{"Square", 1, {&kSquare}, {}, -1, 1300,
                "0:FFF 200:FFB 310:FFF 510:FFB 620:FFF 820:FFB 930:FFF 1130:FFB 1240:fff", 1240},
        BuiltIn{"SquareStoppedEarly", 1, {&kSquare}, {}, 250, 300, "0:FFF 200:FFB 250:ffb", -1},
        // bright paper, then the edge: exactly 45 ends the wait as well as 30 does
        BuiltIn{"Sheet", 3, {&kSheet}, {{0, 100}, {50, 45}, {60, 80}, {150, 30}, {160, 90}}, 300, 320,
                "0:FFF 50:BBB 70:FBB 90:FFF 150:BBB 170:FBB 190:FFF 300:fff", -1},
        BuiltIn{"SheetRepeatsUntilStopped", 3, {&kSheet}, {{0, 100}, {50, 45}, {60, 80}}, -1, 2000,
                "0:FFF 50:BBB 70:FBB 90:FFF", -1},
        // dark track, bright beside it. At 70 the reading 45 ends the turn and, read again, the
        // straight run too, so the vehicle flips between both within its statement share until 71 reads 20.
        BuiltIn{"TrackRight", 4, {&kTrackRight}, {{0, 20}, {40, 60}, {70, 45}, {71, 20}, {100, 80}, {130, 30}}, 200, 220,
                "0:FfF 40:FfB 71:FfF 100:FfB 130:FfF 200:fff", -1},
        BuiltIn{"TrackBothWaysReplacesTrackRight", 4, {&kTrackRight, &kTrackBothWays},
                {{0, 20}, {40, 60}, {90, 30}, {120, 70}, {150, 45}, {151, 20}}, 250, 260,
                "0:FfF 40:BfF 60:FfB 90:FfF 120:BfF 140:FfB 150:BfF 170:FfF 250:fff", -1}),
    [](const auto& test) { return std::string(test.param.name); });

// Five obstacles, each turn chosen by a seeded draw; a draw of exactly 50 takes the second turn.
TEST_F(BrickTest, ObstacleProgramTurnsByDrawAndStopsAfterFifth)
{
    std::uint32_t seed = 1;
    std::vector<int> draws;
    for (;; ++seed) {
        Random r(seed);
        draws.clear();
        for (int i = 0; i < 5; ++i)
            draws.push_back(r.draw(100));
        const bool fifty = std::find(draws.begin(), draws.end(), 50) != draws.end();
        const bool above = std::any_of(draws.begin(), draws.end(), [](int d) { return d > 50; });
        if (fifty && above)
            break;
    }
    make(seed);
    const int contacts[] = {30, 200, 400, 600, 800};
    Steps contact;
    for (int c : contacts) {
        contact.push_back({c, 1});
        contact.push_back({c + 5, 0});
    }
    env.setContact(0, contact);
    ASSERT_EQ(download(2, kObstacle), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(1000);

    std::string want = "0:FFF";
    for (int i = 0; i < 5; ++i) {
        const int c = contacts[i];
        want += " " + std::to_string(c) + ":BBB";
        want += " " + std::to_string(c + 100) + (draws[static_cast<std::size_t>(i)] > 50 ? ":FBB" : ":BBF");
        want += " " + std::to_string(c + 150) + (i < 4 ? ":FFF" : ":fff");
    }
    EXPECT_EQ(timeline(), want);
    EXPECT_FALSE(running());
    EXPECT_EQ(brick->snapshot().sensors[0].type, 1);
}

TEST_F(BrickTest, ObstacleProgramKeepsDrivingUntilTheFifthContact)
{
    env.setContact(0, {{30, 1}, {31, 0}});
    ASSERT_EQ(download(2, kObstacle), 0);
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(5000);
    EXPECT_TRUE(running());
    EXPECT_EQ(brick->snapshot().motors[0].on, true);
}

} // namespace
} // namespace brick::test
