// What the brick shows and plays: the STATE JSON, the sound queue, the battery, events.

#include "BrickFixture.h"
#include "brick/VirtualBrick.h"
#include "brick/ToneSynth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brick::test {
namespace {

using dravik::Value;

// Puts a brick into a known state through its public calls and compares what it then reports, as
// snapshot, JSON, events or played sounds, with exact figures. The fixture's env feeds the inputs,
// and its sound and events members collect what the brick sends out. Brick time moves only through
// advance, so most tests can count in whole units. Two work differently: the motor stamps are held
// against the real monotonic clock, and the synth is tested without a brick.
TEST_F(BrickTest, StateJsonHasTheLinkMembers)
{
    env.setLight(1, {{0, 45}});
    ASSERT_EQ(download(1, kSquare), 0);
    ASSERT_TRUE(flag(Op::SensorType, {N(1), N(3)}));
    ASSERT_TRUE(flag(Op::SensorMode, {N(1), N(4), N(0)}));
    ASSERT_TRUE(flag(Op::VariableSet, {N(31), N(2), N(-7)}));
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    brick->advance(3);
    ASSERT_TRUE(flag(Op::SoundSystem, {N(5)}));
    // This recording stays open, which is why the JSON below has a recording member with 0 steps
    // for slot 1, task 2.
    ASSERT_TRUE(flag(Op::TaskBegin, {N(2)}));

    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(brick->stateJson(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(o["time"].toInt(), 3);
    const QJsonArray motors = o["motors"].toArray();
    ASSERT_EQ(motors.size(), 3);
    // Whole objects are compared, so an added member fails the test as surely as a missing one.
    // That includes onAtNs, which this brick does not write.
    EXPECT_EQ(motors[0].toObject(), (QJsonObject{{"on", true}, {"forward", true}, {"power", 3}, {"task", true}, {"brake", false}}));
    const QJsonArray sensors = o["sensors"].toArray();
    ASSERT_EQ(sensors.size(), 3);
    // Raw falls from 1023 in the dark to 0 at full light: 1023 * 55 / 100 = 562.65, rounded to
    // 563. Back again, 460 / 1023 is 44.97 percent, shown as 45.
    EXPECT_EQ(sensors[1].toObject(), (QJsonObject{{"type", 3}, {"mode", 4}, {"slope", 0}, {"raw", 563}, {"value", 45}}));
    const QJsonArray vars = o["variables"].toArray();
    ASSERT_EQ(vars.size(), 32);
    EXPECT_EQ(vars[31].toInt(), -7);
    EXPECT_EQ(o["slot"].toInt(), 1);
    const QJsonArray programs = o["programs"].toArray();
    ASSERT_EQ(programs.size(), 5);
    EXPECT_TRUE(programs[0].toArray().isEmpty());
    EXPECT_EQ(programs[1].toArray()[0].toObject()["task"].toInt(), 0);
    EXPECT_EQ(programs[1].toArray()[0].toObject()["steps"].toInt(), 9);
    EXPECT_EQ(o["running"].toArray(), (QJsonArray{QJsonObject{{"slot", 1}, {"task", 0}, {"step", 3}}}));
    EXPECT_EQ(o["battery"].toInt(), 5);
    EXPECT_EQ(o["sounds"].toInt(), 1);
    EXPECT_EQ(o["recording"].toObject(), (QJsonObject{{"slot", 1}, {"task", 2}, {"steps", 0}}));
}

std::int64_t onAtNs(const QByteArray& state, int motor)
{
    const QJsonValue v = QJsonDocument::fromJson(state).object()["motors"].toArray()[motor].toObject()["onAtNs"];
    // A missing member would also convert to 0, the stamp of a motor that never started, so the
    // kind is checked first. It is an EXPECT because the ASSERT macros need a function returning
    // void.
    EXPECT_TRUE(v.isDouble()) << "no onAtNs for motor " << motor;
    return v.toInteger();
}

// Another process times a command to the motor by these stamps, so each must be the moment
// that output went from off to on: not moved by a repeated on, a direction or a power.
TEST_F(BrickTest, MotorStartsAreStampedOnTheMonotonicClock)
{
    make(1, true);
    EXPECT_EQ(onAtNs(brick->stateJson(), 0), 0);
    const std::int64_t before = dravik::monotonicNs();
    ASSERT_TRUE(flag(Op::MotorsOn, {M("02")}));
    const std::int64_t after = dravik::monotonicNs();
    const QByteArray first = brick->stateJson();
    const std::int64_t at0 = onAtNs(first, 0), at2 = onAtNs(first, 2);
    // With at0 no later than at2, these three checks place both stamps between the two clock
    // readings around the call.
    EXPECT_GE(at0, before);
    EXPECT_LE(at2, after);
    EXPECT_LE(at0, at2);
    EXPECT_EQ(onAtNs(first, 1), 0);

    ASSERT_TRUE(flag(Op::MotorsOn, {M("0")}));
    ASSERT_TRUE(flag(Op::MotorsBackward, {M("0")}));
    ASSERT_TRUE(flag(Op::MotorsPower, {M("0"), N(2), N(7)}));
    EXPECT_EQ(onAtNs(brick->stateJson(), 0), at0);

    ASSERT_TRUE(flag(Op::MotorsOff, {M("0")}));
    EXPECT_EQ(onAtNs(brick->stateJson(), 0), at0);  // the last start, not the stop
    ASSERT_TRUE(flag(Op::MotorsOn, {M("0")}));
    // Being later than at2 also makes it later than at0, the previous start of this motor.
    EXPECT_GT(onAtNs(brick->stateJson(), 0), at2);
}

TEST_F(BrickTest, SensorScales)
{
    struct Row {
        int type, mode, light, contact, raw, value;
    };
    const Row rows[] = {
        {3, 4, 100, 0, 0, 100}, {3, 4, 0, 0, 1023, 0}, {3, 4, 45, 0, 563, 45}, {3, 0, 50, 0, 512, 512},
        {1, 1, 100, 1, 0, 1},   {1, 1, 100, 0, 1023, 0}, {1, 0, 0, 1, 0, 0},
        // a passive input does not see the light, only a switch that closes it
        {0, 4, 100, 0, 1023, 0}, {1, 4, 100, 0, 1023, 0}, {0, 1, 0, 1, 0, 1},
        // a closed switch pulls a light input to 0 as well
        {3, 4, 0, 1, 0, 100},
    };
    for (const Row& r : rows) {
        // Light and contact are both set for each row, so nothing carries over from the row
        // before. The snapshot reads them without any advance.
        env.setLight(2, {{0, r.light}});
        env.setContact(2, {{0, r.contact}});
        ASSERT_TRUE(flag(Op::SensorType, {N(2), N(r.type)}));
        ASSERT_TRUE(flag(Op::SensorMode, {N(2), N(r.mode), N(0)}));
        const auto s = brick->snapshot().sensors[2];
        EXPECT_EQ(s.raw, r.raw) << r.type << "/" << r.mode << " light " << r.light;
        EXPECT_EQ(s.value, r.value) << r.type << "/" << r.mode << " light " << r.light;
    }
    // every light reading survives the round trip through the raw value
    ASSERT_TRUE(flag(Op::SensorType, {N(1), N(3)}));
    ASSERT_TRUE(flag(Op::SensorMode, {N(1), N(4), N(0)}));
    // Neighbouring percentages lie 10.23 raw steps apart, while rounding raw shifts it by at most
    // half a step, about 0.05 percent. Rounding back therefore finds the same percentage; cutting
    // off would turn 45 into 44.
    for (int light = 0; light <= 100; ++light) {
        env.setLight(1, {{0, light}});
        ASSERT_EQ(brick->snapshot().sensors[1].value, light);
    }
}

// Sources 9 and 13 give what STATE shows as the input's value: the reading follows
// the set-up, so a light program reads nothing until it has powered its sensor.
TEST_F(BrickTest, SensorSourcesReadTheInputAsConfigured)
{
    struct Row {
        int type, mode, light, contact, reads;
    };
    // At light 80 a powered input has raw 1023 * 20 / 100 = 204.6, read as 205 in mode 0 and as 80
    // in mode 4. The unpowered input stays at 1023, which mode 4 turns into 0.
    const Row rows[] = {
        {0, 0, 80, 0, 1023}, {3, 4, 80, 0, 80}, {3, 0, 80, 0, 205}, {1, 1, 80, 0, 0}, {1, 1, 80, 1, 1}, {0, 4, 80, 0, 0},
    };
    for (const Row& r : rows) {
        env.setLight(0, {{0, r.light}});
        env.setContact(0, {{0, r.contact}});
        ASSERT_TRUE(flag(Op::SensorType, {N(0), N(r.type)}));
        ASSERT_TRUE(flag(Op::SensorMode, {N(0), N(r.mode), N(0)}));
        for (const int source : {9, 13}) {
            ASSERT_TRUE(flag(Op::VariableSet, {N(3), N(source), N(0)}));
            EXPECT_EQ(brick->snapshot().variables[3], r.reads) << "source " << source << ", type " << r.type << ", mode " << r.mode;
        }
    }
}

TEST_F(BrickTest, SoundsPlayInCallOrderOneAfterAnother)
{
    EXPECT_TRUE(flag(Op::SoundTone, {N(440), N(20)}));
    EXPECT_TRUE(flag(Op::SoundSystem, {N(5)}));
    EXPECT_TRUE(flag(Op::SoundTone, {N(880), N(40)}));
    EXPECT_EQ(brick->snapshot().sounds, 3);
    EXPECT_EQ(brick->snapshot().tone, 440);
    // Three sounds are queued, but the output has received one: an item is handed over when its
    // turn comes, not when it is called for.
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], (std::vector<Tone>{{440, 20}}));

    brick->advance(19);
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(brick->snapshot().tone, 440);
    // Unit 20 ends the first tone and starts the next item within the same advance. The count
    // includes the sound now playing, hence 2.
    brick->advance(1);
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[1], builtInSound(5));
    EXPECT_EQ(brick->snapshot().sounds, 2);
    EXPECT_EQ(brick->snapshot().tone, 784);
    brick->advance(8);  // the confirmation sound's rest
    // Tone 0 means a rest here and an empty queue at the end; only the sound count tells them
    // apart.
    EXPECT_EQ(brick->snapshot().tone, 0);
    EXPECT_EQ(brick->snapshot().sounds, 2);
    brick->advance(2);
    EXPECT_EQ(brick->snapshot().tone, 1047);
    // The last 12 units of the built-in sound, then the 40 of the 880 tone, which starts in the
    // middle of this one advance.
    brick->advance(12 + 40);
    ASSERT_EQ(sound.played.size(), 3u);
    EXPECT_EQ(brick->snapshot().sounds, 0);
    EXPECT_EQ(brick->snapshot().tone, 0);
}

