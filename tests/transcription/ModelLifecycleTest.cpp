// SPDX-License-Identifier: MIT
// The shutdown-date check against the strict stand-in service: what is asked, when, on which
// thread, and when the user is told.
#include "core/transcription/ModelLifecycle.h"

#include "FakeTranscriptionService.h"
#include "RawHttpServer.h"
#include "core/settings/Settings.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Checks how a model's shutdown date is looked up, stored and announced, first through plain
// functions with fixed input, then through a ModelLifecycleChecker that sends HTTP requests to a
// server started by the test. A check begins with checkIfDue and ends with the checked signal,
// whose second argument is the date or nothing. What a check records is read back through
// knownShutdown and isDue, so preferences are cleared before tests that depend on them. Where the
// day matters, the time is passed in or comes from a settable clock.
constexpr auto kKey = "sk-lifecycle-test-1a2b3c4d5e";
// The same day is spelled as text in the JSON samples and in SetUp, and the dates of the weekly
// test are counted back from it; change them together.
const QDate kShutdown(2027, 2, 26);

TEST(ModelLifecycleRulesTest, ShutdownDateIsReadFromTheModelObject)
{
    using modellifecycle::shutdownDateOf;
    EXPECT_EQ(shutdownDateOf(R"({"id":"gpt-4o-transcribe","shutdown_date":"2027-02-26"})"), kShutdown);
    // A null field and an absent one both mean that no shutdown is known.
    EXPECT_EQ(shutdownDateOf(R"({"id":"gpt-transcribe","shutdown_date":null})"), std::nullopt);
    EXPECT_EQ(shutdownDateOf(R"({"id":"gpt-transcribe"})"), std::nullopt);
    // A date in any form but year-month-day is dropped rather than guessed at, and so is a number
    // whose digits would spell the right day.
    EXPECT_EQ(shutdownDateOf(R"({"shutdown_date":"26 February 2027"})"), std::nullopt);
    EXPECT_EQ(shutdownDateOf(R"({"shutdown_date":20270226})"), std::nullopt);
    EXPECT_EQ(shutdownDateOf("<html>"), std::nullopt);
    // The base's trailing slash is not doubled, and the model name is encoded as a single path
    // segment: the slash becomes %2F and the space %20. Unencoded, the slash would address a
    // deeper path.
    EXPECT_EQ(modellifecycle::modelUrl(QStringLiteral("https://api.openai.com/"), QStringLiteral("org/model x")),
              QStringLiteral("https://api.openai.com/v1/models/org%2Fmodel%20x"));
    // The wording changes on the shutdown day itself: the 25th still says "stops", the 26th
    // already says "stopped".
    EXPECT_EQ(modellifecycle::noticeText(QStringLiteral("gpt-4o-transcribe"), kShutdown, QDate(2027, 2, 25)),
              QStringLiteral("gpt-4o-transcribe stops working on 26 February 2027"));
    EXPECT_EQ(modellifecycle::noticeText(QStringLiteral("gpt-4o-transcribe"), kShutdown, kShutdown),
              QStringLiteral("gpt-4o-transcribe stopped working on 26 February 2027"));
}

// The recordNotified calls are part of the sequence: each later answer depends on the last
// recorded notice as well as on the distance to the shutdown.
TEST(ModelLifecycleRulesTest, TheNotificationComesWeeklyInTheLast30Days)
{
    test::clearPreferences();
    const auto at = [](int month, int day) { return QDateTime(QDate(2027, month, day), QTime(9, 0), Qt::UTC); };
    // From 26 January there are 5 days left in the month plus 26 in February, 31 in all; a day
    // later it is 30 and the window opens.
    EXPECT_FALSE(modellifecycle::notificationDue(kShutdown, at(1, 26))) << "31 days before";
    ASSERT_TRUE(modellifecycle::notificationDue(kShutdown, at(1, 27))) << "30 days before";
    modellifecycle::recordNotified(at(1, 27));
    EXPECT_FALSE(modellifecycle::notificationDue(kShutdown, at(1, 27)));
    EXPECT_FALSE(modellifecycle::notificationDue(kShutdown, at(2, 2))) << "6 days later";
    ASSERT_TRUE(modellifecycle::notificationDue(kShutdown, at(2, 3))) << "a week later";
    modellifecycle::recordNotified(at(2, 3));
    EXPECT_FALSE(modellifecycle::notificationDue(kShutdown, at(2, 9)));
    // The last notice was on 3 February, 23 days earlier, so the weekly pause is long over and the
    // shutdown day still counts as inside the window.
    EXPECT_TRUE(modellifecycle::notificationDue(kShutdown, at(2, 26))) << "on the day";
    EXPECT_FALSE(modellifecycle::notificationDue(kShutdown, at(2, 27))) << "after the day the error says it";
}

