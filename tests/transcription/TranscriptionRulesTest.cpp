// SPDX-License-Identifier: MIT
// The client's rules that need no network: error texts, deadlines, content types, the
// multipart body, the reading of answers and the checking of the service address.
#include "FormParts.h"
#include "ResponseCases.h"
#include "core/transcription/TranscriptionManager.h"
#include "fakes/TestSupport.h"

#include <gtest/gtest.h>

namespace dictra {
namespace {

using E = TranscriptionError;

TEST(TranscriptionErrorTest, DescriptionsAndCaseNames)
{
    const struct {
        E error;
        const char* description;
        const char* caseName;
    } cases[] = {
        {E::networkError(QStringLiteral("offline")), "Network error: offline", "networkError"},
        {E::serverError(500, QStringLiteral("boom")), "Server error (500): boom", "serverError"},
        {E::alreadyInProgress(), "Transcription already in progress", "alreadyInProgress"},
        {E::timeout(), "Transcription timed out", "timeout"},
        {E::invalidAPIKey(), "Invalid API key", "invalidAPIKey"},
        {E::noAPIKey(), "No API key configured", "noAPIKey"},
        {E::invalidResponse(), "Invalid response from server", "invalidResponse"},
        {E::emptyTranscription(), "No speech detected", "emptyTranscription"},
        {E::fileNotFound(), "Audio file not found", "fileNotFound"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.description));
        EXPECT_EQ(c.error.caseName(), QString::fromUtf8(c.caseName));
        const TranscriptionFailure failure = TranscriptionFailure::of(c.error);
        EXPECT_EQ(failure.description, c.error.errorDescription());
    }
    EXPECT_EQ(E::serverError(500, QStringLiteral("a")), E::serverError(500, QStringLiteral("a")));
    EXPECT_NE(E::serverError(500, QStringLiteral("a")), E::serverError(502, QStringLiteral("a")));
    EXPECT_EQ(E::serverError(418, QStringLiteral("x")).statusCode(), 418);
}

TEST(TranscriptionTimeoutTest, DeadlineGrowsWithSizeWithinBounds)
{
    const struct {
        qint64 bytes;
        const char* logged;
        double seconds;
    } cases[] = {
        {0, "0 bytes (0.00 MB), timeout: 45.0s", 45.0},
        {100000, "100000 bytes (0.10 MB), timeout: 46.430511474609375s", 46.430511474609375},
        {524288, "524288 bytes (0.50 MB), timeout: 52.5s", 52.5},
        {1048576, "1048576 bytes (1.00 MB), timeout: 60.0s", 60.0},
        {5242880, "5242880 bytes (5.00 MB), timeout: 120.0s", 120.0},
        {9437184, "9437184 bytes (9.00 MB), timeout: 180.0s", 180.0},
        {10485760, "10485760 bytes (10.00 MB), timeout: 180.0s", 180.0},
    };
    for (const auto& c : cases) {
        test::clearDebugLog();
        EXPECT_EQ(TranscriptionManager::calculateTimeout(c.bytes), c.seconds) << c.bytes;
        const QStringList lines = test::debugLogLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(
            lines[0].endsWith(QStringLiteral("] [TranscriptionManager] File size: ") + QString::fromUtf8(c.logged)))
            << lines[0].toStdString();
    }
}

TEST(TranscriptionContentTypeTest, ChosenByLowerCasedExtension)
{
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/rec/clip.m4a", "audio/mp4"},  {"/rec/clip.M4A", "audio/mp4"},  {"song.mp3", "audio/mpeg"},
        {"/rec/a.WaV", "audio/wav"},     {"/rec/voice.ogg", "audio/ogg"}, {"/rec/voice.FLAC", "audio/flac"},
        {"/rec/a.b.webm", "audio/webm"}, {"/rec/noextension", "audio/"},  {"/rec/trailing.", "audio/"},
        {"/rec/.ogg", "audio/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptionManager::contentTypeFor(QString::fromUtf8(c.path)), QString::fromUtf8(c.type)) << c.path;
}

TEST(TranscriptionMultipartTest, BodyIsTheFourPartsInOrder)
{
    const QString boundary = QStringLiteral("0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0");
    const QByteArray audio("\x00\x01\r\n--0B1C\xFF", 10);
    const QByteArray expected = QByteArray("--0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0\r\n"
                                           "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                                           "gpt-transcribe\r\n"
                                           "--0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0\r\n"
                                           "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
                                           "json\r\n"
                                           "--0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0\r\n"
                                           "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                                           "en\r\n"
                                           "--0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0\r\n"
                                           "Content-Disposition: form-data; name=\"file\"; filename=\"clip.M4A\"\r\n"
                                           "Content-Type: audio/mp4\r\n\r\n") +
                                audio + QByteArray("\r\n--0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0--\r\n");
    EXPECT_EQ(
        TranscriptionManager::multipartBody(boundary, QStringLiteral("clip.M4A"), QStringLiteral("audio/mp4"), audio),
        expected);
}

TEST(TranscriptionMultipartTest, LanguagePromptAndModelFollowTheOptions)
{
    using Parts = QList<QPair<QByteArray, QByteArray>>;
    const struct {
        const char* name;
        TranscriptionOptions options;
        Parts expected;
    } cases[] = {
        {"English (the default)",
         TranscriptionOptions::standard(),
         {{"model", "gpt-transcribe"}, {"response_format", "json"}, {"language", "en"}, {"file", "AUDIO"}}},
        {"detected by the service",
         {std::nullopt, QString(), QStringLiteral("gpt-4o-transcribe"), {}, {}},
         {{"model", "gpt-4o-transcribe"}, {"response_format", "json"}, {"file", "AUDIO"}}},
        {"another language with a vocabulary",
         {QStringLiteral("de"),
          QStringLiteral("Kubernetes, Anna Schmidt"),
          QStringLiteral("gpt-4o-transcribe"),
          {},
          {}},
         {{"model", "gpt-4o-transcribe"},
          {"response_format", "json"},
          {"language", "de"},
          {"prompt", "Kubernetes, Anna Schmidt"},
          {"file", "AUDIO"}}},
        {"another model, a prompt in UTF-8",
         {std::nullopt, QStringLiteral("Žofie, Łódź"), QStringLiteral("whisper-1"), {}, {}},
         {{"model", "whisper-1"},
          {"response_format", "json"},
          {"prompt", "\xC5\xBDofie, \xC5\x81\xC3\xB3"
                     "d\xC5\xBA"},
          {"file", "AUDIO"}}},
        {"possible languages and keywords, one part per entry",
         {std::nullopt,
          QStringLiteral("Kubernetes, Łódź"),
          QStringLiteral("gpt-transcribe"),
          {QStringLiteral("de"), QStringLiteral("en")},
          {QStringLiteral("Kubernetes"), QStringLiteral("Łódź")}},
         {{"model", "gpt-transcribe"},
          {"response_format", "json"},
          {"languages[]", "de"},
          {"languages[]", "en"},
          {"prompt", "Kubernetes, \xC5\x81\xC3\xB3"
                     "d\xC5\xBA"},
          {"keywords[]", "Kubernetes"},
          {"keywords[]", "\xC5\x81\xC3\xB3"
                         "d\xC5\xBA"},
          {"file", "AUDIO"}}},
    };
    for (const auto& c : cases) {
        const QByteArray body = TranscriptionManager::multipartBody(QStringLiteral("7A1B"), QStringLiteral("a.m4a"),
                                                                    QStringLiteral("audio/mp4"), "AUDIO", c.options);
        EXPECT_EQ(test::formParts(body), c.expected) << c.name;
    }
}

TEST(TranscriptionMultipartTest, NamesThatCouldBreakTheFramingAreEscaped)
{
    const struct {
        const char* name;
        const char* inserted;
    } cases[] = {
        {"say \"hi\".m4a", "say %22hi%22.m4a"},
        {"back\\slash.wav", "back%5Cslash.wav"},
        {"line\r\nContent-Type: text/html\r\n.m4a", "line%0D%0AContent-Type: text/html%0D%0A.m4a"},
        {"caf\xC3\xA9 100% 'ok'.m4a", "caf\xC3\xA9 100% 'ok'.m4a"},
    };
    for (const auto& c : cases) {
        const QByteArray body = TranscriptionManager::multipartBody(QStringLiteral("B"), QString::fromUtf8(c.name),
                                                                    QStringLiteral("audio/x\r\nX: y"), "A");
        EXPECT_TRUE(
            body.contains("filename=\"" + QByteArray(c.inserted) + "\"\r\nContent-Type: audio/x%0D%0AX: y\r\n\r\nA"))
            << c.name;
    }
}

TEST(TranscriptionResponseTest, StatusAndBodyRules)
{
    for (const test::ResponseCase& c : test::responseCases()) {
        SCOPED_TRACE(c.name);
        const TranscriptionManager::Result result =
            TranscriptionManager::interpretResponse(c.status, c.body, c.contentType);
        if (c.text) {
            ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
            EXPECT_EQ(result.value().text, *c.text);
        } else {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().error, c.error);
            EXPECT_EQ(result.error().description, c.description);
        }
    }
}

TEST(TranscriptionEndpointTest, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    const struct {
        const char* base;
        const char* endpoint; // nullptr: refused
    } cases[] = {
        {"https://api.openai.com", "https://api.openai.com/v1/audio/transcriptions"},
        {"https://gateway.example/openai/", "https://gateway.example/openai/v1/audio/transcriptions"},
        {"HTTPS://API.OPENAI.COM:443", "https://api.openai.com:443/v1/audio/transcriptions"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/audio/transcriptions"},
        {"http://127.9.8.7", "http://127.9.8.7/v1/audio/transcriptions"},
        {"http://[::1]:9000", "http://[::1]:9000/v1/audio/transcriptions"},
        {"http://LocalHost:1234", "http://localhost:1234/v1/audio/transcriptions"},
        {"http://api.openai.com", nullptr},
        {"http://192.168.1.10:8080", nullptr},
        {"http://0.0.0.0:8080", nullptr},
        {"http://[::]:8080", nullptr},
        {"http://localhost.evil.example", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"api.openai.com", nullptr},
        {"https://", nullptr},
        {"https://api.openai.com/?x=1", nullptr},
        {"not a url at all", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto endpoint = TranscriptionManager::endpointFor(QString::fromUtf8(c.base));
        if (c.endpoint) {
            ASSERT_TRUE(endpoint.hasValue()) << c.base << ": " << endpoint.error().toStdString();
            EXPECT_EQ(endpoint.value(), QString::fromUtf8(c.endpoint));
        } else {
            ASSERT_FALSE(endpoint.hasValue()) << c.base;
            EXPECT_TRUE(endpoint.error().startsWith(QStringLiteral("Invalid API base address \"") +
                                                    QString::fromUtf8(c.base) + QStringLiteral("\": ")))
                << endpoint.error().toStdString();
        }
    }
    // Credentials in the address are refused without being repeated.
    const auto withPassword = TranscriptionManager::endpointFor(QStringLiteral("https://user:hunter2@api.example"));
    ASSERT_FALSE(withPassword.hasValue());
    EXPECT_FALSE(withPassword.error().contains(QStringLiteral("hunter2")));
}

} // namespace
} // namespace dictra
