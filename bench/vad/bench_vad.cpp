// SPDX-License-Identifier: MIT
// The voice detector on speech whose pauses are known: espeak sentences joined by gaps of
// 0.8 to 2 s, played into the virtual microphone of scripts/test-env.sh and recorded from it
// (once as they are, once under a steady room noise), then run through VoiceDetector.
//   vad_false_cuts_per_minute     detected pauses (every gap between two stretches of speech)
//                                 that do not lie in a gap the benchmark put between sentences
//   vad_missed_pauses_per_minute  gaps of 0.8 s or more with no detected pause in them
//   vad_cpu_percent               the detector's CPU time over the length of the audio
// Usage: bench_vad [--reps N] [--quick]   (N defaults to 3; --quick is one run of four sentences)
#include "BenchSupport.h"
#include "audio/VoiceDetector.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <vector>

using namespace dictra;

namespace {

// Taken from the detector, but several literals below assume it is 16 kHz and must change with it:
// the rates given to parec and pacat, the 160-sample frames in lagOf() and the 320-sample blocks
// in judge().
constexpr int kRate = VoiceDetector::kSampleRate;

const char* const kSentences[] = {
    "The quarterly report is due on Friday, so please send me your figures before noon.",
    "I walked along the river this morning and watched the boats go by.",
    "Remember to buy milk, eggs, bread and a bag of apples on the way home.",
    "Our meeting with the design team has moved to half past three in the afternoon.",
    "The new version fixes the crash when you open a large file from the network.",
    "Could you book a table for four people at the Italian place near the station?",
    "It rained all weekend, but the garden finally looks green again.",
    "Please call the support line if the printer shows the red light again.",
};
// Gap i follows sentence i, so the eight sentences use each length once and the four of --quick
// get 1.0, 0.8 and 1.5 s. An entry under 0.8 s would still be inserted, but judge() would not
// count it as missed.
const double kGapsSeconds[] = {1.0, 0.8, 1.5, 1.2, 2.0, 0.9, 1.1};

// Blocks until the program ends; a failed start, a timeout, a crash and a non-zero exit code all
// give false. The 60 s limit also covers pacat, which plays a whole programme in real time, so a
// much longer list of sentences could run into it.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_vad: %s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

std::optional<std::vector<int16_t>> readRaw(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // An odd trailing byte is dropped by the division, and the copy below takes its length from
    // the vector so that it stays inside both buffers. The bytes are used in the host's order,
    // which for parec's s16le means a little-endian machine.
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

bool writeRaw(const QString& path, const std::vector<int16_t>& samples)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(samples.data()),
                                                   qint64(samples.size() * 2)) == qint64(samples.size() * 2);
}

// One sentence as 16 kHz mono samples, its leading and trailing silence cut away.
std::optional<std::vector<int16_t>> speak(const QString& dir, int index)
{
    const QString wav = dir + QStringLiteral("/s%1.wav").arg(index);
    const QString raw = dir + QStringLiteral("/s%1.raw").arg(index);
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QString::fromUtf8(kSentences[index])}) ||
        !run(QStringLiteral("sox"),
             {wav, QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-c"), QStringLiteral("1"),
              QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
              QStringLiteral("-t"), QStringLiteral("raw"), raw}))
        return std::nullopt;
    auto samples = readRaw(raw);
    if (!samples)
        return std::nullopt;
    const auto loud = [](int16_t s) { return std::abs(int(s)) > 64; };
    const auto first = std::find_if(samples->begin(), samples->end(), loud);
    // base() of the reverse iterator points one past the last loud sample, so [first, last) is the
    // trimmed clip. With no loud sample at all, first is end() and last is begin(), which the test
    // below turns into a failure.
    const auto last = std::find_if(samples->rbegin(), samples->rend(), loud).base();
    if (first >= last)
        return std::nullopt;
    return std::vector<int16_t>(first, last);
}

struct Programme {
    std::vector<int16_t> samples;
    // Half-open sample ranges counted from the start of the programme, not of the recording;
    // judge() moves detected pauses onto this time line before comparing.
    std::vector<SampleRange> gaps; // the silences put between sentences
};

