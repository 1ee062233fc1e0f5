// SPDX-License-Identifier: MIT
// The client against a real HTTP server on 127.0.0.1: the request on the wire, the answers,
// the deadline, the in-flight guard and the checks made before anything is sent.
#include "core/transcription/TranscriptionManager.h"

#include "NetTools.h"
#include "RawHttpServer.h"
#include "ResponseCases.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dictra {
namespace {

using E = TranscriptionError;
using Result = TranscriptionManager::Result;

// Besides being the key the requests carry, this is the text TearDown() looks for in the debug
// log.
constexpr auto kKey = "sk-test-5b7e1c93d2a84f60";

// What a done callback saw.
struct Outcome {
    // The callback usually runs on the manager's worker thread while the test thread polls, so the
    // fields below are shared between two threads.
    std::mutex mutex;
    std::optional<Result> result;
    // Counted and not just flagged, so that a callback invoked twice is noticed.
    int calls = 0;
    // Tells a result delivered by the worker from a refusal delivered straight on the calling
    // thread.
    QThread* thread = nullptr;

    // A true answer means that the result is there as well, because the callback raises the count
    // and stores the result under one hold of the same mutex.
    bool ready()
    {
        std::lock_guard lock(mutex);
        return calls > 0;
    }
};

// The callback shares ownership of the outcome, so it can still write to it after the test has let
// go of its own pointer.
std::function<void(Result)> recordInto(const std::shared_ptr<Outcome>& outcome)
{
    return [outcome](Result result) {
        std::lock_guard lock(outcome->mutex);
        ++outcome->calls;
        outcome->thread = QThread::currentThread();
        outcome->result.emplace(std::move(result));
    };
}

// Gives each test a server, a directory and a manager of its own. start() returns while the upload
// is running, await() waits for its end, and transcribe() joins the two for tests that have
// nothing to do in between.
class TranscriptionManagerTest : public ::testing::Test {
protected:
    // The manager is a member and so exists before this runs; the address set here takes effect
    // because it is looked up later than construction. Several tests rely on that and change the
    // variable between calls.
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        qputenv("DICTRADESK_API_BASE_URL", server.baseUrl().toUtf8());
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(dir.isValid());
    }

    // Checks the log after every test of the fixture, so the failure paths are covered too and not
    // just the successful uploads.
    void TearDown() override
    {
        // The environment belongs to the process, so the address has to go before other tests run.
        qunsetenv("DICTRADESK_API_BASE_URL");
        for (const QString& line : test::debugLogLines())
            EXPECT_FALSE(line.contains(QLatin1String(kKey))) << "the key leaked into the debug log";
    }

    // The file is closed when the function returns, so its bytes are written out before an upload
    // reads them. The check is an EXPECT because ASSERT cannot be used in a function that returns
    // a value.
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

    // Waits up to 10 s while the test thread's event loop keeps running, then insists on exactly
    // one callback so far.
    Result await(const std::shared_ptr<Outcome>& outcome)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->ready(); }, 10000));
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        // Without a callback there is nothing to dereference; a failure made up here lets the
        // calling test report it in the usual way.
        if (!outcome->result)
            return unexpected(TranscriptionFailure::platform(QStringLiteral("no result")));
        return *outcome->result;
    }

    Result transcribe(const QString& path) { return await(start(path)); }

    // Compares the error and its text, so a right kind with a wrong description fails too. The
    // ASSERT leaves this helper only; the test that called it goes on.
    static void expectError(const Result& result, const E& error)
    {
        // The message is evaluated only when the assertion fails, that is when there is a value to
        // print.
        ASSERT_FALSE(result.hasValue()) << result.value().text.toStdString();
        EXPECT_EQ(result.error().error, error) << result.error().description.toStdString();
        EXPECT_EQ(result.error().description, error.errorDescription());
    }

    // A platform failure is recognised by its empty error field; it has a description and nothing
    // else to compare. Part of the text is enough, as the rest can vary with the system.
    static void expectPlatformError(const Result& result, const QString& descriptionPart)
    {
        ASSERT_FALSE(result.hasValue()) << result.value().text.toStdString();
        EXPECT_FALSE(result.error().error.has_value()) << result.error().description.toStdString();
        EXPECT_TRUE(result.error().description.contains(descriptionPart)) << result.error().description.toStdString();
    }

    test::RawHttpServer server;
    QTemporaryDir dir;
    // Read through the lambda below, so a test can change or remove the key between two calls on
    // the same manager.
    std::optional<QString> apiKey = QString::fromLatin1(kKey);
    // Declared last and therefore destroyed first: a running upload ends while the server, the
    // directory and the key it uses still exist.
    TranscriptionManager manager{[this] { return apiKey; }};
};

