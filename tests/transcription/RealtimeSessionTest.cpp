// SPDX-License-Identifier: MIT
// The live session against the strict stand-in of the Realtime transcription WebSocket on
// 127.0.0.1: what it sends (handshake, session.update, the audio in order), what it makes of the
// answers, and that every way of failing ends in one failed() and no transcript.
#include "core/transcription/RealtimeSession.h"

#include "DesktopDriver.h"
#include "FakeRealtimeService.h"
#include "NetTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QWebSocket>
#include <cmath>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using e2e::FakeRealtimeService;
using e2e::waitUntil;

// The fake service is built with this key and sessions present it unless a test passes another
// one. The "sk-" prefix matters: the failure test searches the failure reasons for it, so a
// replacement key has to keep it.
const QByteArray kKey = "sk-live-test-0123456789";

// Builds the key source a session is constructed with. The future it hands out is already finished
// when it is returned, so the tests never wait for a key.
RealtimeSession::KeyProvider keyProvider(std::optional<QString> key = QString::fromLatin1(kKey))
{
    // The key is captured by value, so the callable stays valid after keyProvider() has returned,
    // and each call makes a promise of its own.
    return [key] {
        QPromise<std::optional<QString>> promise;
        // QPromise needs this order: a result added after finish() is dropped, and a promise
        // destroyed before finish() leaves its future cancelled.
        promise.start();
        promise.addResult(key);
        promise.finish();
        return promise.future();
    };
}

// `ms` of a 440 Hz tone at 24 kHz, continuing the phase of the samples before it.
QByteArray tone(int ms, qint64& sample)
{
    // 24 samples per millisecond at 2 bytes each: 100 ms gives 2400 samples or 4800 bytes. The
    // buffer may start uninitialized because the loop below writes every sample.
    QByteArray pcm(qsizetype(ms) * 24 * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    // The caller's counter advances along with i, so after a first 100 ms block it stands at 2400
    // and the next block goes on from there without a jump in the wave.
    for (qsizetype i = 0; i < pcm.size() / 2; ++i, ++sample)
        out[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(sample) / 24000));
    return pcm;
}

// Gathers what a session emits, so that a test can wait for a result and then check how often and
// in what order the signals came.
struct Outcome {
    QStringList texts;
    // Stays empty until completed() arrives, which is how the tests tell a delivered transcript
    // from a failure.
    std::optional<Transcript> transcript;
    // A list and not a flag, so that a second failed() shows up as a size of 2.
    QStringList failures;
};

// Has to be called before start(), or signals emitted early would be missed. The lambdas write
// straight into the caller's outcome through a reference.
void observe(RealtimeSession& session, Outcome& outcome)
{
    QObject::connect(&session, &RealtimeSession::textChanged, [&](const QString& t) { outcome.texts << t; });
    QObject::connect(&session, &RealtimeSession::completed, [&](const Transcript& t) { outcome.transcript = t; });
    QObject::connect(&session, &RealtimeSession::failed, [&](const QString& why) { outcome.failures << why; });
}