TEST_F(BrickTest, EverySoundUpToTheBoundPlaysAndTheNextIsRefused)
{
    // A few hundred items at least (a melody of eleven tones, clicked many times over).
    ASSERT_GE(kSoundQueueBound, 300);
    // Each tone gets its own frequency, so the last one played can be recognised as 200 +
    // kSoundQueueBound - 1, proof that the end of the queue was not dropped.
    for (int i = 0; i < kSoundQueueBound; ++i)
        ASSERT_TRUE(flag(Op::SoundTone, {N(200 + i), N(10)})) << i;
    EXPECT_EQ(brick->snapshot().sounds, kSoundQueueBound);
    const auto full = call(Op::SoundSystem, {N(1)});
    EXPECT_EQ(full.status, dravik::status::Exception);
    EXPECT_TRUE(full.description.contains(QStringLiteral("voll"))) << full.description.toStdString();
    EXPECT_EQ(brick->snapshot().sounds, kSoundQueueBound);
    // Each item lasts 10 units, so this is exactly the time the full queue needs.
    brick->advance(10 * kSoundQueueBound);
    ASSERT_EQ(sound.played.size(), static_cast<std::size_t>(kSoundQueueBound));
    EXPECT_EQ(sound.played.back(), (std::vector<Tone>{{200 + kSoundQueueBound - 1, 10}}));
    EXPECT_TRUE(flag(Op::SoundTone, {N(440), N(10)}));  // room again
}