TEST_F(TranscriptionManagerTest, RequestOnTheWireIsExactlyTheMultipartUpload)
{
    // The length is given because the data starts with a zero byte, where a plain string would
    // end. The line break followed by two dashes looks like the start of a boundary and must pass
    // through untouched.
    const QByteArray audio("\x00\x01\x02\r\n--not-a-boundary\r\n\xFF", 24);
    const QString path = writeFile(QStringLiteral("clip.M4A"), audio);
    server.answer.body = "  hello world \n";

    // start() and await() are called separately here because the thread is read from the outcome
    // afterwards.
    auto outcome = start(path);
    const Result result = await(outcome);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(result.value().text, QStringLiteral("hello world"));
    EXPECT_NE(outcome->thread, QThread::currentThread()) << "done runs on the worker thread";

    ASSERT_EQ(server.requests().size(), 1);
    const test::RawHttpServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "POST /v1/audio/transcriptions HTTP/1.1");
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
    const QByteArray contentType = request.header("Content-Type");
    // The boundary has the form of an upper case UUID. It differs from request to request, so it
    // is captured here and put into the expected body.
    const QRegularExpression form(QStringLiteral(
        "^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.toStdString();
    const QByteArray b = match.captured(1).toLatin1();
    // The whole body is compared byte by byte: model, response format and language first, the file
    // last. The upper case ending .M4A still maps to audio/mp4, and the file name keeps its
    // spelling.
    const QByteArray expected = "--" + b +
                                "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-transcribe\r\n"
                                "--" +
                                b +
                                "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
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

    // Read before the second upload, which would add lines of its own to the two expected here.
    const QStringList log = test::debugLogLines();
    ASSERT_EQ(log.size(), 2);
    // The deadline is 45 s plus 15 s per MiB: 24 / 1048576 * 15 is 0.000343322753906, hence the
    // long number.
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
    // The handler runs on a thread of the HTTP server, so the test thread takes the same mutex
    // before it reads the maps.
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
    // Bound before the thread starts, so that the port is known when the address is set below.
    const int port = httpServer.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serverThread([&] { httpServer.listen_after_bind(); });
    // The trailing slash is deliberate: the upload still has to arrive at the one path registered
    // above, without a doubled slash.
    qputenv("DICTRADESK_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/");

    const QByteArray audio(70000, '\x7f');
    // The second name holds a quote, a backslash and a line break, which could end the quoted name
    // or the header line early. They have to arrive percent-encoded, as %22, %5C and %0D%0A.
    const QString names[] = {QStringLiteral("speech.ogg"), QStringLiteral("odd \"name\"\\ with\r\nbreaks.wav")};
    const char* expectedNames[] = {"speech.ogg", "odd %22name%22%5C with%0D%0Abreaks.wav"};
    const char* expectedTypes[] = {"audio/ogg", "audio/wav"};
    for (int i = 0; i < 2; ++i) {
        const Result result = transcribe(writeFile(names[i], audio));
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("parsed"));
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.fields["model"].second, "gpt-transcribe");
        EXPECT_EQ(seen.fields["response_format"].second, "json");
        EXPECT_EQ(seen.fields["language"].second, "en");
        EXPECT_EQ(seen.fields["file"].first, expectedNames[i]);
        EXPECT_EQ(seen.types["file"], expectedTypes[i]);
        EXPECT_EQ(seen.fields["file"].second, audio.toStdString());
        // Exactly model, response_format, language and file, so a stray extra field is noticed.
        EXPECT_EQ(seen.fields.size(), 4u);
    }
    // stop() has to come before join(), because the thread stays in listen_after_bind() until
    // then.
    httpServer.stop();
    serverThread.join();
}