// Runs one dictation from start() to the transcript: audio before the session opens, audio while
// it is open, a delta in between, then the commit and the checks of what the service received.
TEST(RealtimeSession, StreamsTheAudioInOrderAndDeliversTheCompletedTranscript)
{
    FakeRealtimeService service(kKey);
    RealtimeSession session(keyProvider());
    Outcome outcome;
    observe(session, outcome);

    TranscriptionOptions options;
    options.language = QStringLiteral("de");
    options.prompt = QStringLiteral("Dictra, Kubernetes");
    options.keywords = {QStringLiteral("Dictra"), QStringLiteral("Kubernetes")};
    // One counter for both loops below, so the tone runs on from the blocks sent early into those
    // sent later.
    qint64 phase = 0;
    // Collects every block as it is handed over, for a byte by byte comparison with what the
    // service received.
    QByteArray sent;
    // The first 300 ms go before the session is open: they wait, none is lost.
    session.start(QString::fromLatin1(service.baseUrl()), options);
    for (int i = 0; i < 3; ++i) {
        const QByteArray block = tone(100, phase);
        sent += block;
        session.appendAudio(block);
    }
    // Waiting here splits the audio in two: the blocks above were handed over before the session
    // was known to be open, the ones below go into a running one.
    ASSERT_TRUE(waitUntil([&] { return service.sessions() == 1; }, 5000));
    // 17 more blocks make 2 s or 96000 bytes in total. Each holds 100 ms of tone but is followed
    // by a pause of 20 ms, so the audio flows about five times faster than real time.
    for (int i = 0; i < 17; ++i) {
        const QByteArray block = tone(100, phase);
        sent += block;
        session.appendAudio(block);
        e2e::pause(20);
    }
    // This wait comes before commit() on purpose: it shows that text arrives while audio is still
    // being sent and not just as an answer to the commit.
    ASSERT_TRUE(waitUntil([&] { return !outcome.texts.isEmpty(); }, 5000)) << "no delta while audio flowed";
    session.commit();
    // A failure ends the wait as well, so the assertion below can print its reason instead of
    // running into the 5 s limit.
    ASSERT_TRUE(waitUntil([&] { return outcome.transcript || !outcome.failures.isEmpty(); }, 5000));

    ASSERT_TRUE(outcome.transcript) << outcome.failures.join(u';').toStdString();
    EXPECT_EQ(outcome.transcript->text, QStringLiteral("Meet me at the station at nine."));
    EXPECT_EQ(outcome.transcript->model, QStringLiteral("gpt-live-transcribe"));
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_TRUE(service.refusals().isEmpty()) << service.refusals().join(u';').toStdString();
    EXPECT_EQ(service.audio(), sent) << "the audio arrives whole and in order";
    EXPECT_EQ(service.commits(), 1);
    // textChanged carries the text so far and not the latest piece: the last value has to be a
    // beginning of the full sentence, which a lone piece such as "nine." would not be.
    EXPECT_EQ(outcome.texts.first(), QStringLiteral("Meet"));
    EXPECT_TRUE(QStringLiteral("Meet me at the station at nine.").startsWith(outcome.texts.last()));

    // Reads back the JSON the service received. A missing level turns into an empty object in Qt,
    // so a wrong structure makes the comparisons below fail instead of crashing.
    const QJsonObject update = QJsonDocument::fromJson(service.sessionUpdate()).object();
    const QJsonObject transcription = update.value(QStringLiteral("session"))
                                          .toObject()
                                          .value(QStringLiteral("audio"))
                                          .toObject()
                                          .value(QStringLiteral("input"))
                                          .toObject()
                                          .value(QStringLiteral("transcription"))
                                          .toObject();
    EXPECT_EQ(transcription.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
    EXPECT_EQ(transcription.value(QStringLiteral("prompt")).toString(), QStringLiteral("Dictra, Kubernetes"));
    EXPECT_EQ(transcription.value(QStringLiteral("keywords")).toArray().size(), 2);
}

// The stand-in refuses what the service refuses, so that a client that sends it fails here.
TEST(FakeRealtimeService, RefusesWhatTheServiceRefuses)
{
    FakeRealtimeService service(kKey);
    // The client's own message is the valid starting point, so a case is refused for its one
    // deliberate mistake and not for some other difference.
    const QString update = QString::fromUtf8(RealtimeSession::sessionUpdate(TranscriptionOptions::standard()));
    // Changes the rate in the finished JSON text. If the client stopped writing 24000 there,
    // nothing would be replaced and the "wrong rate" case would fail for want of a refusal.
    QString wrongRate = update;
    wrongRate.replace(QStringLiteral("24000"), QStringLiteral("16000"));
    // 2400 zero bytes are 1200 samples, which is 50 ms at 24 kHz and half of what a commit needs.
    const QString append50ms = QStringLiteral(R"({"type":"input_audio_buffer.append","audio":")") +
                               QString::fromLatin1(QByteArray(2400, '\0').toBase64()) + QStringLiteral("\"}");
    const QString commit = QStringLiteral(R"({"type":"input_audio_buffer.commit"})");
    // One connection to the service: how it is opened, the events sent over it in order, and the
    // refusal that has to be recorded first.
    struct Case {
        const char* name;
        QString query;
        bool header;
        QStringList events;
        const char* refusal;
    };
    const Case cases[] = {
        {"key in the URL",
         QStringLiteral("intent=transcription&api_key=") + QString::fromLatin1(kKey),
         false,
         {},
         "key in the URL"},
        {"audio before session.update",
         QStringLiteral("intent=transcription"),
         true,
         {append50ms},
         "audio before session.update"},
        {"wrong rate", QStringLiteral("intent=transcription"), true, {wrongRate}, "wrong audio format or rate"},
        {"commit under 100 ms",
         QStringLiteral("intent=transcription"),
         true,
         {update, append50ms, commit},
         "commit with less than 100 ms of audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by the cases, so it is cleared before each connection; the checks
        // below read the first refusal and the commit count of this case alone.
        service.clear();
        QWebSocket socket;
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/realtime?%2").arg(service.port()).arg(c.query)));
        // The case with the key in the URL goes without the header, so the URL is the one place
        // its key appears.
        if (c.header)
            request.setRawHeader("Authorization", "Bearer " + kKey);
        bool open = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { open = true; });
        socket.open(request);
        // The socket has to open in every case, even with the key in the URL: the refusal is read
        // from the service's record and not from a failed handshake.
        ASSERT_TRUE(waitUntil([&] { return open; }, 5000));
        for (const QString& event : c.events)
            socket.sendTextMessage(event);
        ASSERT_TRUE(waitUntil([&] { return !service.refusals().isEmpty(); }, 5000));
        EXPECT_EQ(service.refusals().value(0), QString::fromLatin1(c.refusal));
        // Holds for the case that does send a commit too: a refused commit is not counted.
        EXPECT_EQ(service.commits(), 0);
    }
}

// The live model takes the hints on OpenAI's service; another server gets one language and the
// vocabulary as the prompt, as its file transcriptions do.
TEST(RealtimeSession, TheSessionUpdateCarriesTheHintsTheServiceTakes)
{
    // Builds the message from the options and steps down to session.audio.input.transcription, the
    // object that carries the model and the hints.
    const auto transcriptionOf = [](const TranscriptionOptions& options) {
        return QJsonDocument::fromJson(RealtimeSession::sessionUpdate(options))
            .object()
            .value(QStringLiteral("session"))
            .toObject()
            .value(QStringLiteral("audio"))
            .toObject()
            .value(QStringLiteral("input"))
            .toObject()
            .value(QStringLiteral("transcription"))
            .toObject();
    };
    // One comma separated string serves two purposes: it is split into keywords for one kind of
    // service and passed on whole as the prompt.
    const QString vocabulary = QStringLiteral("Dictra, Kubernetes");
    // Two languages go out as the list "languages", here ["de","en"], while a single one elsewhere
    // in these tests goes out as the string "language".
    const QJsonObject openai =
        transcriptionOf(RealtimeSession::optionsFor(QStringLiteral("de,en"), vocabulary, ServiceKind::openai));
    EXPECT_EQ(openai.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-live-transcribe"));
    EXPECT_EQ(openai.value(QStringLiteral("languages")).toArray(), QJsonArray({"de", "en"}));
    EXPECT_EQ(openai.value(QStringLiteral("keywords")).toArray(), QJsonArray({"Dictra", "Kubernetes"}));
    EXPECT_EQ(openai.value(QStringLiteral("prompt")).toString(), vocabulary);

    const QJsonObject other =
        transcriptionOf(RealtimeSession::optionsFor(QStringLiteral("fr"), vocabulary, ServiceKind::compatible));
    EXPECT_EQ(other.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-live-transcribe"));
    EXPECT_EQ(other.value(QStringLiteral("language")).toString(), QStringLiteral("fr"));
    EXPECT_FALSE(other.contains(QStringLiteral("keywords")));
    EXPECT_FALSE(other.contains(QStringLiteral("languages")));

    // With "auto" and no vocabulary the fields are left out altogether; neither the word "auto"
    // nor an empty prompt is sent.
    const QJsonObject automatic =
        transcriptionOf(RealtimeSession::optionsFor(QStringLiteral("auto"), QString(), ServiceKind::openai));
    EXPECT_FALSE(automatic.contains(QStringLiteral("language")));
    EXPECT_FALSE(automatic.contains(QStringLiteral("prompt")));
}

// The wait for the transcript grows with the audio: 4 s plus 1 s per minute, up to 15 s. Six
// seconds of audio give 4100 ms and five minutes give 9000 ms; an hour would come to 64 s and is
// held at 15000 ms.
TEST(RealtimeSession, LongerDictationsWaitLongerForTheirTranscript)
{
    RealtimeSession session(keyProvider());
    // completedTimeoutFor() takes a number of PCM bytes: 24000 samples of 2 bytes for 60 s are
    // 2880000 bytes.
    constexpr qint64 minute = 24000 * 2 * 60;
    EXPECT_EQ(session.completedTimeoutFor(0).count(), 4000);
    EXPECT_EQ(session.completedTimeoutFor(minute / 10).count(), 4100);
    EXPECT_EQ(session.completedTimeoutFor(5 * minute).count(), 9000);
    EXPECT_EQ(session.completedTimeoutFor(60 * minute).count(), 15000);
}

// The scheme follows the base address, https to wss and http to ws, and a trailing slash makes no
// difference. endpointFor() is given no key, and the whole URL is compared, so nothing extra can
// slip into the query.
TEST(RealtimeSession, AddressesAreWebSocketsWithTheKeyOnlyInTheHeader)
{
    struct Case {
        const char* base;
        const char* url; // empty: refused
    };
    const Case cases[] = {
        {"https://api.openai.com", "wss://api.openai.com/v1/realtime?intent=transcription"},
        {"https://example.com/", "wss://example.com/v1/realtime?intent=transcription"},
        {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/v1/realtime?intent=transcription"},
        {"http://localhost:9000", "ws://localhost:9000/v1/realtime?intent=transcription"},
        {"http://example.com", ""},
        {"ftp://example.com", ""},
        {"https://user:pw@example.com", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const Expected<QUrl, QString> url = RealtimeSession::endpointFor(QString::fromLatin1(c.base));
        // Tests the first character of the expected URL, so an empty string selects the branch for
        // refused addresses.
        if (*c.url) {
            ASSERT_TRUE(url) << url.error().toStdString();
            EXPECT_EQ(url.value().toString(), QString::fromLatin1(c.url));
        } else {
            EXPECT_FALSE(url);
        }
    }
}

// Each failure ends in one failed() and no transcript, so that the caller sends the file once.
TEST(RealtimeSession, EveryFailureEndsInOneFailureAndNoTranscript)
{
    // What goes wrong in a run: a fault of the service, a connection that is never answered, too
    // little audio, or a key the service does not know.
    struct Case {
        const char* name;
        FakeRealtimeService::Fault fault;
        bool slowHandshake; // the connection is accepted and never answered
        int audioMs;
        bool badKey;
    };
    // The last three cases leave the service without a fault, because the trouble comes from the
    // relay, the length of the audio or the key.
    const Case cases[] = {
        {"closed mid-stream", FakeRealtimeService::Fault::closeMidStream, false, 1000, false},
        {"error event", FakeRealtimeService::Fault::errorEvent, false, 1000, false},
        {"completed never comes", FakeRealtimeService::Fault::neverCompletes, false, 1000, false},
        {"slow handshake", FakeRealtimeService::Fault::none, true, 1000, false},
        {"under 100 ms of audio", FakeRealtimeService::Fault::none, false, 50, false},
        {"wrong key", FakeRealtimeService::Fault::none, false, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRealtimeService service(kKey);
        service.setFault(c.fault);
        // Declared before the session, so that it is destroyed after it and the connection still
        // has its other end while the session shuts down.
        std::optional<test::DelayRelay> relay;
        QString base = QString::fromLatin1(service.baseUrl());
        if (c.slowHandshake) {
            // The relay stands in front of a healthy service and leaves the first connection
            // unanswered, so the session has to give up on the handshake by itself.
            relay.emplace(service.port(), std::chrono::milliseconds(0), 1);
            base = QStringLiteral("http://127.0.0.1:%1").arg(relay->port());
        }
        RealtimeSession session(keyProvider(c.badKey ? QStringLiteral("sk-wrong") : QString::fromLatin1(kKey)));
        // The normal wait is at least 4 s, which would use up most of the 5 s allowed below; 800
        // ms makes the case without a completed event end early.
        session.setCompletedTimeout(std::chrono::milliseconds(800));
        Outcome outcome;
        observe(session, outcome);
        session.start(base, TranscriptionOptions::standard());
        qint64 phase = 0;
        // Sends 50 ms blocks, 20 of them for 1000 ms and a single one for 50 ms; std::min shortens
        // the last block when the length is not a multiple of 50.
        for (int ms = 0; ms < c.audioMs; ms += 50) {
            session.appendAudio(tone(std::min(50, c.audioMs - ms), phase));
            e2e::pause(10);
        }
        // The session may already have failed by now, for instance when it was closed mid-stream;
        // committing then must not produce a second failure.
        session.commit();
        ASSERT_TRUE(waitUntil([&] { return !outcome.failures.isEmpty(); }, 5000));
        e2e::pause(300); // anything that would come late
        EXPECT_EQ(outcome.failures.size(), 1) << outcome.failures.join(u';').toStdString();
        // Both the valid and the wrong key start with "sk-", so this one search covers them.
        EXPECT_FALSE(outcome.failures.join(u';').contains(QStringLiteral("sk-"))) << "no key in the reason";
        EXPECT_FALSE(outcome.transcript);
        EXPECT_FALSE(session.isActive());
        if (c.audioMs < 100) {
            EXPECT_EQ(service.commits(), 0) << "a commit the service refuses is not sent";
        }
    }
}

} // namespace
} // namespace dictra