// Members are destroyed in reverse order, so the checker goes first, while the clock value, the
// thread pointer and the service that it uses still exist. Keep it declared last.
class ModelLifecycleCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        // The clock reads the member at each call, so a test moves time forward by assigning to
        // now between checks.
        checker.setClock([this] { return now; });
        service.setModelShutdown(QStringLiteral("gpt-4o-transcribe"), QStringLiteral("2027-02-26"));
        service.setModelShutdown(QStringLiteral("gpt-transcribe"), QString());
    }

    // Runs one check and waits for its report.
    std::optional<QDate> check(const QString& model, const QString& base = QString())
    {
        // The spy has to be connected before the check starts, or it could miss the report.
        QSignalSpy spy(&checker, &ModelLifecycleChecker::checked);
        checker.checkIfDue(base.isEmpty() ? QString::fromUtf8(service.baseUrl()) : base, model);
        // Call this helper only for a check that is due; without a report it waits ten seconds and
        // fails. A refused check is tested by calling checkIfDue directly.
        EXPECT_TRUE(spy.wait(10000)) << model.toStdString();
        // EXPECT_TRUE does not end the function, so this guard keeps the lines below from indexing
        // an empty spy.
        if (spy.isEmpty())
            return std::nullopt;
        EXPECT_EQ(spy.at(0).at(0).toString(), model);
        return spy.at(0).at(1).value<std::optional<QDate>>();
    }

    e2e::FakeTranscriptionService service{kKey};
    // Atomic because the key callback writes it on the checker's thread while the test reads it on
    // its own.
    std::atomic<QThread*> keyThread{nullptr};
    QDateTime now{QDate(2027, 1, 2), QTime(8, 0), Qt::UTC};
    ModelLifecycleChecker checker{[this] {
        keyThread = QThread::currentThread();
        return std::optional<QString>(QString::fromLatin1(kKey));
    }};
};

TEST_F(ModelLifecycleCheckTest, ADateIsReportedAndKeptForTheSettings)
{
    EXPECT_EQ(check(QStringLiteral("gpt-4o-transcribe")), kShutdown);
    const QString base = QString::fromUtf8(service.baseUrl());
    EXPECT_EQ(modellifecycle::knownShutdown(base, QStringLiteral("gpt-4o-transcribe")), kShutdown);
    // A trailing slash still names the same server, whereas another address must not inherit the
    // date.
    EXPECT_EQ(modellifecycle::knownShutdown(base + QLatin1Char('/'), QStringLiteral("gpt-4o-transcribe")), kShutdown);
    EXPECT_EQ(modellifecycle::knownShutdown(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("gpt-4o-transcribe")),
              std::nullopt)
        << "another server";
    EXPECT_EQ(modellifecycle::knownShutdown(base, QStringLiteral("gpt-transcribe")), std::nullopt);
    // The request ran on the checker's own thread, never on this (the GUI) thread.
    EXPECT_EQ(keyThread.load(), checker.workerThread());
    EXPECT_NE(keyThread.load(), QThread::currentThread());
}

// The clean-up's chat model is checked by a checker of its own, whose record sits beside the
// transcription model's: each shows its own date, and neither check makes the other due again.
TEST_F(ModelLifecycleCheckTest, TheChatModelKeepsARecordOfItsOwn)
{
    const QString slot = QString::fromLatin1(modellifecycle::kCleanupSlot);
    const QString base = QString::fromUtf8(service.baseUrl());
    service.setModelShutdown(QStringLiteral("gpt-4.1-mini"), QStringLiteral("2027-01-14"));
    ModelLifecycleChecker chat([] { return std::optional<QString>(QString::fromLatin1(kKey)); }, nullptr, slot);
    chat.setClock([this] { return now; });

    // The transcription check runs first, so the expectations below would show if the chat model's
    // check had overwritten its record.
    EXPECT_EQ(check(QStringLiteral("gpt-4o-transcribe")), kShutdown);
    QSignalSpy spy(&chat, &ModelLifecycleChecker::checked);
    chat.checkIfDue(base, QStringLiteral("gpt-4.1-mini"));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.at(0).at(1).value<std::optional<QDate>>(), QDate(2027, 1, 14));

    EXPECT_EQ(modellifecycle::knownShutdown(base, QStringLiteral("gpt-4.1-mini"), slot), QDate(2027, 1, 14));
    // Without the slot argument the lookup goes to the transcription record, which holds another
    // model.
    EXPECT_EQ(modellifecycle::knownShutdown(base, QStringLiteral("gpt-4.1-mini")), std::nullopt);
    EXPECT_EQ(modellifecycle::knownShutdown(base, QStringLiteral("gpt-4o-transcribe")), kShutdown);
    // The clock has not moved since either check. With one shared record, the second check would
    // have counted as a model change and made the first model due again.
    EXPECT_FALSE(modellifecycle::isDue(base, QStringLiteral("gpt-4o-transcribe"), now));
    EXPECT_FALSE(modellifecycle::isDue(base, QStringLiteral("gpt-4.1-mini"), now, slot));
}

