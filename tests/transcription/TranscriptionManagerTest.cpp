// The client against a real HTTP server on 127.0.0.1: the request on the wire, the answers,
// the deadline, the in-flight guard and the checks made before anything is sent.
#include "core/transcription/TranscriptionManager.h"

#include "RawHttpServer.h"
#include "ResponseCases.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>

namespace dictra {
namespace {

using E = TranscriptionError;
using Result = TranscriptionManager::Result;

constexpr auto kKey = "sk-test-5b7e1c93d2a84f60";

// What a done callback saw.
struct Outcome {
    std::mutex mutex;
    std::optional<Result> result;
    int calls = 0;
    QThread* thread = nullptr;

    bool ready()
    {
        std::lock_guard lock(mutex);
        return calls > 0;
    }
};

std::function<void(Result)> recordInto(const std::shared_ptr<Outcome>& outcome)
{
    return [outcome](Result result) {
        std::lock_guard lock(outcome->mutex);
        ++outcome->calls;
        outcome->thread = QThread::currentThread();
        outcome->result.emplace(std::move(result));
    };
}

class TranscriptionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        qputenv("DICTRADESK_API_BASE_URL", server.baseUrl().toUtf8());
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        qunsetenv("DICTRADESK_API_BASE_URL");
        for (const QString& line : test::debugLogLines())
            EXPECT_FALSE(line.contains(QLatin1String(kKey))) << "the key leaked into the debug log";
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<Outcome> start(const QString& path)
    {
        auto outcome = std::make_shared<Outcome>();
        manager.transcribe(path, recordInto(outcome));
        return outcome;
    }

    Result await(const std::shared_ptr<Outcome>& outcome)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->ready(); }, 10000));
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        if (!outcome->result)
            return unexpected(TranscriptionFailure::platform(QStringLiteral("no result")));
        return *outcome->result;
    }

    Result transcribe(const QString& path) { return await(start(path)); }

    static void expectError(const Result& result, const E& error)
    {
        ASSERT_FALSE(result.hasValue()) << result.value().toStdString();
        EXPECT_EQ(result.error().error, error) << result.error().description.toStdString();
        EXPECT_EQ(result.error().description, error.errorDescription());
    }

    static void expectPlatformError(const Result& result, const QString& descriptionPart)
    {
        ASSERT_FALSE(result.hasValue()) << result.value().toStdString();
        EXPECT_FALSE(result.error().error.has_value()) << result.error().description.toStdString();
        EXPECT_TRUE(result.error().description.contains(descriptionPart)) << result.error().description.toStdString();
    }

    test::RawHttpServer server;
    QTemporaryDir dir;
    std::optional<QString> apiKey = QString::fromLatin1(kKey);
    TranscriptionManager manager{[this] { return apiKey; }};
};

TEST_F(TranscriptionManagerTest, RequestOnTheWireIsExactlyTheMultipartUpload)
{
    const QByteArray audio("\x00\x01\x02\r\n--not-a-boundary\r\n\xFF", 24);
    const QString path = writeFile(QStringLiteral("clip.M4A"), audio);
    server.answer.body = "  hello world \n";

    auto outcome = start(path);
    const Result result = await(outcome);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("hello world"));
    EXPECT_NE(outcome->thread, QThread::currentThread()) << "done runs on the worker thread";

    ASSERT_EQ(server.requests().size(), 1);
    const test::RawHttpServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "POST /v1/audio/transcriptions HTTP/1.1");
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
    const QByteArray contentType = request.header("Content-Type");
    const QRegularExpression form(QStringLiteral(
        "^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.toStdString();
    const QByteArray b = match.captured(1).toLatin1();
    const QByteArray expected = "--" + b +
                                "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-transcribe\r\n"
                                "--" +
                                b +
                                "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\ntext\r\n"
                                "--" +
                                b +
                                "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n"
                                "--" +
                                b +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.M4A\"\r\n"
                                "Content-Type: audio/mp4\r\n\r\n" +
                                audio + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(expected.size()));

    const QStringList log = test::debugLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("[TranscriptionManager] File size: 24 bytes (0.00 MB), timeout: "
                                               "45.000343322753906s")))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("[TranscriptionManager] Uploading clip.M4A (24 bytes) as audio/mp4")))
        << log[1].toStdString();

    // A second boundary is fresh.
    ASSERT_TRUE(transcribe(path).hasValue());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_NE(server.requests()[1].header("Content-Type"), contentType);
}

