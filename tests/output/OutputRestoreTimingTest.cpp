// SPDX-License-Identifier: MIT
// When OutputDispatcher brings the earlier clipboard back, against a clipboard that tells of
// every fetch of our text and settles its snapshot when the test says: only fetches after the
// keystroke count, the restore follows the last of them after a grace or, with none, comes after
// the limit; the paste waits for the snapshot, within a bound.
#include "DeliverText.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInjector.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/Clipboard.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace dictra {
namespace {

using Kind = OutputResult::Kind;
using namespace std::chrono_literals;

class FetchingClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override
    {
        m_text = text;
        transient = false;
        return true;
    }
    bool setTransientText(const QString& text) override
    {
        m_text = text;
        transient = true;
        if (managerFetchesAtOnce)
            fetch(kManager);
        return true;
    }
    QString text() const override { return m_text; }
    bool supportsSnapshots() const override { return true; }
    bool reportsReads() const override { return true; }
    void takeSnapshot() override
    {
        snapshot = m_text;
        settled = settlesAtOnce;
        ++snapshotsTaken;
    }
    bool snapshotSettled() const override { return settled; }
    bool restoreSnapshot() override
    {
        if (!snapshot)
            return false;
        m_text = *std::exchange(snapshot, std::nullopt);
        ++restores;
        return true;
    }
    void dropSnapshot() override { snapshot.reset(); }

    // Another application fetches our text (reader: its window, 0 when unknown).
    void fetch(quint64 reader = 0) { notifyRead(reader); }
    static constexpr quint64 kManager = 7;
    void settle()
    {
        settled = true;
        notifySnapshotSettled();
    }

    std::optional<QString> snapshot;
    bool settled = true;
    bool settlesAtOnce = true;
    bool managerFetchesAtOnce = false;
    bool transient = false;
    int restores = 0;
    int snapshotsTaken = 0;

private:
    QString m_text;
};

class OutputRestoreTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        dispatcher.setRestoreClipboard(true);
        dispatcher.setScheduler([](std::chrono::milliseconds, std::function<void()> then) { then(); });
        dispatcher.setRestoreDelay(200ms);
        dispatcher.setReadLimit(700ms);
        clipboard.setText(QStringLiteral("user's own"));
    }

    // The restore is the dispatcher's own setting, handed to it; nothing shared can clear it.
    void useRestore() { dispatcher.setRestoreClipboard(true); }

    FetchingClipboard clipboard;
    test::FakeInjector injector;
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    OutputDispatcher dispatcher{clipboard, &injector, clock};
};

TEST_F(OutputRestoreTimingTest, TheRestoreFollowsTheLastFetchAfterTheKeystroke)
{
    struct Case {
        const char* name;
        bool managerFetchesAtOnce; // before the keystroke: does not count
        QList<int> fetchesAfterMs; // after the keystroke; negative: the manager again
        int restoredNotBeforeMs;
        int restoredBeforeMs;
    };
    const Case cases[] = {
        {"one fetch", false, {200}, 400, 650},
        {"fetches closer than the grace", false, {50, 200, 350}, 550, 800},
        {"a clipboard manager's fetch only: the limit", true, {}, 700, 1000},
        {"nothing fetches: the limit", false, {}, 700, 1000},
        {"the manager again after the keystroke: the limit", true, {-100}, 700, 1000},
        {"the manager again, then the target", true, {-100, 300}, 500, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useRestore();
        clipboard.managerFetchesAtOnce = c.managerFetchesAtOnce;
        dispatcher.prepareForDelivery();
        QElapsedTimer sincePaste;
        sincePaste.start();
        ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("dictated")).kind, Kind::pasted);
        for (const int at : c.fetchesAfterMs) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sincePaste.elapsed() >= std::abs(at); }, 2000));
            EXPECT_EQ(clipboard.text(), QStringLiteral("dictated")) << "restored before a fetch at " << at << " ms";
            clipboard.fetch(at < 0 ? FetchingClipboard::kManager : 0);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.restores > 0; }, 3000));
        EXPECT_GE(sincePaste.elapsed(), c.restoredNotBeforeMs);
        EXPECT_LT(sincePaste.elapsed(), c.restoredBeforeMs);
        EXPECT_EQ(clipboard.text(), QStringLiteral("user's own"));
        EXPECT_FALSE(dispatcher.restorePending());
        clipboard.restores = 0;
        clock.advanceMs(1000); // past the debounce
    }
}

TEST_F(OutputRestoreTimingTest, ThePasteWaitsForTheSnapshotWithinABound)
{
    clipboard.settlesAtOnce = false;
    dispatcher.prepareForDelivery();
    std::optional<OutputResult> result;
    QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(QStringLiteral("dictated")); // the fake scheduler would paste at once
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(clipboard.text(), QStringLiteral("user's own")) << "our text came before the snapshot was read";
    EXPECT_EQ(injector.pasteCount, 0);
    clipboard.settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::pasted);
    EXPECT_FALSE(result->restoreSkipped);
    EXPECT_TRUE(clipboard.transient);
    clipboard.fetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.restores == 1; }, 2000));

    // A snapshot that never settles: the paste goes on after the bound, and its text stays.
    clock.advanceMs(1000);
    dispatcher.setSnapshotWait(150ms);
    result.reset();
    useRestore();
    dispatcher.prepareForDelivery();
    QElapsedTimer sinceCall;
    sinceCall.start();
    dispatcher.insertText(QStringLiteral("dictated again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_GE(sinceCall.elapsed(), 150);
    EXPECT_EQ(result->kind, Kind::pasted);
    EXPECT_TRUE(result->restoreSkipped) << "the user is told once";
    EXPECT_FALSE(clipboard.transient) << "a text that stays is not hidden from clipboard managers";
    EXPECT_FALSE(clipboard.snapshot.has_value());
    EXPECT_FALSE(dispatcher.restorePending());
    clipboard.settle(); // late: changes nothing
    clipboard.fetch();
    EXPECT_FALSE(dispatcher.restorePending()) << "a fetch of a text that stays starts no restore";
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated again"));
    EXPECT_EQ(clipboard.restores, 1);
}

TEST_F(OutputRestoreTimingTest, ARecordingBeforeTheFetchWaitsForTheRestore)
{
    dispatcher.prepareForDelivery();
    ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("dictated")).kind, Kind::pasted);
    ASSERT_EQ(clipboard.snapshotsTaken, 1);
    dispatcher.prepareForDelivery(); // the next recording starts; the target has not fetched yet
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated")) << "restored under a target still to fetch";
    EXPECT_EQ(clipboard.snapshotsTaken, 1);
    clipboard.fetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.restores == 1; }, 2000));
    EXPECT_EQ(clipboard.snapshotsTaken, 2) << "the next snapshot follows the restore";
    EXPECT_EQ(clipboard.snapshot, QStringLiteral("user's own"));
}

} // namespace
} // namespace dictra