TEST_F(TranscriptionManagerTest, AnswersOfTheServiceAreReadByTheirStatus)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    for (const test::ResponseCase& c : test::responseCases()) {
        SCOPED_TRACE(c.name);
        // The server is told its next answer before the upload starts; the cases run one after
        // another on the same manager, so each also shows that the previous error left it usable.
        server.answer = {c.status, c.contentType, c.body, test::RawHttpServer::Mode::respond};
        const Result result = transcribe(path);
        if (c.text) {
            ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
            EXPECT_EQ(result.value().text, *c.text);
        } else {
            // The description is checked twice, against the error's own text and against the
            // wording in the table, so a change on one side alone is caught.
            expectError(result, *c.error);
            EXPECT_EQ(result.error().description, c.description);
        }
    }
    // One request per case: no error status is tried again, and the 302 does not lead to a second
    // request.
    EXPECT_EQ(server.requests().size(), test::responseCases().size());
}

TEST_F(TranscriptionManagerTest, DeadlineEndsAnUnansweredOrStalledUpload)
{
    // With the first two values equal the deadline is pinned at 0.3 s. A share of 15 s per MiB
    // would add about 0.014 s for these 1000 bytes, yet the log line checked below says 0.3s.
    manager.setTimeouts(0.3, 0.3, 15.0);
    const QString path = writeFile(QStringLiteral("short.m4a"), QByteArray(1000, 'a'));
    for (const auto mode : {test::RawHttpServer::Mode::silent, test::RawHttpServer::Mode::stall}) {
        server.answer.mode = mode;
        expectError(transcribe(path), E::timeout());
    }
    // One request for each of the two modes: an upload that ran into its deadline is not repeated.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(test::debugLogLines().first().endsWith(QStringLiteral("timeout: 0.3s")));

    // The next call after a timeout is accepted and answered.
    server.answer = {200, "text/plain", "after", test::RawHttpServer::Mode::respond};
    const Result next = transcribe(path);
    ASSERT_TRUE(next.hasValue());
    EXPECT_EQ(next.value().text, QStringLiteral("after"));
}

TEST_F(TranscriptionManagerTest, IdleLimitOfTheRequestIsATransportFailure)
{
    // The deadline of 20 s is far away, so the idle limit of 250 ms is what ends the request. The
    // two are told apart: the deadline gives E::timeout(), the idle limit a platform failure.
    manager.setTimeouts(20.0, 20.0, 0.0);
    manager.setIdleTimeout(std::chrono::milliseconds(250));
    server.answer.mode = test::RawHttpServer::Mode::silent;
    expectPlatformError(transcribe(writeFile(QStringLiteral("idle.m4a"), "x")), QStringLiteral("timed out"));
}

TEST_F(TranscriptionManagerTest, SecondCallWhileBusyIsRefusedAndTheFirstKeepsItsResult)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    // The answer is held back until releaseHeld(), so the first call is certain to be still
    // running when the second one comes.
    server.hold = true;
    server.answer.body = "first";
    auto first = start(path);
    // Waits until the request is at the server; from then on the first upload is really under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));

    auto second = start(path);
    // Refused at once, on the calling thread, without a request.
    ASSERT_TRUE(second->ready());
    // Normally the callback runs on the worker; a refusal comes from the calling thread before
    // transcribe() returns.
    EXPECT_EQ(second->thread, QThread::currentThread());
    expectError(*second->result, E::alreadyInProgress());

    server.releaseHeld();
    const Result result = await(first);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value().text, QStringLiteral("first"));
    // Leaves time for a late extra callback, which the counts below would then show.
    QTest::qWait(50);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(server.requests().size(), 1);
}

