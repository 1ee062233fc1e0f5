// SPDX-License-Identifier: MIT
// The voice detector on synthetic audio whose speech and pauses are known to the sample.
#include "audio/VoiceDetector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace dictra;

namespace {

constexpr int kRate = VoiceDetector::kSampleRate;

int64_t ms(int64_t milliseconds)
{
    return milliseconds * kRate / 1000;
}

// Builds a signal piece by piece: a room noise under everything, voiced "syllables" (a 180 Hz
// buzz with harmonics, its loudness pulsing four times a second) and hisses (filtered noise).
class Signal {
public:
    explicit Signal(double noiseDb = -120) : m_noise(std::pow(10.0, noiseDb / 20.0) * 32767.0) {}

    Signal& silence(int64_t milliseconds) { return add(milliseconds, Kind::Silence, 0); }
    Signal& voice(int64_t milliseconds, double levelDb = -20) { return add(milliseconds, Kind::Voice, levelDb); }
    Signal& hiss(int64_t milliseconds, double levelDb = -40) { return add(milliseconds, Kind::Hiss, levelDb); }

    const std::vector<int16_t>& samples() const { return m_samples; }
    int64_t size() const { return int64_t(m_samples.size()); }

private:
    enum class Kind { Silence, Voice, Hiss };

    Signal& add(int64_t milliseconds, Kind kind, double levelDb)
    {
        const double amplitude = std::pow(10.0, levelDb / 20.0) * 32767.0;
        std::normal_distribution<double> gauss(0.0, 1.0);
        for (int64_t i = 0; i < ms(milliseconds); ++i) {
            const double t = double(m_samples.size()) / kRate;
            double v = m_noise * gauss(m_random);
            if (kind == Kind::Voice) {
                const double pulse = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * t);
                double buzz = 0;
                for (int h = 1; h <= 5; ++h)
                    buzz += std::sin(2 * M_PI * 180 * h * t) / h;
                v += amplitude * pulse * buzz / 1.6;
            } else if (kind == Kind::Hiss) {
                const double white = gauss(m_random);
                v += amplitude * (white - m_lastWhite) / 2; // a high-passed noise, like an "s"
                m_lastWhite = white;
            }
            m_samples.push_back(int16_t(std::clamp(v, -32768.0, 32767.0)));
        }
        return *this;
    }

    double m_noise;
    double m_lastWhite = 0;
    std::mt19937 m_random{7};
    std::vector<int16_t> m_samples;
};

std::vector<SampleRange> detect(const Signal& signal, int64_t block = 1024)
{
    VoiceDetector detector;
    const auto& s = signal.samples();
    for (int64_t at = 0; at < signal.size(); at += block)
        detector.push(s.data() + at, std::min<int64_t>(block, signal.size() - at));
    detector.finish();
    EXPECT_EQ(detector.samplesSeen(), signal.size());
    return detector.speech();
}

// Speech found within `tolerance` ms of each planted stretch, and nothing else.
void expectSpeechNear(const std::vector<SampleRange>& found, const std::vector<SampleRange>& planted,
                      int64_t tolerance = 40)
{
    ASSERT_EQ(found.size(), planted.size()) << "stretches of speech found";
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(double(found[i].begin), double(planted[i].begin), double(ms(tolerance))) << "begin of " << i;
        EXPECT_NEAR(double(found[i].end), double(planted[i].end), double(ms(tolerance))) << "end of " << i;
    }
}

} // namespace

TEST(VoiceDetector, HearsNothingInSilenceOrSteadyRoomNoise)
{
    for (const double noiseDb : {-120.0, -70.0, -50.0, -40.0}) {
        Signal room(noiseDb);
        room.silence(3000);
        EXPECT_TRUE(detect(room).empty()) << "room noise at " << noiseDb << " dB";
    }
}

