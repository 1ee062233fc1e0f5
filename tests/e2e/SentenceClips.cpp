// SPDX-License-Identifier: MIT
#include "SentenceClips.h"

#include "DesktopDriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <map>
#include <numbers>

namespace dictra::e2e {
namespace {

// Builds speech whose sentences can be found again by simple arithmetic instead of speech
// recognition. writeMarkedDictation() lays down a tone, a short gap and the trimmed voice for each
// sentence; findSentenceMarkers() scans decoded audio in short windows for those tones, and
// recogniseSentences() turns the indices back into text. Writer and finder share toneHz(), these
// constants and the order of knownSentences(), so a change to one of them must suit both sides.
constexpr double kToneSeconds = 0.2;
constexpr double kToneGapSeconds = 0.05;
constexpr double kToneLevel = 0.4;
constexpr int kWindowMs = 20;
// A tone fills its window's energy; speech spreads its own over many frequencies.
constexpr double kToneShare = 0.6;
// A 0.2 s tone spans ten 20 ms windows, at least nine of them whole wherever the windows fall.
// Asking for four in a row leaves room for the faded ends and passes over a single speech window
// that happens to look like a tone.
constexpr int kMinToneWindows = 4;

double toneHz(int index)
{
    // Index 0 gives 400 Hz and index 19 gives 2775 Hz. A 20 ms window resolves about 50 Hz, so a
    // step of 125 Hz leaves a neighbouring tone only a few hundredths of the energy.
    return 400.0 + 125.0 * index;
}

// The share of a window's energy at one frequency (1 for a pure tone there).
double shareAt(const float* x, int n, int rate, double hz)
{
    // This is the Goertzel algorithm: one pass of a two-term recurrence gives the squared
    // magnitude at a single frequency, without a full Fourier transform.
    const double w = 2 * std::numbers::pi * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(x[i]) * x[i];
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Scaled so that loudness cancels out: a sine of amplitude 0.4 over 480 samples has power 9216
    // and energy 38.4, and 2 * 9216 / (480 * 38.4) is 1. Windows with an RMS of 0.001 or less
    // count as silence, which also avoids dividing by zero.
    return energy > 1e-6 * n ? 2 * power / (double(n) * energy) : 0;
}

bool writeWav(const QString& path, int rate, const std::vector<float>& samples)
{
    QByteArray data;
    data.reserve(qsizetype(samples.size() * 2));
    for (float v : samples) {
        // Clamped first, because a value beyond full scale would not fit into 16 bits. The low
        // byte is written first, as WAV requires.
        const qint16 s = qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
        data.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        QByteArray b(4, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto le16 = [](quint16 v) {
        QByteArray b(2, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    // One channel of 16-bit PCM. The RIFF size leaves out its own first 8 bytes, hence 36 plus the
    // data: 1000 samples make 2000 data bytes, a size field of 2036 and a file of 2044 bytes.
    QByteArray header = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                        le32(quint32(rate)) + le32(quint32(rate * 2)) + le16(2) + le16(16) + "data" +
                        le32(quint32(data.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

} // namespace

const QStringList& knownSentences()
{
    // The position in this list selects the tone, so inserting a sentence shifts the tones of all
    // those after it.
    static const QStringList sentences{
        QStringLiteral("The morning train to the coast was late again, so we walked along the river instead."),
        QStringLiteral("Please send the revised budget to the whole team before the meeting on Thursday."),
        QStringLiteral("Our neighbours planted three apple trees and a row of tall sunflowers this spring."),
        QStringLiteral("The library will stay open until nine in the evening during the exam weeks."),
        QStringLiteral("Remember to water the plants on the balcony while I am away for the weekend."),
        QStringLiteral("The old bridge across the valley was closed for repairs for most of the summer."),
        QStringLiteral("She wrote the first chapter of her novel in a small cafe near the harbour."),
        QStringLiteral("We need two more chairs, a long table and some candles for the dinner party."),
        QStringLiteral("The weather report promised sunshine, but heavy rain fell all afternoon long."),
        QStringLiteral("His grandfather repaired clocks and watches in a tiny shop on the market square."),
        QStringLiteral("The children built a sandcastle with towers, a moat and a bridge made of shells."),
        QStringLiteral("Before you leave the office, please switch off the lights and lock the back door."),
        QStringLiteral("A quiet walk through the forest is the best way to clear your head after work."),
        QStringLiteral("The concert ended with a long applause and the band played two more songs."),
        QStringLiteral("The museum downtown opens a new exhibition about ancient maps next month."),
        QStringLiteral("I left my umbrella on the bus, so I got completely soaked on the way home."),
        QStringLiteral("The bakery on the corner sells fresh bread, warm rolls and cinnamon buns every morning."),
        QStringLiteral("Our flight was delayed by two hours because of thick fog at the airport."),
        QStringLiteral("The garden looks wonderful after the rain, with roses blooming along the fence."),
        QStringLiteral("Let us meet at the station at half past seven and take the early bus together."),
    };
    return sentences;
}

QString MarkedDictation::text() const
{
    QStringList texts;
    for (int index : sentences)
        texts << knownSentences().at(index);
    return texts.join(u' ');
}

// A failure returns an empty MarkedDictation, so callers can test whether sentences is empty. The
// problem pointer is written without a check and must not be null.
MarkedDictation writeMarkedDictation(const std::vector<int>& sentences, double pauseSeconds, const QString& wavPath,
                                     QString* problem)
{
    MarkedDictation dictation;
    QTemporaryDir scratch;
    std::vector<float> out;
    int rate = 0;
    // Each sentence is spoken once; repeats reuse its clip.
    std::map<int, DecodedAudio> clips;
    for (size_t at = 0; at < sentences.size(); ++at) {
        const int i = sentences[at];
        if (i < 0 || i >= knownSentences().size()) {
            *problem = QStringLiteral("no such sentence");
            return {};
        }
        if (!clips.count(i)) {
            const QString clipPath = scratch.filePath(QStringLiteral("clip%1.wav").arg(i));
            clips[i] = synthesizeSpeech(knownSentences()[i], clipPath) ? decodeAudioFile(clipPath) : DecodedAudio{};
        }
        const DecodedAudio& clip = clips[i];
        // A clip that failed to be spoken was stored without samples and ends here. The rate is 0
        // until the first clip sets it; later clips must match it, since samples are appended
        // without resampling.
        if (clip.samples.empty() || (rate && clip.sampleRate != rate)) {
            *problem = QStringLiteral("espeak-ng did not speak: ") + knownSentences()[i];
            return {};
        }
        rate = clip.sampleRate;
        // espeak-ng's own silence at both ends goes: the tone sits right before the voice.
        size_t first = 0, last = clip.samples.size();
        // Below 1% of full scale counts as silence. In a clip that is quiet throughout, first
        // reaches last and no voice is added.
        while (first < last && std::abs(clip.samples[first]) < 0.01f)
            ++first;
        while (last > first && std::abs(clip.samples[last - 1]) < 0.01f)
            --last;
        const size_t before = out.size();
        // At 22050 Hz this is 4410 samples, with a fade of about 220 at each end.
        const int toneSamples = int(kToneSeconds * rate);
        for (int n = 0; n < toneSamples; ++n) {
            // Faded in and out over 10 ms, so that it does not click.
            const double fade = std::min({1.0, n / (0.01 * rate), (toneSamples - n) / (0.01 * rate)});
            out.push_back(float(kToneLevel * fade * std::sin(2 * std::numbers::pi * toneHz(i) * n / rate)));
        }
        out.insert(out.end(), size_t(kToneGapSeconds * rate), 0.0f);
        out.insert(out.end(), clip.samples.begin() + qsizetype(first), clip.samples.begin() + qsizetype(last));
        // Counts tone, gap and voice, but not the pause that follows.
        dictation.clipSeconds.push_back(double(out.size() - before) / rate);
        if (at + 1 < sentences.size())
            out.insert(out.end(), size_t(pauseSeconds * rate), 0.0f);
    }
    if (!writeWav(wavPath, rate, out)) {
        *problem = QStringLiteral("could not write ") + wavPath;
        return {};
    }
    dictation.sentences = sentences;
    dictation.seconds = double(out.size()) / rate;
    return dictation;
}

std::vector<int> findSentenceMarkers(const DecodedAudio& audio)
{
    std::vector<int> found;
    // At 24000 Hz a window is 480 samples. Audio without a sample rate gives 0 and returns no
    // markers; the loop below would never advance with it.
    const int n = audio.sampleRate * kWindowMs / 1000;
    if (n <= 0)
        return found;
    int current = -1, run = 0;
    for (size_t at = 0; at + size_t(n) <= audio.samples.size(); at += size_t(n)) {
        int tone = -1;
        // Frequencies from half the sample rate up cannot be represented in the audio, so those
        // tones are not tried.
        for (int k = 0; k < knownSentences().size() && toneHz(k) < audio.sampleRate / 2.0; ++k) {
            if (shareAt(audio.samples.data() + at, n, audio.sampleRate, toneHz(k)) > kToneShare) {
                tone = k;
                break;
            }
        }
        // Counts equal windows in a row, those without a tone (-1) included. Comparing with ==
        // below reports a tone once, at its fourth window, however long it lasts. A sentence
        // repeated directly is still reported twice, because the speech between its tones restarts
        // the count.
        run = tone == current ? run + 1 : 1;
        current = tone;
        if (tone >= 0 && run == kMinToneWindows)
            found.push_back(tone);
    }
    return found;
}

QByteArray recogniseSentences(const QByteArray& file)
{
    QStringList heard;
    // Audio in which no tone is found gives an empty answer.
    for (int index : findSentenceMarkers(decodeAudio(file))) {
        if (index < knownSentences().size())
            heard << knownSentences()[index];
    }
    return heard.join(u' ').toUtf8();
}

} // namespace dictra::e2e