// The parts of a long dictation go out on lanes of their own, beside the file of transcribe()
// and beside each other, one at a time per lane; each lane keeps its connection for the next part.
TEST_F(TranscriptionManagerTest, SegmentLanesRunSideBySideAndKeepTheirConnections)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    server.answer = {200, "text/plain", "part", test::RawHttpServer::Mode::keepAlive};
    server.hold = true;
    // This upload does not occupy a lane: it runs alongside the parts started below.
    auto file = start(path);
    std::vector<std::shared_ptr<Outcome>> parts;
    for (int lane = 0; lane < TranscriptionManager::kSegmentLanes; ++lane) {
        parts.push_back(std::make_shared<Outcome>());
        manager.transcribeSegment(lane, path, recordInto(parts.back()));
    }
    // The file and one part per lane add up to three. The held answers keep them open, so uploads
    // sent one after another would never reach this count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 5000)) << "all three at once";

    auto busy = std::make_shared<Outcome>();
    // Lane 1 still waits for its held answer, so a second part on it is refused like a second
    // transcribe().
    manager.transcribeSegment(1, path, recordInto(busy));
    ASSERT_TRUE(busy->ready()) << "a busy lane refuses at once";
    expectError(*busy->result, E::alreadyInProgress());
    auto noLane = std::make_shared<Outcome>();
    // Lanes are numbered from 0, so the lane count itself is one past the last. The callback still
    // comes, with a failure and without a wait.
    manager.transcribeSegment(TranscriptionManager::kSegmentLanes, path, recordInto(noLane));
    ASSERT_TRUE(noLane->ready());
    EXPECT_FALSE(noLane->result->hasValue());

    server.releaseHeld();
    EXPECT_TRUE(await(file).hasValue());
    for (const auto& part : parts) {
        const Result result = await(part);
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("part"));
    }
    // The next part on each lane finds its connection open.
    server.hold = false;
    for (int lane = 0; lane < TranscriptionManager::kSegmentLanes; ++lane) {
        auto next = std::make_shared<Outcome>();
        manager.transcribeSegment(lane, path, recordInto(next));
        EXPECT_TRUE(await(next).hasValue());
    }
    // The three held uploads and one more part per lane make five requests. They use three
    // connections, so the later parts went over those already open.
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST_F(TranscriptionManagerTest, DestroyingTheManagerEndsARunningTranscription)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    // The server never answers, so nothing but the destructor can end this upload.
    server.answer.mode = test::RawHttpServer::Mode::silent;
    auto outcome = std::make_shared<Outcome>();
    {
        // The inner scope destroys this manager while its request is known to be at the server.
        TranscriptionManager local([] { return std::optional<QString>(QString::fromLatin1(kKey)); });
        local.transcribe(path, recordInto(outcome));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    }
    // There is no wait here: the callback has to have run by the time the destructor returns, so
    // that a caller never waits for a result that will not come.
    ASSERT_TRUE(outcome->ready());
    EXPECT_EQ(outcome->calls, 1);
    expectPlatformError(*outcome->result, QStringLiteral("Transcription cancelled"));
}

TEST_F(TranscriptionManagerTest, CallbackMayStartTheNextTranscription)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    server.answer.body = "again";
    auto second = std::make_shared<Outcome>();
    // The callback calls transcribe() on the same manager. That works only if the manager has
    // stopped counting itself busy before it invokes done; otherwise the second call would be
    // refused as already in progress.
    manager.transcribe(path, [this, path, second](Result) { manager.transcribe(path, recordInto(second)); });
    const Result result = await(second);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(TranscriptionManagerTest, ChecksBeforeSendingMakeNoRequest)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    // A directory with the ending of an audio file exists and has an accepted name, so it gets as
    // far as reading and fails there.
    QDir(dir.path()).mkdir(QStringLiteral("folder.m4a"));

    expectError(transcribe(dir.filePath(QStringLiteral("missing.m4a"))), E::fileNotFound());
    expectError(transcribe(QString()), E::fileNotFound());
    // No key and an empty key give the same error; both are tried.
    apiKey.reset();
    expectError(transcribe(path), E::noAPIKey());
    apiKey = QString();
    expectError(transcribe(path), E::noAPIKey());
    // A line break inside the key would start a header line of its own in the request, so such a
    // key is refused and not sent.
    apiKey = QStringLiteral("sk-one\r\nX-Injected: yes");
    expectError(transcribe(path), E::invalidAPIKey());
    apiKey = QString::fromLatin1(kKey);
    expectPlatformError(transcribe(dir.filePath(QStringLiteral("folder.m4a"))),
                        QStringLiteral("Could not read the audio file folder.m4a"));

    // The first is no address at all, the second is well formed but has the wrong scheme. Both get
    // the same message, which quotes the address as it was set.
    for (const char* base : {"not a url", "ftp://127.0.0.1/"}) {
        qputenv("DICTRADESK_API_BASE_URL", base);
        expectPlatformError(transcribe(path),
                            QStringLiteral("Invalid API base address \"%1\"").arg(QLatin1String(base)));
    }
    // 0.0.0.0 would reach this server: plain http to it is refused before any connection.
    const QString anyAddress = QStringLiteral("http://0.0.0.0:%1").arg(server.port());
    qputenv("DICTRADESK_API_BASE_URL", anyAddress.toUtf8());
    expectPlatformError(transcribe(path), QStringLiteral("plain http"));

    // Counts connections and not requests: the refusals come before a socket is even opened.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(TranscriptionManagerTest, KeyOfBlanksIsSentUnchanged)
{
    // Blanks are not an empty string, so this counts as a key, and it is not trimmed.
    apiKey = QStringLiteral("   ");
    server.answer.body = "ok";
    ASSERT_TRUE(transcribe(writeFile(QStringLiteral("a.wav"), "RIFF")).hasValue());
    ASSERT_EQ(server.requests().size(), 1);
    // One space belongs to the header and three to the key. The raw request is searched because
    // blanks at the end could be lost in a parsed value.
    EXPECT_TRUE(server.requests()[0].raw.contains("\r\nAuthorization: Bearer    \r\n"));
}