// The timer test: while the service takes its time, the GUI thread's timers keep firing.
TEST_F(ModelLifecycleCheckTest, TheGuiThreadKeepsRunningWhileTheServiceIsSlow)
{
    service.setModelsDelay(600);
    int ticks = 0;
    QTimer timer;
    // A 600 ms answer leaves room for about 30 ticks of 20 ms; the 10 asked for below tolerate a
    // loaded machine, but not a blocked thread.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    QSignalSpy spy(&checker, &ModelLifecycleChecker::checked);
    QElapsedTimer clock;
    clock.start();
    checker.checkIfDue(QString::fromUtf8(service.baseUrl()), QStringLiteral("gpt-4o-transcribe"));
    EXPECT_LT(clock.elapsed(), 100) << "asking returns at once";
    ASSERT_TRUE(spy.wait(10000));
    // Shows that the delay really took effect; with a quick answer the tick count would prove
    // nothing.
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_GE(ticks, 10) << "the GUI thread was held up during the request";
    EXPECT_NE(keyThread.load(), QThread::currentThread());
}

TEST_F(ModelLifecycleCheckTest, NoDateNoFieldOrNoEndpointShowNothing)
{
    EXPECT_EQ(check(QStringLiteral("gpt-transcribe")), std::nullopt);
    EXPECT_EQ(modellifecycle::knownShutdown(QString::fromUtf8(service.baseUrl()), QStringLiteral("gpt-transcribe")),
              std::nullopt);

    service.setModelsEndpoint(false);
    // Drops the line or lines of the check above, so that the count below covers the 404 alone.
    test::clearDebugLog();
    EXPECT_EQ(check(QStringLiteral("whisper-large-v3")), std::nullopt);
    const QStringList lines = test::debugLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QLatin1String("answered 404"))) << lines[0].toStdString();
}

TEST_F(ModelLifecycleCheckTest, AskedAtMostOnceADayAndAgainWhenTheModelChanges)
{
    ASSERT_EQ(check(QStringLiteral("gpt-4o-transcribe")), kShutdown);
    ASSERT_EQ(service.modelLookups().size(), 1);

    // From 08:00 on 2 January to 07:00 on the 3rd: a new calendar day, yet still refused, because
    // the limit is elapsed time.
    now = now.addSecs(23 * 3600);
    checker.checkIfDue(QString::fromUtf8(service.baseUrl()), QStringLiteral("gpt-4o-transcribe"));
    QTest::qWait(0); // the refusal is synchronous: nothing may have been queued
    EXPECT_EQ(service.modelLookups().size(), 1) << "within the day";

    EXPECT_EQ(check(QStringLiteral("gpt-transcribe")), std::nullopt);
    EXPECT_EQ(service.modelLookups().size(), 2) << "the model changed";

    e2e::FakeTranscriptionService other(kKey);
    other.setModelShutdown(QStringLiteral("gpt-transcribe"), QStringLiteral("2028-01-31"));
    EXPECT_EQ(check(QStringLiteral("gpt-transcribe"), QString::fromUtf8(other.baseUrl())), QDate(2028, 1, 31))
        << "another service address";
    EXPECT_EQ(other.modelLookups().size(), 1);

    now = now.addSecs(24 * 3600);
    EXPECT_EQ(check(QStringLiteral("gpt-transcribe")), std::nullopt);
    // The refused check left no entry, and the lookup at the other address was counted there, so
    // three remain here.
    EXPECT_EQ(service.modelLookups(),
              (QStringList{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-transcribe"),
                           QStringLiteral("gpt-transcribe")}));
}

// An answer that never ends (or is far longer than a model object) is cut off, not held in memory.
TEST(ModelLifecycleHostileTest, AnEndlessAnswerIsCutOffAndShowsNothing)
{
    test::clearPreferences();
    test::clearDebugLog();
    test::RawHttpServer server;
    server.answer.contentType = "application/json";
    // The date comes complete in the first bytes, but the padding string and the object are never
    // closed. A client that used a partial answer would report the date.
    server.answer.body = QByteArray(R"({"shutdown_date":"2027-02-26","padding":")") + QByteArray(8192, 'x');
    server.answer.mode = test::RawHttpServer::Mode::endless;
    // No clock is set here: with cleared preferences there is no earlier check, so this one is due
    // at any time.
    ModelLifecycleChecker checker([] { return std::optional<QString>(QString::fromLatin1(kKey)); });
    QSignalSpy spy(&checker, &ModelLifecycleChecker::checked);
    checker.checkIfDue(server.baseUrl(), QStringLiteral("gpt-4o-transcribe"));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.at(0).at(1).value<std::optional<QDate>>(), std::nullopt);
    EXPECT_LT(server.endlessBytes(), 4 * 1024 * 1024) << "the client kept reading";
    // The request itself was well formed and carried the key, so the missing date comes from the
    // answer and not from a failed request.
    EXPECT_EQ(server.requests().at(0).requestLine, "GET /v1/models/gpt-4o-transcribe HTTP/1.1");
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer ") + kKey);
}

} // namespace
} // namespace dictra