// httplib parses the upload as any multipart server would.
TEST_F(TranscriptionManagerTest, UploadParsesAsMultipartFormData)
{
    struct Seen {
        std::mutex mutex;
        std::map<std::string, std::pair<std::string, std::string>> fields; // name -> (filename, content)
        std::map<std::string, std::string> types;
    } seen;
    httplib::Server httpServer;
    httpServer.Post("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(seen.mutex);
        for (const auto& [name, part] : req.files) {
            seen.fields[name] = {part.filename, part.content};
            seen.types[name] = part.content_type;
        }
        res.set_content("parsed", "text/plain");
    });
    httpServer.set_keep_alive_max_count(1); // so that stop() need not wait for idle connections
    const int port = httpServer.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serverThread([&] { httpServer.listen_after_bind(); });
    qputenv("DICTRADESK_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/");

    const QByteArray audio(70000, '\x7f');
    const QString names[] = {QStringLiteral("speech.ogg"), QStringLiteral("odd \"name\"\\ with\r\nbreaks.wav")};
    const char* expectedNames[] = {"speech.ogg", "odd %22name%22%5C with%0D%0Abreaks.wav"};
    const char* expectedTypes[] = {"audio/ogg", "audio/wav"};
    for (int i = 0; i < 2; ++i) {
        const Result result = transcribe(writeFile(names[i], audio));
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value(), QStringLiteral("parsed"));
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.fields["model"].second, "gpt-4o-transcribe");
        EXPECT_EQ(seen.fields["response_format"].second, "text");
        EXPECT_EQ(seen.fields["language"].second, "en");
        EXPECT_EQ(seen.fields["file"].first, expectedNames[i]);
        EXPECT_EQ(seen.types["file"], expectedTypes[i]);
        EXPECT_EQ(seen.fields["file"].second, audio.toStdString());
        EXPECT_EQ(seen.fields.size(), 4u);
    }
    httpServer.stop();
    serverThread.join();
}

TEST_F(TranscriptionManagerTest, AnswersOfTheServiceAreReadByTheirStatus)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    for (const test::ResponseCase& c : test::responseCases()) {
        SCOPED_TRACE(c.name);
        server.answer = {c.status, c.contentType, c.body, test::RawHttpServer::Mode::respond};
        const Result result = transcribe(path);
        if (c.text) {
            ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
            EXPECT_EQ(result.value(), *c.text);
        } else {
            expectError(result, *c.error);
            EXPECT_EQ(result.error().description, c.description);
        }
    }
    EXPECT_EQ(server.requests().size(), test::responseCases().size());
}

TEST_F(TranscriptionManagerTest, DeadlineEndsAnUnansweredOrStalledUpload)
{
    manager.setTimeouts(0.3, 0.3, 15.0);
    const QString path = writeFile(QStringLiteral("short.m4a"), QByteArray(1000, 'a'));
    for (const auto mode : {test::RawHttpServer::Mode::silent, test::RawHttpServer::Mode::stall}) {
        server.answer.mode = mode;
        expectError(transcribe(path), E::timeout());
    }
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(test::debugLogLines().first().endsWith(QStringLiteral("timeout: 0.3s")));

    // The next call after a timeout is accepted and answered.
    server.answer = {200, "text/plain", "after", test::RawHttpServer::Mode::respond};
    const Result next = transcribe(path);
    ASSERT_TRUE(next.hasValue());
    EXPECT_EQ(next.value(), QStringLiteral("after"));
}

TEST_F(TranscriptionManagerTest, IdleLimitOfTheRequestIsATransportFailure)
{
    manager.setTimeouts(20.0, 20.0, 0.0);
    manager.setIdleTimeout(std::chrono::milliseconds(250));
    server.answer.mode = test::RawHttpServer::Mode::silent;
    expectPlatformError(transcribe(writeFile(QStringLiteral("idle.m4a"), "x")), QStringLiteral("timed out"));
}