TEST_F(TranscriptionManagerTest, AnswerOverFourMiBIsCutOff)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    // The limit has to hold both for a normal answer and for one sent in the unsized mode, so it
    // is tried with each.
    for (const auto mode : {test::RawHttpServer::Mode::respond, test::RawHttpServer::Mode::unsized}) {
        // 4194305 bytes, one more than is accepted.
        server.answer = {200, "text/plain", QByteArray(4 * 1024 * 1024 + 1, 'w'), mode};
        expectPlatformError(transcribe(path), QStringLiteral("larger than 4 MiB"));
    }
    // Exactly 4 MiB is still read.
    server.answer = {200, "text/plain", QByteArray(4 * 1024 * 1024, 'w'), test::RawHttpServer::Mode::unsized};
    const Result result = transcribe(path);
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    // The body is plain ASCII, so its number of characters equals its number of bytes.
    EXPECT_EQ(result.value().text.size(), 4 * 1024 * 1024);
}

// Answers of a hostile or broken server: each ends quickly, with bounded memory and a short,
// truthful message.
TEST_F(TranscriptionManagerTest, HostileAnswersEndQuicklyWithShortMessages)
{
    using Mode = test::RawHttpServer::Mode;
    // About 3.4 million bytes stay below the limit of 4194304, so this page is read to the end and
    // then shortened for the message, unlike the endless answers.
    const QByteArray page =
        "<html><head><title>502 Bad Gateway</title></head><body>" + QByteArray(3400 * 1000, 'x') + "</body></html>";
    // Each row has either an error or a platform part. The expected excerpts are 200 characters
    // and an ellipsis: "failure " has 8 characters and fits 25 times, and "502 Bad Gateway " has
    // 16, which leaves 184 for the x.
    const struct {
        const char* name;
        test::RawHttpServer::Answer answer; // Mode::endless: served by a test::EndlessServer
        std::optional<E> error;             // expected error
        QString platformPart;               // or a platform failure containing this
    } cases[] = {
        {"endless chunked 500",
         {500, "text/plain", QByteArray("failure ").repeated(1024), Mode::endless},
         E::serverError(500, QStringLiteral("failure ").repeated(25).left(200) + QChar(0x2026)),
         {}},
        {"endless chunked 200",
         {200, "text/plain", QByteArray("endless ").repeated(1024), Mode::endless},
         {},
         QStringLiteral("larger than 4 MiB")},
        {"huge HTML error page",
         {502, "text/html", page, Mode::respond},
         E::serverError(502, QStringLiteral("502 Bad Gateway ") + QString(184, u'x') + QChar(0x2026)),
         {}},
        {"JSON without text",
         {200, "application/json", R"({"error":{"message":"nope"}})", Mode::respond},
         E::invalidResponse(),
         {}},
        {"JSON null", {200, "application/json", "null", Mode::unsized}, E::invalidResponse(), {}},
        {"insufficient quota",
         {429, "application/json",
          R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","code":"insufficient_quota"}})",
          Mode::respond},
         E::serverError(429, QStringLiteral("Insufficient quota: the API key's account has no credit left; check its "
                                            "plan and billing details")),
         {}},
    };
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the line lengths checked below belong to this answer.
        test::clearDebugLog();
        server.answer = c.answer;
        std::unique_ptr<test::EndlessServer> endless;
        // An endless body needs a server of its own, which lives for one round of the loop. The
        // address is set in both branches because the previous round may have left the other one.
        if (c.answer.mode == Mode::endless) {
            endless = std::make_unique<test::EndlessServer>(c.answer.status, c.answer.contentType, c.answer.body);
            qputenv("DICTRADESK_API_BASE_URL", endless->baseUrl().toUtf8());
        } else {
            qputenv("DICTRADESK_API_BASE_URL", server.baseUrl().toUtf8());
        }
        QElapsedTimer clock;
        clock.start();
        const Result result = transcribe(path);
        EXPECT_LT(clock.elapsed(), 5000);
        if (c.error)
            expectError(result, *c.error);
        else
            expectPlatformError(result, c.platformPart);
        // The excerpt of 200 characters with its ellipsis and the 20 characters of "Server error
        // (500): " come to 221, so 260 leaves a little room but no place for a whole page.
        EXPECT_LE(result.error().description.size(), 260);
        for (const QString& line : test::debugLogLines())
            EXPECT_LE(line.size(), 400) << line.left(100).toStdString();
        // An endless answer is read no further than the cap (and what the sockets hold).
        if (endless) {
            EXPECT_LT(endless->bytesWritten(), 32 * 1024 * 1024);
        }
    }
}

