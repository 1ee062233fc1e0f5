// SPDX-License-Identifier: MIT
#pragma once

#include "core/controller/DictationPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dictra::test {

// A recorder that writes real (tiny) files, so the tests can see which files survive.
class FakeRecorder final : public RecorderPort {
public:
    explicit FakeRecorder(QString folder) : m_folder(std::move(folder)) {}

    bool microphoneAuthorized() const override { return micAuthorized; }

    // Answers at once, unless answering is held back (holdAnswers): then answer() gives it.
    void startRecording() override
    {
        // A refused start returns before a path, a file or a count is made, so startCount tells
        // only of recordings that began. The message is copied into the reply, so a test may reset
        // startError while the answer is still held.
        if (startError)
            return reply([this, e = *startError] { emit startFailed(e); });
        // The suffix is the same for each recording, so the random UUID is what keeps two of them
        // in one folder apart.
        m_current = m_folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                    QStringLiteral("_1735000000.wav");
        // The file exists before the start is answered, so a cancel during a held start has
        // something to delete.
        writeFile(m_current, audio);
        ++startCount;
        reply([this, wav = m_current] { emit started(wav); });
    }

    void stopRecording() override
    {
        // Counts requests, so a stop that ends in stopError is included, unlike a refused start.
        ++stopCount;
        if (stopError)
            return reply([this, e = *stopError] { emit stopFailed(e); });
        // The path is fixed now, but heardSpeech is read when the answer runs, so a test can still
        // change it while the answer is held.
        reply([this, wav = m_current] { emit stopped(wav, heardSpeech); });
    }

    // Gives the oldest answer held back; false when there is none.
    bool answer()
    {
        if (m_held.empty())
            return false;
        // Taken off the queue before it runs, because the signal it emits can make the controller
        // ask for a stop, which pushes the next held answer.
        const std::function<void()> next = m_held.front();
        m_held.pop_front();
        next();
        return true;
    }

    void cancelRecording() override
    {
        // Emits nothing and leaves the queue alone: a held start that was cancelled is still
        // answered later, and the controller has to cope with that.
        ++cancelCount;
        QFile::remove(m_current);
    }

    Expected<QString, QString> compressToM4A(const QString& wavPath) override
    {
        std::lock_guard lock(m_mutex);
        // Logged before the checks, so failed attempts are listed too; a failure leaves the WAV
        // where it was.
        compressed << wavPath;
        if (compressionFails || !QFile::exists(wavPath))
            return unexpected(QStringLiteral("Audio compression failed: Audio file is not exportable"));
        const QFileInfo info(wavPath);
        const QString m4a = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".m4a");
        writeFile(m4a, "m4a");
        // The WAV goes only after the M4A is written under the same base name, so A_1.wav becomes
        // A_1.m4a.
        QFile::remove(wavPath);
        return m4a;
    }

    QStringList files() const { return QDir(m_folder).entryList(QDir::Files); }

    QByteArray audio = "RIFFwav"; // what a recording's file holds
    bool micAuthorized = true;
    bool compressionFails = false;
    std::optional<QString> startError;
    std::optional<QString> stopError;
    bool heardSpeech = true; // what the voice detector says of each recording
    bool holdAnswers = false;
    int startCount = 0;
    int stopCount = 0;
    int cancelCount = 0;
    QStringList compressed;

private:
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    // With holdAnswers off, the signal is emitted before startRecording or stopRecording returns,
    // which lets tests check the controller's state on the very next line.
    void reply(std::function<void()> answer)
    {
        if (holdAnswers)
            m_held.push_back(std::move(answer));
        else
            answer();
    }

    QString m_folder;
    QString m_current;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_held;
};

// Answers each call with the next scripted result, from a thread of its own like the real client.
class FakeTranscriber final : public TranscriberPort {
public:
    void transcribe(const QString& audioPath, std::function<void(Result)> done) override
    {
        std::unique_lock lock(m_mutex);
        sent << audioPath;
        // Noted at the moment of the call, since the file may be gone by the time a test looks.
        sentExisted.push_back(QFile::exists(audioPath));
        // An empty script answers "hello", so tests that do not care about the text need no setup.
        Result result = results.empty() ? Result(QStringLiteral("hello")) : results.front();
        if (!results.empty())
            results.pop_front();
        lock.unlock();
        // The thread owns copies of the callback and the result and touches nothing of the fake,
        // so it may outlive it. The callback runs off the test's thread.
        std::thread([done = std::move(done), result] { done(result); }).detach();
    }

    void succeed(const QString& text) { results.emplace_back(text); }
    void fail(const TranscriptionError& e)
    {
        results.emplace_back(unexpected(TranscriptionFailure{e, e.errorDescription()}));
    }
    void failPlatform(const QString& description)
    {
        // A failure without a TranscriptionError, which carries only its description.
        results.emplace_back(unexpected(TranscriptionFailure{std::nullopt, description}));
    }

    std::deque<Result> results;
    QStringList sent;
    std::vector<bool> sentExisted;

private:
    std::mutex m_mutex;
};

// Pasted and merely copied texts are logged apart, so a test can tell which way a text left the
// controller.
class FakeOutput final : public TextOutputPort {
public:
    OutputResult insertText(const QString& text) override
    {
        texts << text;
        return result;
    }
    bool copyText(const QString& text) override
    {
        copied << text;
        return true;
    }
    OutputResult result{OutputResult::Kind::pasted, {}};
    QStringList texts;
    QStringList copied;
};

// Each entry appends to all four lists, so one index reads one entry across them.
class FakeHistory final : public HistoryPort {
public:
    void addEntry(const QString& text, std::optional<double> duration, const QString& model,
                  const QString& originalText) override
    {
        texts << text;
        durations.push_back(duration);
        models << model;
        originals << originalText;
    }
    std::vector<std::optional<double>> durations;
    QStringList models;
    QStringList texts;
    QStringList originals;
};

class FakeKeys final : public ApiKeyPort {
public:
    bool hasKey() const override { return present; }
    bool present = true;
};

} // namespace dictra::test
