// The tones as samples (gaps between notes, ramped edges) and when the speaker is
// open, on a stepped clock and a sink that keeps what it is given.

#include "brick/TonePlayer.h"
#include "brick/ToneSynth.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace brick;

namespace {

constexpr double kFull = 0.25 * 32767;   // the synth's amplitude

std::vector<std::int16_t> renderAll(ToneSynth& synth, long extra = 0)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(synth.pendingSamples() + extra));
    synth.render(out.data(), static_cast<int>(out.size()));
    return out;
}

int peak(const std::vector<std::int16_t>& s, long from, long to)
{
    int m = 0;
    for (long i = from; i < to; ++i)
        m = std::max(m, std::abs(int(s[static_cast<std::size_t>(i)])));
    return m;
}

// Sounds heard apart: runs of sound separated by at least minGap samples of silence.
int soundsHeard(const std::vector<std::int16_t>& s, long minGap)
{
    int sounds = 0;
    long quiet = minGap;
    for (std::int16_t v : s) {
        if (v == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= minGap)
            ++sounds;
        quiet = 0;
    }
    return sounds;
}

const std::vector<Tone> kMelody{{880, 20},  {988, 20},  {1047, 20}, {1175, 20}, {1319, 40}, {1319, 40},
                                {1397, 20}, {1397, 20}, {1397, 20}, {1397, 20}, {1319, 40}};

} // namespace

TEST(ToneShape, RepeatedNotesStayApart)
{
    // MELODIE: eleven tones, five of them repeats of the one before.
    ToneSynth synth(22050);
    synth.add(kMelody);
    const long total = synth.pendingSamples();
    EXPECT_EQ(total, 22050L * 280 / 100);   // 2.8 s: the gaps lie inside the tones, the timing stays
    const auto out = renderAll(synth);
    EXPECT_EQ(soundsHeard(out, 22050 / 100), 11);   // apart by 10 ms of silence at least
    ToneSynth plain(22050, ToneSynth::kPlain);
    plain.add(kMelody);
    EXPECT_EQ(soundsHeard(renderAll(plain), 22050 / 100), 1);   // what hard, gapless tones make of it
}

TEST(ToneShape, EdgesRiseAndFallWithoutAClick)
{
    // No step between two samples larger than the highest tone's own sine makes: an edge
    // cut from full sound to silence would be a step of up to the full amplitude.
    ToneSynth synth(22050);
    synth.add(kMelody);
    const auto out = renderAll(synth);
    int largestStep = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::abs(out[i] - out[i - 1]));
    const double sineStep = kFull * 2 * std::numbers::pi * 1397 / 22050;
    EXPECT_LE(largestStep, sineStep * 1.02);
    EXPECT_GT(largestStep, sineStep * 0.9);   // and the tones are at full strength between their edges
}

struct ShapeCase {
    const char* name;
    Tone tone;
    long gap;    // samples of silence at its end, at 8000 a second
    long ramp;   // samples of its rise and of its fall
};

class ToneShapeOfOne : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ToneShapeOfOne, GapAndRamps)
{
    const ShapeCase c = GetParam();
    ToneSynth synth(8000);
    synth.add({c.tone});
    const long samples = static_cast<long>(c.tone.duration) * 80;
    const auto out = renderAll(synth, 100);
    const long sounding = samples - c.gap;
    EXPECT_EQ(peak(out, sounding, samples + 100), 0) << "the gap and the silence after";
    EXPECT_GT(peak(out, 0, sounding), 0);
    // The first and last samples are near silence; the ramp's middle is about half way.
    EXPECT_LT(std::abs(out[0]), kFull * 0.05);
    EXPECT_LT(std::abs(out[static_cast<std::size_t>(sounding - 1)]), kFull * 0.05);
    EXPECT_LT(peak(out, 0, c.ramp / 2), kFull * 0.6);
    EXPECT_LT(peak(out, sounding - c.ramp / 2, sounding), kFull * 0.6);
    if (sounding > 2 * c.ramp + 20) {
        EXPECT_GT(peak(out, c.ramp, sounding - c.ramp), kFull * 0.95) << "full strength between the ramps";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneShapeOfOne,
    ::testing::Values(ShapeCase{"a tone of 200 ms: a gap of 20 ms, ramps of 3 ms", {1000, 20}, 160, 24},
                      ShapeCase{"a tone of 10 ms: the gap is a quarter of it", {1000, 1}, 20, 24},
                      ShapeCase{"a low tone", {110, 30}, 160, 24}),
    [](const auto& test) {
        std::string n = test.param.name;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(ToneShape, RestsStaySilent)
{
    ToneSynth synth(8000);
    synth.add({{0, 5}, {440, 5}});
    const auto out = renderAll(synth);
    EXPECT_EQ(peak(out, 0, 400), 0);
    EXPECT_GT(peak(out, 400, 800), 0);
}

namespace {

class KeepingSink final : public AudioSink {
public:
    bool deviceThere = true;
    int opened = 0;
    int closed = 0;
    int takes = 441;   // samples each feed: 20 ms at 22050
    std::vector<std::int16_t> written;

    bool open(int) override
    {
        if (deviceThere)
            ++opened;
        return deviceThere;
    }
    int freeSamples() const override { return takes; }
    void write(const std::int16_t* s, int n) override { written.insert(written.end(), s, s + n); }
    void close() override { ++closed; }
};

int infoLines = 0;
void countInfo(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtInfoMsg && message == QString::fromUtf8(TonePlayer::noDeviceMessage()))
        ++infoLines;
}

struct PlayerFixture : ::testing::Test {
    SteppedClock clock;
    ToneSynth synth{22050};
    KeepingSink sink;
    TonePlayer player{synth, sink, clock};

    // Feeds every 20 ms of the clock for ms.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            player.feed();
            clock.advanceMs(20);
        }
    }
};

} // namespace

TEST_F(PlayerFixture, OpensWhenTonesComeAndClosesAfterASecondOfSilence)
{
    run(200);
    EXPECT_EQ(sink.opened, 0) << "no tones: no stream";
    synth.add({{440, 10}});   // 100 ms
    ASSERT_TRUE(player.start());
    EXPECT_EQ(sink.opened, 1);
    run(100);
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(synth.pendingSamples(), 0);
    run(980);   // silent, less than a second
    EXPECT_TRUE(player.isOpen());
    run(40);
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ(sink.closed, 1);
    // The next tone opens it again.
    synth.add({{440, 10}});
    ASSERT_TRUE(player.start());
    EXPECT_EQ(sink.opened, 2);
}

TEST_F(PlayerFixture, TonesDuringTheSilenceKeepItOpen)
{
    synth.add({{440, 10}});
    player.start();
    run(700);
    synth.add({{440, 10}});
    player.start();
    run(700);   // 600 ms after the second tone ended
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(sink.opened, 1);
    EXPECT_EQ(sink.closed, 0);
}

TEST_F(PlayerFixture, NoDeviceIsSaidOnceAndDropsTheTones)
{
    infoLines = 0;
    const auto previous = qInstallMessageHandler(countInfo);
    sink.deviceThere = false;
    for (int i = 0; i < 3; ++i) {
        synth.add({{440, 10}});
        EXPECT_FALSE(player.start());
        EXPECT_TRUE(player.deviceMissing());
        EXPECT_EQ(synth.pendingSamples(), 0);
        run(40);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(infoLines, 1);
    EXPECT_TRUE(sink.written.empty());
    // A device that comes later is used.
    sink.deviceThere = true;
    synth.add({{440, 10}});
    EXPECT_TRUE(player.start());
    EXPECT_FALSE(player.deviceMissing());
}