// The connection opened when a recording starts carries the upload, and stays for the next one.
TEST_F(TranscriptionManagerTest, EarlyConnectionCarriesTheUploadAndIsKept)
{
    server.answer = {200, "text/plain", "kept", test::RawHttpServer::Mode::keepAlive};
    const QString path = writeFile(QStringLiteral("a.m4a"), "audio");
    // The first round opens the connection; in the second, prepareConnection() has to find it
    // still open and leave it at that.
    for (int dictation = 0; dictation < 2; ++dictation) {
        manager.prepareConnection(); // the key press
        // In the second round the count is already 1 and this passes at once. An unwanted second
        // connection would show in the final count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
        QTest::qWait(50);
        const Result result = transcribe(path);
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("kept"));
    }
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.requests().size(), 2);
}

// A connection opened at the press that the server drops before the release costs a new
// connection, never the dictation, and the audio goes up once.
TEST_F(TranscriptionManagerTest, EarlyConnectionDroppedBeforeReleaseStillGivesOneDictation)
{
    server.answer = {200, "text/plain", "after the drop", test::RawHttpServer::Mode::keepAlive};
    const QString path = writeFile(QStringLiteral("a.m4a"), QByteArray(50000, 'a'));
    // Each round costs two connections, the early one that is dropped and the one the upload
    // opens, so the count goes to 2 and then to 4.
    int expectedConnections = 0;
    // The client sees an orderly close and a reset in different ways, so both are tried on the
    // same manager.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        const qsizetype requestsBefore = server.requests().size();
        manager.prepareConnection();
        // Waits for the early connection to arrive; dropping before that would leave it alive and
        // test nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == expectedConnections + 1; }, 5000));
        QTest::qWait(50);
        server.dropConnections(reset);
        QTest::qWait(200); // the rest of the dictation
        const Result result = transcribe(path);
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("after the drop"));
        EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "one upload";
        expectedConnections += 2;
        EXPECT_EQ(server.connectionCount(), expectedConnections);
        // Closes the connection kept by this upload, so that prepareConnection() has to open a new
        // one in the next round and the count stays predictable.
        server.dropConnections(false);
        QTest::qWait(100);
    }
}