TEST_F(TranscriptionManagerTest, SecondCallWhileBusyIsRefusedAndTheFirstKeepsItsResult)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    server.hold = true;
    server.answer.body = "first";
    auto first = start(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));

    auto second = start(path);
    // Refused at once, on the calling thread, without a request.
    ASSERT_TRUE(second->ready());
    EXPECT_EQ(second->thread, QThread::currentThread());
    expectError(*second->result, E::alreadyInProgress());

    server.releaseHeld();
    const Result result = await(first);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value(), QStringLiteral("first"));
    QTest::qWait(50);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(TranscriptionManagerTest, DestroyingTheManagerEndsARunningTranscription)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    server.answer.mode = test::RawHttpServer::Mode::silent;
    auto outcome = std::make_shared<Outcome>();
    {
        TranscriptionManager local([] { return std::optional<QString>(QString::fromLatin1(kKey)); });
        local.transcribe(path, recordInto(outcome));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    }
    ASSERT_TRUE(outcome->ready());
    EXPECT_EQ(outcome->calls, 1);
    expectPlatformError(*outcome->result, QStringLiteral("Transcription cancelled"));
}

TEST_F(TranscriptionManagerTest, CallbackMayStartTheNextTranscription)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    server.answer.body = "again";
    auto second = std::make_shared<Outcome>();
    manager.transcribe(path, [this, path, second](Result) { manager.transcribe(path, recordInto(second)); });
    const Result result = await(second);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(TranscriptionManagerTest, ChecksBeforeSendingMakeNoRequest)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    QDir(dir.path()).mkdir(QStringLiteral("folder.m4a"));

    expectError(transcribe(dir.filePath(QStringLiteral("missing.m4a"))), E::fileNotFound());
    expectError(transcribe(QString()), E::fileNotFound());
    apiKey.reset();
    expectError(transcribe(path), E::noAPIKey());
    apiKey = QString();
    expectError(transcribe(path), E::noAPIKey());
    apiKey = QStringLiteral("sk-one\r\nX-Injected: yes");
    expectError(transcribe(path), E::invalidAPIKey());
    apiKey = QString::fromLatin1(kKey);
    expectPlatformError(transcribe(dir.filePath(QStringLiteral("folder.m4a"))),
                        QStringLiteral("Could not read the audio file folder.m4a"));

    for (const char* base : {"not a url", "ftp://127.0.0.1/"}) {
        qputenv("DICTRADESK_API_BASE_URL", base);
        expectPlatformError(transcribe(path),
                            QStringLiteral("Invalid API base address \"%1\"").arg(QLatin1String(base)));
    }
    // 0.0.0.0 would reach this server: plain http to it is refused before any connection.
    const QString anyAddress = QStringLiteral("http://0.0.0.0:%1").arg(server.port());
    qputenv("DICTRADESK_API_BASE_URL", anyAddress.toUtf8());
    expectPlatformError(transcribe(path), QStringLiteral("plain http"));

    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(TranscriptionManagerTest, KeyOfBlanksIsSentUnchanged)
{
    apiKey = QStringLiteral("   ");
    server.answer.body = "ok";
    ASSERT_TRUE(transcribe(writeFile(QStringLiteral("a.wav"), "RIFF")).hasValue());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].raw.contains("\r\nAuthorization: Bearer    \r\n"));
}

TEST_F(TranscriptionManagerTest, AnswerOverFourMiBIsCutOff)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    for (const auto mode : {test::RawHttpServer::Mode::respond, test::RawHttpServer::Mode::unsized}) {
        server.answer = {200, "text/plain", QByteArray(4 * 1024 * 1024 + 1, 'w'), mode};
        expectPlatformError(transcribe(path), QStringLiteral("larger than 4 MiB"));
    }
    // Exactly 4 MiB is still read.
    server.answer = {200, "text/plain", QByteArray(4 * 1024 * 1024, 'w'), test::RawHttpServer::Mode::unsized};
    const Result result = transcribe(path);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(result.value().size(), 4 * 1024 * 1024);
}

} // namespace
} // namespace dictra