TEST_F(BrickTest, AProgramsSoundBeyondTheBoundIsReported)
{
    // Long tones, so that none has ended when the loop is through.
    const Body loud{{Op::LoopBegin, {N(2), N(kSoundQueueBound + 1)}}, {Op::SoundTone, {N(440), N(2000)}}, {Op::LoopEnd, {}}};
    ASSERT_EQ(download(0, loud), 0);
    // The download raises events of its own, which would spoil the count below.
    events.clear();
    ASSERT_TRUE(flag(Op::TaskStart, {N(0)}));
    // Two statements per pass, the tone and the loop end, with 2 units to spare for the loop's
    // start and the rounded division. The total has to stay below the 2000 units of the first
    // tone, or a place would come free and the extra tone would fit.
    brick->advance(2 * (kSoundQueueBound + 1) / kStatementsPerUnit + 2);
    EXPECT_EQ(brick->snapshot().sounds, kSoundQueueBound);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, dravik::event::AsyncronBrickError);
    EXPECT_TRUE(events[0].args[1].toText().contains(QStringLiteral("voll")));
}

TEST_F(BrickTest, BuiltInSoundsAreShortAndDistinct)
{
    for (int i = 0; i < kBuiltInSoundCount; ++i) {
        const auto& tones = builtInSound(i);
        ASSERT_FALSE(tones.empty()) << i;
        int length = 0;
        for (const Tone& t : tones)
            length += t.duration;
        EXPECT_LE(length, 50) << i;
        // Comparing only with earlier sounds covers each pair once.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(tones, builtInSound(j)) << i << " " << j;
    }
    EXPECT_TRUE(builtInSound(kBuiltInSoundCount).empty());
}