// A TLS server whose first connection is accepted and never answered (the early one): the upload
// does not wait for it but opens its own connection, and the dictation succeeds at once.
TEST_F(TranscriptionManagerTest, EarlyConnectionNeverAnsweredDelaysNothing)
{
    const test::TestCertificate certificate = test::makeTestCertificate(dir.path());
    ASSERT_TRUE(certificate.ok());
    // Has to come before the first handshake, since the client would otherwise reject the
    // self-made certificate.
    ASSERT_TRUE(test::trustCertificateInThisProcess(certificate.certificatePath));
    httplib::SSLServer tls(certificate.certificatePath.toLocal8Bit().constData(),
                           certificate.keyPath.toLocal8Bit().constData());
    tls.Post("/v1/audio/transcriptions",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("over tls", "text/plain"); });
    tls.set_keep_alive_max_count(1);
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serverThread([&] { tls.listen_after_bind(); });
    {
        // The relay swallows the first connection and passes later ones on to the TLS server. The
        // inner block ends it before that server is stopped.
        test::DelayRelay relay(quint16(port), std::chrono::milliseconds(0), /*blackholeFirst=*/1);
        qputenv("DICTRADESK_API_BASE_URL", QByteArray("https://localhost:") + QByteArray::number(relay.port()));
        // The deadline of 20 s is long enough that waiting for the dead connection would show as a
        // time above the 3 s allowed below.
        manager.setTimeouts(20.0, 20.0, 0.0);
        manager.prepareConnection();
        // Makes sure that the early connection is the first to reach the relay and so the one that
        // stays unanswered; otherwise the upload could be caught instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.connectionCount() == 1; }, 5000));
        QTest::qWait(300); // the dictation
        QElapsedTimer clock;
        clock.start();
        const Result result = transcribe(writeFile(QStringLiteral("tls.m4a"), "audio"));
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("over tls"));
        EXPECT_LT(clock.elapsed(), 3000);
        // The early connection and the one the upload opened for itself.
        EXPECT_EQ(relay.connectionCount(), 2);
    }
    tls.stop();
    serverThread.join();
}

// A server that never accepts any connection: the early connection changes nothing; the
// dictation ends at its deadline, as it would without it.
TEST_F(TranscriptionManagerTest, ServerThatNeverAcceptsEndsAtTheDeadline)
{
    // A listening socket is enough here: the kernel completes the TCP connection by itself, so the
    // client can connect and send but gets no answer.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address is zeroed and its port never set, so the kernel picks a free one; getsockname()
    // below reads it back for the URL.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0); // never accept()ed
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    qputenv("DICTRADESK_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(ntohs(address.sin_port)));
    manager.setTimeouts(0.5, 0.5, 0.0);
    manager.prepareConnection();
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    expectError(transcribe(writeFile(QStringLiteral("a.m4a"), "audio")), E::timeout());
    // The deadline counts from transcribe() and not from prepareConnection(): counted from 200 ms
    // earlier, it would end after about 300 ms and fall below this bound.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_LT(clock.elapsed(), 1500);
    ::close(fd);
}

// A server that resets the connection in the middle of the upload: the transcription fails and
// the audio is not sent a second time (Qt would replay the request by itself).
TEST_F(TranscriptionManagerTest, UploadIsNeverSentTwiceAfterAResetMidUpload)
{
    server.answer.mode = test::RawHttpServer::Mode::resetMidUpload;
    // 2 MiB are meant to keep the upload going long enough for the reset to hit it midway.
    const Result result = transcribe(writeFile(QStringLiteral("big.m4a"), QByteArray(2 * 1024 * 1024, 'r')));
    // Qt reports the broken upload as a resend it could not make, or as the closed connection.
    ASSERT_FALSE(result.hasValue());
    EXPECT_FALSE(result.error().error.has_value()) << result.error().description.toStdString();
    // Gives a replay time to arrive before the connections and uploads are counted.
    QTest::qWait(300);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.uploadsStarted(), 1);
}

// A server that answers before the upload has ended (a refused key, a file too large): when it
// closes gently, keeping the connection a while (a lingering close), its answer is read and
// shown; when it resets the connection at once the answer is lost with it, and the message says
// the connection broke. The audio goes up once either way.
TEST_F(TranscriptionManagerTest, AnAnswerBeforeTheUploadEndedIsShownUnlessTheConnectionWasReset)
{
    // 20 MiB are far more than the sockets are expected to hold, so the answer comes while audio
    // is still being sent, yet the file stays below the size at which the client itself would
    // refuse it.
    const QString path = writeFile(QStringLiteral("big.m4a"), QByteArray(20 * 1024 * 1024, 'e'));
    server.answer = {401, "application/json", R"({"error":{"code":"invalid_api_key"}})",
                     test::RawHttpServer::Mode::earlyLingering};
    QElapsedTimer clock;
    clock.start();
    expectError(transcribe(path), E::invalidAPIKey());
    EXPECT_LT(clock.elapsed(), 1000) << "read before the server's reset, not after";
    EXPECT_EQ(server.uploadsStarted(), 1);

    server.answer = {413, "application/json", R"({"error":{"message":"Maximum content size limit exceeded"}})",
                     test::RawHttpServer::Mode::earlyLingering};
    // A 413 has no error of its own here, so the service's message has to come through in the
    // description.
    const Result tooLarge = transcribe(path);
    ASSERT_FALSE(tooLarge.hasValue());
    EXPECT_TRUE(tooLarge.error().description.contains(QStringLiteral("Maximum content size limit exceeded")))
        << tooLarge.error().description.toStdString();

    server.answer = {401, "application/json", R"({"error":{"code":"invalid_api_key"}})",
                     test::RawHttpServer::Mode::earlyReset};
    const Result reset = transcribe(path);
    ASSERT_FALSE(reset.hasValue());
    // The server did send a 401, but it was lost with the connection. The client must report a
    // broken connection and not guess at an invalid key.
    EXPECT_FALSE(reset.error().error.has_value()) << reset.error().description.toStdString();
    EXPECT_TRUE(reset.error().description.contains(QStringLiteral("broke")) ||
                reset.error().description.contains(QStringLiteral("closed")))
        << reset.error().description.toStdString();
    QTest::qWait(200);
    // Three calls and three uploads in total; the pause before gives a repeated one time to show
    // up.
    EXPECT_EQ(server.uploadsStarted(), 3) << "no upload was sent twice";
}