Programme compose(const std::vector<std::vector<int16_t>>& clips, double noiseDb, unsigned seed)
{
    Programme p;
    // Half a second of silence leads and another ends the programme. Neither is listed in gaps,
    // since a pause is counted only between two stretches of speech.
    p.samples.assign(size_t(kRate / 2), 0);
    for (size_t i = 0; i < clips.size(); ++i) {
        p.samples.insert(p.samples.end(), clips[i].begin(), clips[i].end());
        if (i + 1 == clips.size())
            break;
        // At 16 kHz the 0.8 s entry becomes 12800 samples. Because speak() cut the silence off
        // both clips, this is very nearly the whole pause that the detector hears.
        const auto gap = int64_t(kGapsSeconds[i % std::size(kGapsSeconds)] * kRate);
        const auto begin = int64_t(p.samples.size());
        p.samples.insert(p.samples.end(), size_t(gap), 0);
        p.gaps.push_back({begin, begin + gap});
    }
    p.samples.insert(p.samples.end(), size_t(kRate / 2), 0);
    // The -120 passed by main() skips the noise altogether. For -55 the standard deviation is
    // 10^(-55/20) * 32767, about 58 sample steps. The seed makes a repetition's noise the same on
    // each run of the benchmark, and the clamp keeps loud speech plus noise from overflowing
    // int16_t.
    if (noiseDb > -100) {
        std::mt19937 random(seed);
        std::normal_distribution<double> gauss(0.0, std::pow(10.0, noiseDb / 20.0) * 32767.0);
        for (int16_t& s : p.samples)
            s = int16_t(std::clamp(double(s) + gauss(random), -32768.0, 32767.0));
    }
    return p;
}

