// OutputDispatcher against fakes: results, debounce on the injected clock, the pause and the
// mode read on every call.
#include "core/output/OutputDispatcher.h"

#include "core/Preferences.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInjector.h"
#include "fakes/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace dictra {
namespace {

using Kind = OutputResult::Kind;
using namespace std::chrono_literals;

class OutputDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        dispatcher.setSleeper([this](std::chrono::milliseconds pause) { pauses.push_back(pause); });
    }

    void setMode(const std::optional<QString>& raw)
    {
        if (raw)
            prefs::writeText(QString::fromLatin1(prefs::kOutputMode), *raw);
        else
            prefs::remove(QString::fromLatin1(prefs::kOutputMode));
    }

    test::FakeClipboard clipboard;
    test::FakeInjector injector;
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    OutputDispatcher dispatcher{clipboard, &injector, clock};
    std::vector<std::chrono::milliseconds> pauses;
};

TEST(OutputModeTest, RawValuesMatchExactlyAndDefaultToPaste)
{
    EXPECT_EQ(outputmode::rawValue(OutputMode::paste), "paste");
    EXPECT_EQ(outputmode::rawValue(OutputMode::clipboardOnly), "clipboard");
    ASSERT_EQ(outputmode::allCases.front(), OutputMode::paste);
    for (const OutputMode mode : outputmode::allCases)
        EXPECT_EQ(outputmode::fromRawValue(outputmode::rawValue(mode)), mode);

    test::clearPreferences();
    EXPECT_EQ(outputmode::current(), OutputMode::paste);
    for (const char* raw : {"", "Paste", "clipboard ", " clipboard", "CLIPBOARD", "clipboardOnly"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(outputmode::fromRawValue(QString::fromLatin1(raw)).has_value());
        prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QString::fromLatin1(raw));
        EXPECT_EQ(outputmode::current(), OutputMode::paste);
    }
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QStringLiteral("clipboard"));
    EXPECT_EQ(outputmode::current(), OutputMode::clipboardOnly);
}

TEST_F(OutputDispatcherTest, PasteModeWritesClipboardPausesAndPastes)
{
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("hello / world")), (OutputResult{Kind::pasted, {}}));
    EXPECT_EQ(clipboard.text(), "hello / world");
    EXPECT_EQ(injector.pasteCount, 1);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{50ms});
}

TEST_F(OutputDispatcherTest, ModeIsReadOnEveryCall)
{
    struct Case {
        std::optional<QString> raw;
        Kind expected;
    };
    const Case cases[] = {
        {QStringLiteral("clipboard"), Kind::copiedToClipboard},
        {std::nullopt, Kind::pasted},
        {QStringLiteral("clipboard"), Kind::copiedToClipboard},
        {QStringLiteral(""), Kind::pasted},
        {QStringLiteral("Paste"), Kind::pasted},
        {QStringLiteral("clipboard "), Kind::pasted},
        {QStringLiteral("paste"), Kind::pasted},
    };
    int expectedPastes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.value_or(QStringLiteral("<missing>")).toStdString());
        setMode(c.raw);
        pauses.clear();
        const QString text = QStringLiteral("text %1").arg(clipboard.writes.size());
        EXPECT_EQ(dispatcher.insertText(text).kind, c.expected);
        EXPECT_EQ(clipboard.text(), text);
        if (c.expected == Kind::pasted)
            ++expectedPastes;
        EXPECT_EQ(injector.pasteCount, expectedPastes);
        // The pause belongs to paste mode only.
        EXPECT_EQ(pauses.size(), c.expected == Kind::pasted ? 1U : 0U);
        clock.advanceMs(500);
    }
}

TEST_F(OutputDispatcherTest, DebounceWindowIsHalfASecondOnTheClock)
{
    struct Step {
        qint64 advanceMs;
        Kind expected;
    };
    // The first call is never debounced; exactly 0.5 s after a delivery passes; a debounced
    // call does not move the window.
    const Step steps[] = {{0, Kind::pasted},      {300, Kind::debounced}, {199, Kind::debounced}, {1, Kind::pasted},
                          {499, Kind::debounced}, {1, Kind::pasted},      {10000, Kind::pasted},  {0, Kind::debounced}};
    QString expectedClipboard;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        clock.advanceMs(steps[i].advanceMs);
        const QString text = QStringLiteral("delivery %1").arg(i);
        EXPECT_EQ(dispatcher.insertText(text).kind, steps[i].expected);
        if (steps[i].expected != Kind::debounced)
            expectedClipboard = text;
        EXPECT_EQ(clipboard.text(), expectedClipboard);
    }
    EXPECT_EQ(injector.pasteCount, 4);
}

TEST_F(OutputDispatcherTest, FailedClipboardWriteStillStartsTheDebounceWindow)
{
    clipboard.failWrites = true;
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("lost")),
              (OutputResult{Kind::failed, QStringLiteral("Could not write to clipboard")}));
    EXPECT_EQ(injector.pasteCount, 0);
    EXPECT_TRUE(pauses.empty());

    clipboard.failWrites = false;
    clock.advanceMs(499);
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("too soon")).kind, Kind::debounced);
    EXPECT_TRUE(clipboard.writes.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("later")).kind, Kind::pasted);
}

TEST_F(OutputDispatcherTest, NoKeystrokesWithoutAWorkingInjector)
{
    injector.available = false;
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("one")).kind, Kind::copiedToClipboard);
    EXPECT_EQ(clipboard.text(), "one");

    OutputDispatcher withoutInjector(clipboard, nullptr, clock);
    EXPECT_EQ(withoutInjector.insertText(QStringLiteral("two")).kind, Kind::copiedToClipboard);
    EXPECT_EQ(clipboard.text(), "two");
    EXPECT_EQ(injector.pasteCount, 0);
}

TEST_F(OutputDispatcherTest, ClockSetBackFarDoesNotBlockDeliveries)
{
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("a")).kind, Kind::pasted);
    clock.advanceMs(-200);
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("b")).kind, Kind::debounced);
    clock.advanceMs(-3600 * 1000);
    EXPECT_EQ(dispatcher.insertText(QStringLiteral("c")).kind, Kind::pasted);
    EXPECT_EQ(clipboard.text(), "c");
}

} // namespace
} // namespace dictra