// A server that closes kept connections when they have been idle (its keep-alive limit, or a
// NAT box forgetting them): the next dictation still goes through, on a new connection, and its
// audio goes up once, however soon after the close it starts.
TEST_F(TranscriptionManagerTest, AKeptConnectionTheServerClosedNeverFailsTheNextDictation)
{
    server.answer = {200, "text/plain", "fresh", test::RawHttpServer::Mode::keepAlive};
    const QString path = writeFile(QStringLiteral("a.m4a"), QByteArray(50000, 'a'));
    // Repeated because the outcome depends on timing: the close may or may not have reached the
    // client when the upload starts.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const qsizetype requestsBefore = server.requests().size();
        // Even rounds drop a connection prepared for the dictation, odd rounds the one kept from
        // the upload before, so both kinds are covered.
        if (round % 2 == 0) {
            manager.prepareConnection();
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 1; }, 5000));
        }
        // No pause follows, so that the upload can start before the client has noticed the close.
        server.dropConnections(false);
        const Result result = transcribe(path);
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value().text, QStringLiteral("fresh"));
        EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "one upload";
    }
}

// Audio that is not a regular file of an acceptable size is refused before anything is sent,
// and a FIFO never blocks.
TEST_F(TranscriptionManagerTest, OddInputsAreRefusedBeforeUpload)
{
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here;
    // the file type has to be checked without getting stuck.
    const QString fifo = dir.filePath(QStringLiteral("pipe.m4a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.m4a"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize() sets the length without writing 25 MiB of data. The limit is 25 * 1024 * 1024 =
        // 26214400 bytes.
        ASSERT_TRUE(file.resize(26214401)); // one byte over the service's limit
    }
    // The expected text names the file without its directory. /dev/zero would never come to an end
    // if it were read, and the empty file is regular but has nothing to send.
    const struct {
        QString path;
        const char* part;
    } cases[] = {
        {fifo, "Could not read the audio file pipe.m4a: not a regular file"},
        {QStringLiteral("/dev/zero"), "Could not read the audio file zero: not a regular file"},
        {big, "is too large: 26214401 bytes, the service accepts at most 26214400 bytes"},
        {writeFile(QStringLiteral("empty.m4a"), {}), "The audio file empty.m4a is empty"},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        expectPlatformError(transcribe(c.path), QString::fromUtf8(c.part));
        // A blocked open or an endless read would show here as lost time.
        EXPECT_LT(clock.elapsed(), 2000);
    }
    EXPECT_EQ(server.connectionCount(), 0);
    // Exactly the limit is sent.
    QFile(big).resize(26214400);
    server.answer.body = "limit";
    // The full 25 MiB have to get through, so the deadline is raised to 60 s to keep a slow
    // machine from failing the test.
    manager.setTimeouts(60.0, 60.0, 0.0);
    const Result atLimit = transcribe(big);
    ASSERT_TRUE(atLimit.hasValue()) << atLimit.error().description.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    // Greater and not equal, because the body also holds the other form fields and the boundaries
    // around the audio.
    EXPECT_GT(server.requests()[0].body.size(), 26214400);
}

} // namespace
} // namespace dictra