// Plays the programme into the virtual speaker and records the virtual microphone meanwhile.
std::optional<std::vector<int16_t>> playAndRecord(const QString& dir, const Programme& p)
{
    const QString played = dir + QStringLiteral("/played.raw");
    const QString recorded = dir + QStringLiteral("/recorded.raw");
    if (!writeRaw(played, p.samples))
        return std::nullopt;
    // The recorder has to run before playback begins: lagOf() tries only lags of zero or more, so
    // a recording that missed the start of the programme could not be lined up.
    QProcess recorder;
    recorder.setStandardOutputFile(recorded);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=vmic"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    if (!recorder.waitForStarted(5000))
        return std::nullopt;
    const bool playedOk =
        run(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--device=vspk"), QStringLiteral("--rate=16000"),
             QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"), played});
    bench::runEventLoopFor(600); // the last of it still on its way through the server
    // parec records until it is told to stop. Waiting for its exit before readRaw() lets it finish
    // writing the file, and playedOk is looked at only afterwards so that a failed playback stops
    // the recorder in the same way.
    recorder.terminate();
    recorder.waitForFinished(5000);
    if (!playedOk)
        return std::nullopt;
    return readRaw(recorded);
}

// How many samples later the programme starts in the recording: the lag that best lines up the
// two loudness envelopes (10 ms frames).
int64_t lagOf(const std::vector<int16_t>& programme, const std::vector<int16_t>& recording)
{
    const auto envelope = [](const std::vector<int16_t>& s) {
        // One value per 160 samples, the sum of their magnitudes; an incomplete last frame is
        // dropped.
        std::vector<double> e(s.size() / 160);
        for (size_t f = 0; f < e.size(); ++f) {
            double sum = 0;
            for (size_t i = 0; i < 160; ++i)
                sum += std::abs(double(s[f * 160 + i]));
            e[f] = sum;
        }
        return e;
    };
    const auto a = envelope(programme);
    const auto b = envelope(recording);
    int64_t best = 0;
    double bestScore = -1;
    // Tries lags of up to 299 frames, just under 3 s, and only while more than half of the
    // programme's length still overlaps the recording. The highest sum of products wins, and a tie
    // keeps the smaller lag. A recording too short for a single try gives 0.
    for (size_t lag = 0; lag + a.size() / 2 < b.size() && lag < 300; ++lag) {
        double score = 0;
        for (size_t i = 0; i < a.size() && i + lag < b.size(); ++i)
            score += a[i] * b[i + lag];
        if (score > bestScore) {
            bestScore = score;
            best = int64_t(lag);
        }
    }
    // Frames back to samples: a best lag of 25 frames is 4000 samples, or 0.25 s.
    return best * 160;
}

struct Outcome {
    double minutes = 0;
    int falseCuts = 0;
    int missedPauses = 0;
    double cpuSeconds = 0;
};

// Counts the calling thread alone, so waiting and other processes do not add to the figure, and
// neither would work done on another thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Outcome judge(const Programme& p, const std::vector<int16_t>& recording)
{
    // Done before the clock is read, so that the alignment's cost stays out of the detector's CPU
    // time.
    const int64_t lag = lagOf(p.samples, recording);
    VoiceDetector detector;
    const double cpu0 = threadCpuSeconds();
    for (size_t at = 0; at < recording.size(); at += 320) // the capture's 20 ms blocks
        detector.push(recording.data() + at, int64_t(std::min<size_t>(320, recording.size() - at)));
    // Ends the stream before speech() is read below, and lies inside the timed stretch because it
    // is part of the detector's work.
    detector.finish();
    Outcome o;
    o.cpuSeconds = threadCpuSeconds() - cpu0;
    o.minutes = double(recording.size()) / kRate / 60.0;

    // Into the programme's time line; a detected pause may spill 100 ms past its gap.
    const int64_t slack = kRate / 10;
    std::vector<SampleRange> pauses;
    // Detected positions count from the start of the recording. With a lag of 4000, a pause that
    // begins at sample 44000 there begins at 40000 in the programme.
    for (const SampleRange& r : pausesBetween(detector.speech(), 1))
        pauses.push_back({r.begin - lag, r.end - lag});
    for (const SampleRange& pause : pauses) {
        // Both ends must fit. For a gap of 40000 to 56000 with 1600 samples of slack, a pause of
        // 38400 to 57600 still passes, while one that starts a sample earlier is a false cut.
        // Several pauses inside one gap all pass.
        const bool inAGap = std::any_of(p.gaps.begin(), p.gaps.end(), [&](const SampleRange& g) {
            return pause.begin >= g.begin - slack && pause.end <= g.end + slack;
        });
        if (!inAGap) {
            ++o.falseCuts;
            std::fprintf(stderr, "bench_vad: pause %.2f-%.2f s lies outside every gap\n", double(pause.begin) / kRate,
                         double(pause.end) / kRate);
        }
    }
    for (const SampleRange& gap : p.gaps) {
        if (gap.length() < kRate * 8 / 10)
            continue;
        // Besides lying in the gap, the pause must cover at least half of it. In a gap of 16000
        // samples a lone pause of 7000 is no false cut, yet the gap counts as missed; a pause that
        // overshoots the slack can count as both.
        const bool found = std::any_of(pauses.begin(), pauses.end(), [&](const SampleRange& pause) {
            return pause.begin >= gap.begin - slack && pause.end <= gap.end + slack &&
                   pause.length() >= gap.length() / 2;
        });
        if (!found) {
            ++o.missedPauses;
            std::fprintf(stderr, "bench_vad: gap %.2f-%.2f s not found\n", double(gap.begin) / kRate,
                         double(gap.end) / kRate);
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT")) {
        std::fprintf(stderr, "bench_vad: run inside scripts/test-env.sh (it records the virtual microphone)\n");
        return 2;
    }
    int reps = 3;
    int sentences = int(std::size(kSentences));
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // A value that is not a number reads as 0 and is raised to one repetition. Options apply
        // in order, so "--quick --reps 5" gives five repetitions of four sentences, while the
        // reverse order gives one.
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            reps = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--quick")) {
            reps = 1;
            sentences = 4;
        }
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The sentences are spoken once and reused by every repetition, so repetitions differ in their
    // noise and in what playback and recording do to the sound.
    std::vector<std::vector<int16_t>> clips;
    for (int i = 0; i < sentences; ++i) {
        auto clip = speak(dir.path(), i);
        if (!clip) {
            std::fprintf(stderr, "bench_vad: espeak-ng could not say sentence %d\n", i);
            return 1;
        }
        clips.push_back(std::move(*clip));
    }

    std::vector<double> falseCuts, missed, cpu;
    for (int rep = 0; rep < reps; ++rep) {
        Outcome total;
        // As recorded in a quiet room, and under a steady noise 55 dB below full scale.
        for (const double noiseDb : {-120.0, -55.0}) {
            const Programme p = compose(clips, noiseDb, unsigned(rep + 1));
            const auto recording = playAndRecord(dir.path(), p);
            // The recorder starts before playback and stops after it, so a recording shorter than
            // the programme has lost part of it and would distort the counts.
            if (!recording || recording->size() < p.samples.size()) {
                std::fprintf(stderr, "bench_vad: the virtual microphone recorded too little\n");
                return 1;
            }
            const Outcome o = judge(p, *recording);
            total.minutes += o.minutes;
            total.falseCuts += o.falseCuts;
            total.missedPauses += o.missedPauses;
            total.cpuSeconds += o.cpuSeconds;
        }
        // Counts and minutes are summed over the quiet and the noisy programme before dividing,
        // which weights each by its length: 3 false cuts in 1.5 minutes give 2 per minute. Each
        // repetition adds one value, and the figure is their median.
        falseCuts.push_back(total.falseCuts / total.minutes);
        missed.push_back(total.missedPauses / total.minutes);
        cpu.push_back(100.0 * total.cpuSeconds / (total.minutes * 60.0));
    }
    bench::Figures figures("bench_vad");
    figures.median("vad_false_cuts_per_minute", falseCuts, "per_min", 3);
    figures.median("vad_missed_pauses_per_minute", missed, "per_min", 3);
    figures.median("vad_cpu_percent", cpu, "percent", 3);
    return figures.exitCode();
}
