// SPDX-License-Identifier: MIT
#include "audio/AudioSegmenter.h"

#include "audio/VoiceDetector.h"

#include <algorithm>
#include <limits>

namespace dictra {

// Cuts a stream of samples into segments of limited length, preferably where nobody speaks.
// append() collects samples until m_max are there, has a CutPointFinder choose a cut within the
// last m_search of them and passes the front to the sink; the remainder begins the next segment,
// and finish() delivers what is left. PauseFinder looks for the longest gap between stretches of
// detected speech and turns to m_fallback when it finds none worth using. QuietestWindowFinder
// compares energies only and needs no speech detection.
qsizetype QuietestWindowFinder::cutPoint(std::span<const int16_t> samples, qsizetype earliest, qsizetype latest) const
{
    earliest = std::clamp<qsizetype>(earliest, 0, qsizetype(samples.size()));
    latest = std::clamp<qsizetype>(latest, earliest, qsizetype(samples.size()));
    const qsizetype step = std::max(1, m_rate / 10);
    const qsizetype window = std::max<qsizetype>(step, m_rate / 2);
    if (latest - earliest < window)
        return latest;
    // Energy of each step-long block, then the quietest run of window/step blocks.
    std::vector<double> blocks;
    for (qsizetype at = earliest; at + step <= latest; at += step) {
        double energy = 0;
        for (qsizetype i = at; i < at + step; ++i)
            energy += double(samples[size_t(i)]) * samples[size_t(i)];
        blocks.push_back(energy);
    }
    const size_t run = size_t(window / step);
    if (blocks.size() < run)
        return latest;
    double sum = 0;
    for (size_t i = 0; i < run; ++i)
        sum += blocks[i];
    double best = sum;
    size_t bestStart = 0;
    for (size_t i = run; i < blocks.size(); ++i) {
        sum += blocks[i] - blocks[i - run];
        // Ties go to the later window: segments as long as they may be.
        if (sum <= best) {
            best = sum;
            bestStart = i + 1 - run;
        }
    }
    // The middle of the quietest window. At 16 kHz a step is 1600 and a window 8000 samples; ten
    // equally loud blocks from 0 give bestStart 5 and a cut at 5 * 1600 + 4000 = 12000.
    return earliest + qsizetype(bestStart) * step + window / 2;
}

// Cuts in the middle of the longest pause. For a range from 20 s to 30 s the detector hears from
// 18 s on; speech at 18.5-23 s and 24-29.5 s leaves gaps of 1 s and 0.5 s, so the cut falls at
// 23.5 s.
qsizetype PauseFinder::cutPoint(std::span<const int16_t> samples, qsizetype earliest, qsizetype latest) const
{
    earliest = std::clamp<qsizetype>(earliest, 0, qsizetype(samples.size()));
    latest = std::clamp<qsizetype>(latest, earliest, qsizetype(samples.size()));
    // The detector judges each frame against the room around it: it hears a little before the range.
    const qsizetype from = std::max<qsizetype>(0, earliest - 2 * VoiceDetector::kSampleRate);
    VoiceDetector detector;
    detector.push(samples.data() + from, latest - from);
    detector.finish();
    // Gaps between the speech found, and before the first and after the last, within the range.
    qsizetype bestBegin = -1;
    qsizetype bestLength = 0;
    qsizetype gapBegin = earliest;
    auto consider = [&](qsizetype begin, qsizetype end) {
        begin = std::max(begin, earliest);
        end = std::min(end, latest);
        if (end - begin > bestLength) {
            bestLength = end - begin;
            bestBegin = begin;
        }
    };
    bool heard = false;
    for (const SampleRange& speech : detector.speech()) {
        heard = true;
        consider(gapBegin, from + qsizetype(speech.begin));
        // Never moves back, so speech that ended before the range does not pull the gap out of it.
        gapBegin = std::max(gapBegin, from + qsizetype(speech.end));
    }
    if (!heard)
        return m_fallback.cutPoint(samples, earliest, latest);
    consider(gapBegin, latest);
    // A gap under a tenth of a second is too short to count as a pause.
    if (bestBegin < 0 || bestLength < VoiceDetector::kSampleRate / 10)
        return m_fallback.cutPoint(samples, earliest, latest);
    return bestBegin + bestLength / 2;
}

AudioSegmenter::AudioSegmenter(const CutPointFinder& finder, qsizetype maxSamples, qsizetype searchSamples, Sink sink)
    : m_finder(finder), m_max(std::max<qsizetype>(1, maxSamples)),
      m_search(std::clamp<qsizetype>(searchSamples, 0, m_max - 1)), m_sink(std::move(sink))
{}

bool AudioSegmenter::append(const int16_t* samples, qsizetype count)
{
    m_buffer.insert(m_buffer.end(), samples, samples + count);
    while (qsizetype(m_buffer.size()) >= m_max) {
        qsizetype cut = m_finder.cutPoint(m_buffer, m_max - m_search, m_max);
        // A cut of 0 would remove nothing and repeat this loop forever.
        cut = std::clamp<qsizetype>(cut, 1, m_max);
        std::vector<int16_t> segment(m_buffer.begin(), m_buffer.begin() + cut);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + cut);
        if (!m_sink(std::move(segment)))
            return false;
    }
    return true;
}

bool AudioSegmenter::finish()
{
    if (m_buffer.empty())
        return true;
    std::vector<int16_t> rest;
    // Empties the buffer before the sink runs, so a second finish() delivers nothing twice.
    rest.swap(m_buffer);
    return m_sink(std::move(rest));
}

} // namespace dictra