TEST(VoiceDetector, FindsEachStretchOfSpeechInQuietAndNoisyRooms)
{
    // In a noisy room the quiet ends of a syllable sink into the noise: the edges may move by
    // 100 ms there, well inside the margin that trimming keeps.
    struct Case {
        double noiseDb;
        double voiceDb;
        int64_t toleranceMs;
    };
    for (const Case c : {Case{-120, -20, 40}, Case{-65, -30, 40}, Case{-45, -25, 100}}) {
        SCOPED_TRACE(testing::Message() << "noise " << c.noiseDb << " dB, voice " << c.voiceDb << " dB");
        Signal s(c.noiseDb);
        s.silence(700).voice(2000, c.voiceDb).silence(1000).voice(1500, c.voiceDb).silence(800);
        expectSpeechNear(detect(s), {{ms(700), ms(2700)}, {ms(3700), ms(5200)}}, c.toleranceMs);
    }
}

TEST(VoiceDetector, SpeechFromTheFirstSampleIsSpeech)
{
    // No room heard before the voice: the floor comes from the pause after it.
    Signal s(-55);
    s.voice(1200).silence(900).voice(600).silence(400);
    expectSpeechNear(detect(s), {{0, ms(1200)}, {ms(2100), ms(2700)}});
}

TEST(VoiceDetector, ShortGapsBetweenWordsStayInsideSpeech)
{
    Signal s(-60);
    s.silence(500).voice(400).silence(150).voice(300).silence(250).voice(500).silence(600);
    expectSpeechNear(detect(s), {{ms(500), ms(2100)}});
}

TEST(VoiceDetector, AQuietHissCountsAsSpeechAClickDoesNot)
{
    Signal s(-65);
    s.silence(600).hiss(250, -42).voice(500).silence(800).voice(20, -10).silence(800);
    expectSpeechNear(detect(s), {{ms(600), ms(1350)}});
}

TEST(VoiceDetector, TheBlockSizeDoesNotChangeTheAnswer)
{
    Signal s(-50);
    s.silence(300).voice(900).silence(1200).hiss(100, -35).voice(700).silence(2000).voice(400);
    const auto reference = detect(s, 160);
    ASSERT_EQ(reference.size(), 3u);
    for (const int64_t block : {1, 7, 159, 161, 4096, 100000})
        EXPECT_EQ(detect(s, block), reference) << "blocks of " << block;
}

TEST(VoiceDetector, ARoomThatGetsLouderIsFollowed)
{
    // A fan starts: 20 dB more noise. After the floor has followed (within 2 s) it is not speech.
    Signal s(-70);
    s.silence(1000).voice(800).silence(1000);
    Signal loud(-50);
    loud.silence(6000).voice(800, -15).silence(1000);
    std::vector<int16_t> joined = s.samples();
    joined.insert(joined.end(), loud.samples().begin(), loud.samples().end());
    VoiceDetector detector;
    detector.push(joined.data(), int64_t(joined.size()));
    detector.finish();
    const auto found = detector.speech();
    ASSERT_GE(found.size(), 2u);
    EXPECT_NEAR(double(found.back().begin), double(s.size() + ms(6000)), double(ms(40)));
    // Whatever the jump itself was taken for, it ends within the floor's window of 1.5 s.
    for (size_t i = 1; i + 1 < found.size(); ++i)
        EXPECT_LT(found[i].end, s.size() + ms(2100)) << "stretch " << i;
}

TEST(VoiceDetector, PausesAndTrimming)
{
    const std::vector<SampleRange> speech{{ms(500), ms(2000)}, {ms(2400), ms(3000)}, {ms(4000), ms(5000)}};
    EXPECT_EQ(pausesBetween(speech, ms(300)), (std::vector<SampleRange>{{ms(2000), ms(2400)}, {ms(3000), ms(4000)}}));
    EXPECT_EQ(pausesBetween(speech, ms(800)), (std::vector<SampleRange>{{ms(3000), ms(4000)}}));
    EXPECT_TRUE(pausesBetween({}, 1).empty());

    struct Case {
        std::vector<SampleRange> speech;
        int64_t total;
        SampleRange kept;
    };
    const int64_t margin = ms(300);
    for (const Case& c : {Case{speech, ms(6000), {ms(200), ms(5300)}},
                          Case{speech, ms(5100), {ms(200), ms(5100)}},       // speech near the end
                          Case{{{ms(100), ms(900)}}, ms(900), {0, ms(900)}}, // nothing to trim
                          Case{{}, ms(2000), {0, ms(2000)}}})                // no speech: all of it
        EXPECT_EQ(trimmedRange(c.speech, c.total, margin), c.kept) << c.total;
}
