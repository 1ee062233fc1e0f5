// SPDX-License-Identifier: MIT
// Long dictations through the real application in the headless desktop of scripts/test-env.sh:
// known sentences, each marked by a tone of its own, played into the virtual microphone while
// the hotkey is held; the recording is cut at its pauses and the parts sent while it goes on, to
// a stand-in service that answers each part with the sentences whose tones it hears.
#include "BuildInfo.h"
#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "SentenceClips.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/common/Spring.h"

#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <numeric>

namespace dictra {
namespace {

using e2e::FakeTranscriptionService;
using e2e::filesIn;
using e2e::waitUntil;

QString recordingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/DictraDesk/recordings");
}

class SegmentedDictationE2E : public ::testing::Test {
protected:
    static KeychainSecretStore& keychain()
    {
        static auto* store = new KeychainSecretStore;
        return *store;
    }

    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        s_scratch = new QTemporaryDir;
        s_key = "sk-seg-e2e-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        ASSERT_TRUE(APIKeyStore(keychain()).save(QString::fromLatin1(s_key)));
        s_service = new FakeTranscriptionService(s_key);
        qputenv("DICTRADESK_API_BASE_URL", s_service->baseUrl());
        s_target = new e2e::PasteTargetProcess;
        ASSERT_TRUE(s_target->start(QStringLiteral(DICTRA_PASTE_TARGET), QStringLiteral("DictraSegmentTarget"), false));
    }

    static void TearDownTestSuite()
    {
        delete s_target;
        delete s_service;
        delete s_scratch;
        if (!s_key.isEmpty())
            keychain().remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
        s_target = nullptr;
        s_service = nullptr;
        s_scratch = nullptr;
        qunsetenv("DICTRADESK_API_BASE_URL");
    }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "needs the X11 session of scripts/test-env.sh";
        ASSERT_NE(s_service, nullptr);
        test::clearPreferences();
        test::clearDebugLog();
        QDir(recordingsFolder()).removeRecursively();
        s_service->clearUploads();
        ASSERT_TRUE(s_target->clear());
        m_app = std::make_unique<AppDelegate>(QStringList{});
        m_app->start();
        ASSERT_TRUE(waitUntil([] { return logHas("Microphone permission: true"); }, 5000));
        SpringAnimation::setAnimationsEnabled(false);
    }

    void TearDown() override
    {
        SpringAnimation::setAnimationsEnabled(true);
        s_service->setAnswerer(nullptr);
        if (m_app)
            m_app->shutDown();
        m_app.reset();
    }

    static bool logHas(const char* text) { return test::debugLogLines().join(u'\n').contains(QString::fromUtf8(text)); }
    AppState::Kind stateKind() const { return m_app->stateManager().state().kind(); }

    // The first `count` sentences as one marked dictation, 1 s of silence after each.
    e2e::MarkedDictation writeDictation(int count, const QString& path)
    {
        QString problem;
        std::vector<int> sentences(static_cast<size_t>(count));
        std::iota(sentences.begin(), sentences.end(), 0);
        e2e::MarkedDictation dictation = e2e::writeMarkedDictation(sentences, 1.0, path, &problem);
        EXPECT_FALSE(dictation.sentences.empty()) << problem.toStdString();
        return dictation;
    }

    // Holds Control+Space over the whole file and lets go.
    void dictate(const QString& wavPath, double seconds)
    {
        ASSERT_TRUE(s_target->focus());
        e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+space")});
        ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::recording; }, 3000));
        ASSERT_TRUE(e2e::playIntoMicrophone(wavPath, int(seconds * 1000) + 20000));
        e2e::pause(300);
        e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("space"),
                                                 QStringLiteral("keyup"), QStringLiteral("ctrl")});
        ASSERT_TRUE(waitUntil([this] { return stateKind() != AppState::Kind::recording; }, 3000));
    }

    QString targetTextOnceItIs(const QString& expected)
    {
        waitUntil([&] { return s_target->text() == expected; }, 20000);
        return s_target->text();
    }

    // Every sentence marker the service heard, over all uploads, in the order they arrived.
    static std::vector<std::vector<int>> markersPerUpload()
    {
        std::vector<std::vector<int>> heard;
        for (const FakeTranscriptionService::Upload& upload : s_service->uploads())
            heard.push_back(e2e::findSentenceMarkers(e2e::decodeAudio(upload.file)));
        return heard;
    }

    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QByteArray s_key;
    static inline FakeTranscriptionService* s_service = nullptr;
    static inline e2e::PasteTargetProcess* s_target = nullptr;

    std::unique_ptr<AppDelegate> m_app;
};