// What the speaker gets: each tone exactly its sample count, rests silent, silence after.
TEST(ToneSynth, TimesTonesBySampleCount)
{
    ToneSynth synth(1000);  // 10 samples a unit
    synth.add({{250, 2}, {0, 1}, {100, 3}});
    EXPECT_EQ(synth.pendingSamples(), 60);
    // The buffer starts at 123, so silence counts only if render really writes zeros.
    std::vector<std::int16_t> out(80, 123);
    // The split falls inside the first tone, samples 0 to 19, so the synth must carry its position
    // from one call to the next. The second call asks for 20 samples more than the 60 pending.
    synth.render(out.data(), 15);
    synth.render(out.data() + 15, 65);
    auto loud = [&](int from, int to) {
        return std::any_of(out.begin() + from, out.begin() + to, [](std::int16_t v) { return v != 0; });
    };
    EXPECT_TRUE(loud(0, 20));
    EXPECT_FALSE(loud(20, 30));  // the rest
    EXPECT_TRUE(loud(30, 60));
    EXPECT_FALSE(loud(60, 80));
    EXPECT_EQ(synth.pendingSamples(), 0);
    // 250 Hz at 1000 samples a second: a period of 4 samples
    EXPECT_GT(out[0], 0);
    // Two samples are half a period, so the sign flips; four are a full one, so the value returns.
    EXPECT_EQ(out[0], -out[2]);
    EXPECT_EQ(out[0], out[4]);

    synth.add({{440, 100}});
    synth.clear();
    synth.render(out.data(), 10);
    // These ten samples held the 250 Hz tone before, so they are zero only because render
    // overwrote them after the clear.
    EXPECT_FALSE(loud(0, 10));
}

TEST_F(BrickTest, BatteryDrainsWithPowerAndTime)
{
    EXPECT_EQ(call(Op::BatteryLevel).value, Value::int16(5));
    brick->advance(100000);
    EXPECT_EQ(brick->snapshot().charge, kFullCharge);  // standing motors draw nothing

    ASSERT_TRUE(flag(Op::MotorsPower, {M("012"), N(2), N(7)}));
    ASSERT_TRUE(flag(Op::MotorsOn, {M("012")}));
    brick->advance(1000);
    const auto full = kFullCharge - brick->snapshot().charge;
    ASSERT_TRUE(flag(Op::MotorsPower, {M("012"), N(2), N(1)}));
    brick->advance(1000);
    // What the first stretch used is subtracted, leaving the use at power 1 alone.
    const auto low = kFullCharge - brick->snapshot().charge - full;
    EXPECT_GT(full, 3 * low);

    // level n while more than n-1 fifths are left
    ASSERT_TRUE(flag(Op::MotorsPower, {M("012"), N(2), N(7)}));
    // Three motors at power 7, each drawing 8 a unit.
    const int perUnit = 3 * 8;
    const auto fifth = kFullCharge / 5;
    // Rounding down stops less than one unit's draw, 24, above four fifths, so the level still
    // reads 5 and a single further unit takes it to 4. This needs a remainder: an exact division
    // would land on the boundary, where the level is already 4.
    brick->advance(static_cast<int>((brick->snapshot().charge - 4 * fifth) / perUnit));
    EXPECT_EQ(call(Op::BatteryLevel).value, Value::int16(5));
    brick->advance(1);
    EXPECT_EQ(call(Op::BatteryLevel).value, Value::int16(4));
    // A full charge's worth of running time is more than the remaining four fifths can feed, so
    // the charge must stop at 0 and not go negative.
    brick->advance(static_cast<int>(kFullCharge / perUnit));
    EXPECT_EQ(call(Op::BatteryLevel).value, Value::int16(0));
    EXPECT_EQ(brick->snapshot().charge, 0);
}

TEST_F(BrickTest, TheSinkMayCallBackIntoTheBrick)
{
    QByteArray seen;
    // This replaces the sink set before and asks for the state while the brick is still delivering
    // the event. The 7 steps found in it show that the program is stored before DownloadDone is
    // sent.
    brick->setEventSink([&](int id, const std::vector<Value>&) {
        if (id == dravik::event::DownloadDone)
            seen = brick->stateJson();
    });
    ASSERT_EQ(download(0, kTwiceForward), 0);
    EXPECT_TRUE(seen.contains("\"steps\":7"));
}

TEST_F(BrickTest, Command32SetsAnAuxRegisterOnly)
{
    const QByteArray before = brick->stateJson();
    ASSERT_TRUE(flag(Op::Command32, {N(2), N(2)}));
    const auto s = brick->snapshot();
    EXPECT_EQ(s.aux[2], 2);
    EXPECT_TRUE(env.motorLog().empty());
    // The register is part of the JSON too, so the text must differ although no motor moved.
    EXPECT_NE(brick->stateJson(), before);
}

} // namespace
} // namespace brick::test