// A dictation of a minute and a half is sent in parts while it is spoken; each sentence comes
// back once, in order, and the parts' texts are joined into the one text pasted.
TEST_F(SegmentedDictationE2E, ALongDictationComesBackInPartsJoinedInOrder)
{
    const QString wav = s_scratch->filePath(QStringLiteral("long.wav"));
    const e2e::MarkedDictation dictation = writeDictation(18, wav);
    ASSERT_GE(dictation.seconds, 80.0);
    ASSERT_LE(dictation.seconds, 100.0);
    for (double clip : dictation.clipSeconds)
        EXPECT_TRUE(clip >= 3.0 && clip <= 8.5) << clip;
    // The stand-in knows its sentences only by their tones.
    {
        const std::vector<int> all = e2e::findSentenceMarkers(e2e::decodeAudioFile(wav));
        ASSERT_EQ(all.size(), 18u) << "the tones are not told apart in the played file";
    }
    s_service->setAnswerer([](const FakeTranscriptionService::Upload& upload) {
        return FakeTranscriptionService::Answer{200, e2e::recogniseSentences(upload.file)};
    });

    dictate(wav, dictation.seconds);
    ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::idle; }, 30000))
        << m_app->stateManager().state().traceName().toStdString();

    const QString expected = dictation.text();
    EXPECT_EQ(targetTextOnceItIs(expected), expected);
    e2e::pause(500);
    EXPECT_EQ(s_target->text(), expected) << "pasted once";

    // Sent in parts, each sentence in exactly one of them, in recording order; no whole upload.
    const std::vector<std::vector<int>> heard = markersPerUpload();
    EXPECT_GE(heard.size(), 4u);
    std::vector<int> all;
    for (const std::vector<int>& part : heard) {
        EXPECT_FALSE(part.empty()) << "a part without a sentence was sent";
        EXPECT_LT(part.size(), 18u) << "the whole recording was sent";
        all.insert(all.end(), part.begin(), part.end());
    }
    std::vector<int> inOrder(18u);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(all, inOrder);
    for (const FakeTranscriptionService::Upload& upload : s_service->uploads()) {
        EXPECT_TRUE(upload.probe.isValidM4A()) << upload.probe.problem.toStdString();
        EXPECT_TRUE(upload.fields.contains({QStringLiteral("response_format"), QStringLiteral("json")}));
    }
    // The first parts went out while the user was still speaking.
    EXPECT_TRUE(logHas("[SegmentUploads] Sending segment 0 on lane 0"));

    const auto& entries = m_app->historyStore().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, expected);
    EXPECT_TRUE(waitUntil([] { return filesIn(recordingsFolder()).isEmpty(); }, 3000))
        << "a delivered dictation leaves no audio and no segment behind: "
        << filesIn(recordingsFolder()).join(u' ').toStdString();
}

// A part that fails (here an error answer for the middle one) sends the whole recording once
// instead; the text pasted is the whole recording's, once, never a partial one.
TEST_F(SegmentedDictationE2E, AFailedMiddlePartSendsTheWholeRecordingOnce)
{
    const QString wav = s_scratch->filePath(QStringLiteral("middle.wav"));
    const e2e::MarkedDictation dictation = writeDictation(8, wav);
    ASSERT_GE(dictation.seconds, 40.0);
    auto answered = std::make_shared<std::atomic<int>>(0);
    s_service->setAnswerer([answered](const FakeTranscriptionService::Upload& upload) {
        if (answered->fetch_add(1) == 1)
            return FakeTranscriptionService::Answer{500, R"({"error": {"message": "The server had an error."}})"};
        return FakeTranscriptionService::Answer{200, e2e::recogniseSentences(upload.file)};
    });

    dictate(wav, dictation.seconds);
    ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::idle; }, 30000))
        << m_app->stateManager().state().traceName().toStdString();

    const QString expected = dictation.text();
    EXPECT_EQ(targetTextOnceItIs(expected), expected);
    e2e::pause(500);
    EXPECT_EQ(s_target->text(), expected) << "pasted once";

    const std::vector<std::vector<int>> heard = markersPerUpload();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(s_service->uploads()[1].status, 500);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const std::vector<int>& m) { return m.size() == 8; }), 1)
        << "the whole recording is sent once";
    EXPECT_EQ(heard.back().size(), 8u) << "the whole recording went last";
    EXPECT_TRUE(logHas("[SegmentUploads] Sending the whole recording instead: segment 1 failed"));

    const auto& entries = m_app->historyStore().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, expected);
    EXPECT_TRUE(waitUntil([] { return filesIn(recordingsFolder()).isEmpty(); }, 3000))
        << filesIn(recordingsFolder()).join(u' ').toStdString();
}

} // namespace
} // namespace dictra
