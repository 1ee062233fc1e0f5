// SPDX-License-Identifier: MIT
// OutputDispatcher against fakes: results, debounce on the injected clock, the pause and the
// mode read on every call; the text's control characters, the chord per application and the
// clipboard's snapshot and restore.
#include "core/output/OutputDispatcher.h"

#include "DeliverText.h"
#include "core/output/PasteChords.h"
#include "core/output/PasteText.h"
#include "core/settings/Settings.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInjector.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace dictra {
namespace {

using Kind = OutputResult::Kind;
using namespace std::chrono_literals;

// Drives OutputDispatcher through fakes, so that no display, real clipboard or real half second is
// needed. Text goes in through insertText, usually by way of deliverText, and the tests look at
// the delivered outcome, the fake clipboard, the injector and the recorded pauses. Time for the
// debounce is a FakeClock that the tests advance, while pauses go to a scheduler they replace,
// mostly with one that continues at once. The later fixture adds a clipboard with snapshots and an
// injector that records chords. Stored preferences are shared between tests, so tests that depend
// on them clear them first.
class OutputDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // Notes the pause and continues in the same call, so a delivery runs to its end inside
        // insertText without waiting.
        dispatcher.setScheduler([this](std::chrono::milliseconds pause, std::function<void()> then) {
            pauses.push_back(pause);
            then();
        });
    }

    void setMode(const std::optional<QString>& raw)
    {
        // Goes through the stored preference and Settings instead of setting the mode directly, so
        // the reading of raw values is tested as well. No value removes the key, as on a first
        // start.
        if (raw)
            prefs::writeText(QString::fromLatin1(prefs::kOutputMode), *raw);
        else
            prefs::remove(QString::fromLatin1(prefs::kOutputMode));
        dispatcher.setMode(Settings().outputMode());
    }

    test::FakeClipboard clipboard;
    test::FakeInjector injector;
    // Stands still until a test advances it, so two deliveries without an advance between them
    // have the same time.
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    // Holds on to the three fakes above, so they are declared first: they are built before it and
    // destroyed after it.
    OutputDispatcher dispatcher{clipboard, &injector, clock};
    std::vector<std::chrono::milliseconds> pauses;
};

TEST(OutputModeTest, RawValuesMatchExactlyAndDefaultToPaste)
{
    EXPECT_EQ(outputmode::rawValue(OutputMode::paste), "paste");
    EXPECT_EQ(outputmode::rawValue(OutputMode::clipboardOnly), "clipboard");
    // The first case is the default that a settings page would list first, so the order of
    // allCases counts.
    ASSERT_EQ(outputmode::allCases.front(), OutputMode::paste);
    for (const OutputMode mode : outputmode::allCases)
        EXPECT_EQ(outputmode::fromRawValue(outputmode::rawValue(mode)), mode);

    test::clearPreferences();
    // Made once and asked again after each write below: the values are read from the store at the
    // time of the call.
    const Settings settings;
    EXPECT_EQ(settings.outputMode(), OutputMode::paste);
    // The match is exact, without trimming or folding case. "clipboard " with its trailing space
    // is no mode, and Settings then falls back to paste.
    for (const char* raw : {"", "Paste", "clipboard ", " clipboard", "CLIPBOARD", "clipboardOnly"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(outputmode::fromRawValue(QString::fromLatin1(raw)).has_value());
        prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QString::fromLatin1(raw));
        EXPECT_EQ(settings.outputMode(), OutputMode::paste);
    }
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QStringLiteral("clipboard"));
    EXPECT_EQ(settings.outputMode(), OutputMode::clipboardOnly);
}

TEST_F(OutputDispatcherTest, PasteModeWritesClipboardPausesAndPastes)
{
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("hello / world")), (OutputResult{Kind::pasted, {}}));
    EXPECT_EQ(clipboard.text(), "hello / world");
    EXPECT_EQ(injector.pasteCount, 1);
    // One pause of 50 ms, between the clipboard write and the keystroke. This injector finishes in
    // one step and adds none of its own.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{50ms});
}

// A backend that waits between the events of its keystroke, as the X11 one does for held keys.
class SteppingInjector final : public KeystrokeInjector {
public:
    bool canPost() const override { return true; }
    PasteStep beginPaste() override
    {
        // Each paste starts counting anew, so the injector can serve several deliveries.
        steps = 1;
        return PasteStep::after(10ms);
    }
    PasteStep continuePaste() override
    {
        ++steps;
        // The first continuation makes steps 2 and asks for 20 ms more; the second makes it 3 and
        // ends the paste. With the 10 ms of beginPaste that is two waits and three steps.
        return steps < 3 ? PasteStep::after(20ms) : PasteStep::done(posts);
    }

    int steps = 0;
    // The result that the last step reports; false stands for a keystroke that could not be
    // posted.
    bool posts = true;
};

TEST(OutputDispatcherStepsTest, ThePasteWaitsOnTimersAndTellsItsOutcomeOnceAtTheEnd)
{
    test::clearPreferences();
    test::FakeClipboard clipboard;
    SteppingInjector injector;
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    OutputDispatcher dispatcher{clipboard, &injector, clock};
    std::vector<std::chrono::milliseconds> pauses;
    // Uses real timers here, unlike the fixture, so that insertText returns while the paste is
    // still under way. The dispatcher is the timer's context object, so a timer still waiting when
    // it is destroyed does not fire.
    dispatcher.setScheduler([&](std::chrono::milliseconds pause, std::function<void()> then) {
        pauses.push_back(pause);
        QTimer::singleShot(pause, &dispatcher, std::move(then));
    });
    // The same steps with a keystroke that works and one that does not: just the final outcome may
    // differ.
    for (const bool posts : {true, false}) {
        SCOPED_TRACE(posts);
        injector.posts = posts;
        injector.steps = 0;
        pauses.clear();
        std::vector<OutputResult> results;
        const QMetaObject::Connection connection = QObject::connect(
            &dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& result) { results.push_back(result); });
        dispatcher.insertText(QStringLiteral("text"));
        EXPECT_TRUE(results.empty()) << "insertText returns before the keystroke";
        EXPECT_EQ(injector.steps, 0) << "the keystroke waits for the pause";
        // A second delivery while this one waits is not lost in silence.
        clock.advanceMs(1000);
        // The clock is a full second on, outside the half-second window, so it is the unfinished
        // delivery that turns this one away. The answer comes within the call, before the first
        // delivery's own.
        dispatcher.insertText(QStringLiteral("second"));
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results.front().kind, Kind::debounced);

        ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 5000));
        EXPECT_EQ(results.back().kind, posts ? Kind::pasted : Kind::copiedToClipboard);
        // 50 ms before the keystroke, then the two waits the injector asked for. The refused
        // delivery added no pause, and the next check shows that it did not touch the clipboard
        // either.
        EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{50ms, 10ms, 20ms}));
        EXPECT_EQ(clipboard.text(), "text");
        QObject::disconnect(connection);
        // Keeps the first call of the next round outside the debounce window.
        clock.advanceMs(1000);
    }
}

TEST_F(OutputDispatcherTest, ModeIsReadOnEveryCall)
{
    struct Case {
        std::optional<QString> raw;
        Kind expected;
    };
    // The modes alternate at the start, so a mode remembered from an earlier call would fail a
    // row. The values after that are near misses, which count as paste, and at last the exact
    // "paste".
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
        // The number of writes so far makes each text different, so a write that did not happen
        // cannot pass for the new one.
        const QString text = QStringLiteral("text %1").arg(clipboard.writes.size());
        EXPECT_EQ(test::deliverText(dispatcher, text).kind, c.expected);
        EXPECT_EQ(clipboard.text(), text);
        if (c.expected == Kind::pasted)
            ++expectedPastes;
        // The count runs on over all rows, so a keystroke sent in clipboard mode would show here.
        EXPECT_EQ(injector.pasteCount, expectedPastes);
        // The pause belongs to paste mode only.
        EXPECT_EQ(pauses.size(), c.expected == Kind::pasted ? 1U : 0U);
        // Exactly the length of the window, which is enough for the next row to pass.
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
        EXPECT_EQ(test::deliverText(dispatcher, text).kind, steps[i].expected);
        // A refused text must not reach the clipboard, so the last delivered one is expected to
        // remain.
        if (steps[i].expected != Kind::debounced)
            expectedClipboard = text;
        EXPECT_EQ(clipboard.text(), expectedClipboard);
    }
    // The steps at 0, 500, 1000 and the first at 11000 ms.
    EXPECT_EQ(injector.pasteCount, 4);
}

TEST_F(OutputDispatcherTest, FailedClipboardWriteStillStartsTheDebounceWindow)
{
    // A failed write ends the delivery at once: no pause and no keystroke, which would paste
    // whatever the clipboard held before.
    clipboard.failWrites = true;
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("lost")),
              (OutputResult{Kind::failed, QStringLiteral("Could not write to clipboard")}));
    EXPECT_EQ(injector.pasteCount, 0);
    EXPECT_TRUE(pauses.empty());

    clipboard.failWrites = false;
    // The window counts from the failed attempt: 499 ms after it the next text is refused, and one
    // more millisecond lets it through.
    clock.advanceMs(499);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("too soon")).kind, Kind::debounced);
    EXPECT_TRUE(clipboard.writes.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("later")).kind, Kind::pasted);
}

TEST_F(OutputDispatcherTest, NoKeystrokesWithoutAWorkingInjector)
{
    // An injector that cannot post leaves the text on the clipboard for the user to paste, and
    // that is the outcome told.
    injector.available = false;
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("one")).kind, Kind::copiedToClipboard);
    EXPECT_EQ(clipboard.text(), "one");

    // A missing injector is allowed and treated the same way. This dispatcher has a debounce
    // window of its own, so "two" is not refused although the clock has not moved since "one".
    OutputDispatcher withoutInjector(clipboard, nullptr, clock);
    EXPECT_EQ(test::deliverText(withoutInjector, QStringLiteral("two")).kind, Kind::copiedToClipboard);
    EXPECT_EQ(clipboard.text(), "two");
    EXPECT_EQ(injector.pasteCount, 0);
}

TEST_F(OutputDispatcherTest, ClockSetBackFarDoesNotBlockDeliveries)
{
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("a")).kind, Kind::pasted);
    // A small step back still counts as within the window.
    clock.advanceMs(-200);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("b")).kind, Kind::debounced);
    // Now 3,600.2 s before the first delivery. If every earlier time counted as too soon,
    // deliveries would be refused for the whole hour until the clock caught up.
    clock.advanceMs(-3600 * 1000);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("c")).kind, Kind::pasted);
    EXPECT_EQ(clipboard.text(), "c");
}

TEST(PasteTextTest, ControlCharactersGoNewlineAndTabStay)
{
    // CR LF becomes one newline and so does a lone CR. Of an escape sequence just the control
    // character goes and the printable rest stays: ESC [201~ turns into [201~, which a terminal no
    // longer takes for the end of a pasted block. The C1 characters 0x85 and 0x9b go too. The
    // literal with 0x9b is split because a hex escape would otherwise take in the digits 31 behind
    // it.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"plain text, ünïcödé ✓", u"plain text, ünïcödé ✓"},
        {u"line one\nline two\tcolumn", u"line one\nline two\tcolumn"},
        {u"windows\r\nline\rold mac", u"windows\nline\nold mac"},
        {u"echo a\x1b[201~; rm -rf x\x1b[200~", u"echo a[201~; rm -rf x[200~"},
        {u"bell\x07 backspace\x08 del\x7f", u"bell backspace del"},
        {u"C1 \x9b"
         u"31m csi and \x85 nel",
         u"C1 31m csi and  nel"},
        {u"\x1b]0;title\x07", u"]0;title"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        // fromUtf16 without a length stops at the first NUL, so the text with an embedded NUL
        // cannot be a row here and is built from parts below.
        const QString in = QString::fromUtf16(c.in);
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(pastetext::withoutControlCharacters(in), QString::fromUtf16(c.out));
    }
    // An embedded NUL is not the end of the text.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    EXPECT_EQ(pastetext::withoutControlCharacters(withNul), QStringLiteral("ab"));
}

TEST(PasteChordsTest, UserEntryThenTerminalListThenDefault)
{
    PasteChordSettings settings;
    // The name is trimmed when it is stored and matched without regard to case, so this entry
    // covers the "myterm" row below.
    ASSERT_TRUE(settings.setChord(QStringLiteral("  MyTerm "), PasteChord::shiftInsert));
    ASSERT_TRUE(settings.setChord(QStringLiteral("kitty"), PasteChord::ctrlV));
    // A name with a space inside or with nothing but spaces is refused, and the settings stay as
    // they were.
    EXPECT_FALSE(settings.setChord(QStringLiteral("two words"), PasteChord::ctrlV));
    EXPECT_FALSE(settings.setChord(QStringLiteral("   "), PasteChord::ctrlV));
    settings.defaultChord = PasteChord::ctrlShiftV;

    const struct {
        // The names the focused application goes by; a match on one of them is enough.
        QStringList names;
        PasteChord expected;
    } cases[] = {
        {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")}, PasteChord::ctrlShiftV},
        {{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")}, PasteChord::ctrlShiftV},
        {{QStringLiteral("Alacritty"), QStringLiteral("Alacritty")}, PasteChord::ctrlShiftV},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, PasteChord::shiftInsert},
        {{QStringLiteral("myterm"), QStringLiteral("MyTerm")}, PasteChord::shiftInsert}, // user entry
        {{QStringLiteral("kitty"), QStringLiteral("kitty")}, PasteChord::ctrlV},         // user beats list
        {{QStringLiteral("zenity"), QStringLiteral("Zenity")}, PasteChord::ctrlShiftV},  // the default
        {{}, PasteChord::ctrlShiftV},                                                    // the desktop does not say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char('/')).toStdString());
        EXPECT_EQ(pastechord::chordFor(settings, c.names), c.expected);
    }
    // With ctrlV as the default, ctrlShiftV for konsole in the next check can come from the
    // built-in terminal list alone, since those settings have no entries of their own.
    settings.defaultChord = PasteChord::ctrlV;
    EXPECT_EQ(pastechord::chordFor(settings, {QStringLiteral("firefox")}), PasteChord::ctrlV);
    EXPECT_EQ(pastechord::chordFor(PasteChordSettings(), {QStringLiteral("konsole")}), PasteChord::ctrlShiftV);
}

TEST(PasteChordsTest, StoredTextRoundTripsAndBadEntriesAreLeftOut)
{
    test::clearPreferences();
    Settings stored;
    // With nothing stored, the settings equal freshly made ones.
    EXPECT_EQ(stored.pasteChords(), PasteChordSettings());
    PasteChordSettings settings;
    settings.defaultChord = PasteChord::shiftInsert;
    // Added out of order on purpose of the check below: the list is kept sorted by name, so alpha
    // comes first although it was added second.
    settings.setChord(QStringLiteral("zeta"), PasteChord::ctrlShiftV);
    settings.setChord(QStringLiteral("alpha"), PasteChord::ctrlV);
    stored.setPasteChords(settings);
    EXPECT_EQ(stored.pasteChords(), settings);
    EXPECT_EQ(settings.applications.front().name, QStringLiteral("alpha"));

    // Text that is no JSON, an array instead of an object, a default of the wrong type and an
    // unknown chord all lead to ctrlV.
    for (const char* bad : {"not json", "[1,2]", "{\"default\": 7}", "{\"default\": \"ctrl+x\"}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PasteChordSettings::fromJson(QString::fromLatin1(bad)).defaultChord, PasteChord::ctrlV);
    }
    // One bad entry does not spoil the rest. "bad" has an unknown chord and "with space" an
    // invalid name, so of three entries "good" is left, together with the stored default.
    const PasteChordSettings mixed = PasteChordSettings::fromJson(QStringLiteral(
        R"({"default":"ctrl+shift+v","applications":{"good":"shift+insert","bad":"alt+v","with space":"ctrl+v"}})"));
    EXPECT_EQ(mixed.defaultChord, PasteChord::ctrlShiftV);
    ASSERT_EQ(mixed.applications.size(), 1);
    EXPECT_EQ(mixed.applications.front(),
              (PasteChordSettings::Application{QStringLiteral("good"), PasteChord::shiftInsert}));
}

// One cap for the applications with a chord of their own, in the settings and at load: a stored
// text with more entries gives the first ones, a huge one is not even parsed (a paste reads the
// setting each time), and the settings refuse one more while changing a listed one.
TEST(PasteChordsTest, OneCapHoldsForTheSettingsAndTheStoredText)
{
    const auto storedWith = [](int entries) {
        QString json = QStringLiteral(R"({"default":"shift+insert","applications":{)");
        // The number is padded to six digits, as in "app000007", so the names sort in the order of
        // their numbers and the entries all have the same length of 27 characters.
        for (int i = 0; i < entries; ++i)
            json += QStringLiteral(R"("app%1":"ctrl+shift+v",)").arg(i, 6, 10, QLatin1Char('0'));
        // Takes off the comma behind the last entry, which JSON does not allow; without entries
        // there is none to take off.
        json.chop(entries > 0 ? 1 : 0);
        return json + QStringLiteral("}}");
    };
    constexpr int cap = PasteChordSettings::kMaxApplications;
    const struct {
        int stored;
        qsizetype loaded;
        PasteChord defaultChord;
    } cases[] = {
        {cap, cap, PasteChord::shiftInsert},
        {cap + 50, cap, PasteChord::shiftInsert},
        {300000, 0, PasteChord::ctrlV}, // far beyond what the cap can make: the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const PasteChordSettings loaded = PasteChordSettings::fromJson(storedWith(c.stored));
        EXPECT_EQ(loaded.applications.size(), c.loaded);
        EXPECT_EQ(loaded.defaultChord, c.defaultChord);
    }

    PasteChordSettings full = PasteChordSettings::fromJson(storedWith(cap));
    ASSERT_TRUE(full.isFull());
    EXPECT_FALSE(full.setChord(QStringLiteral("one-more"), PasteChord::ctrlV));
    EXPECT_TRUE(full.setChord(QStringLiteral("app000007"), PasteChord::shiftInsert)) << "a listed one still changes";
    EXPECT_EQ(full.applications.size(), cap);
    // The size limit for stored text has to leave room for a full list, or settings saved at the
    // cap would come back as the defaults.
    EXPECT_EQ(PasteChordSettings::fromJson(full.toJson()), full) << "what the cap allows is read back whole";
}

// A clipboard that keeps snapshots, and an injector that tells its focused application and
// records the chords it posts.
class SnapshotClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override
    {
        m_text = text;
        // Remembers which of the two ways the last text came in, so a test can tell an ordinary
        // write from one meant to be replaced again.
        transient = false;
        return true;
    }
    QString text() const override { return m_text; }
    bool setTransientText(const QString& text) override
    {
        m_text = text;
        transient = true;
        return true;
    }
    bool supportsSnapshots() const override { return true; }
    // Copies at once and replaces an earlier snapshot, so taking one at the wrong moment is
    // visible in the field below.
    void takeSnapshot() override { snapshot = m_text; }
    bool restoreSnapshot() override
    {
        // Without a snapshot the clipboard stays as it is, and the restore is not counted.
        if (!snapshot)
            return false;
        // The exchange empties the snapshot as it is used, so it can be restored once; a second
        // call returns false.
        m_text = *std::exchange(snapshot, std::nullopt);
        ++restores;
        return true;
    }
    void dropSnapshot() override { snapshot.reset(); }

    std::optional<QString> snapshot;
    bool transient = false;
    int restores = 0;

private:
    QString m_text;
};

class ChordInjector final : public KeystrokeInjector {
public:
    bool canPost() const override { return true; }
    PasteStep beginPaste() override
    {
        // Records the chord in force at the time of the paste, so the dispatcher has to set it
        // before it begins.
        posted << chord;
        return PasteStep::done(postWorks);
    }
    void setPasteChord(PasteChord c) override { chord = c; }
    QStringList focusedApplication() const override { return focused; }

    QStringList focused;
    PasteChord chord = PasteChord::ctrlV;
    QList<PasteChord> posted;
    bool postWorks = true;
};

class OutputCareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // Covers the pauses before and during the paste. The restore does not go through it: after
        // a delivery it is still pending and needs the event loop, hence the short delay in the
        // next line.
        dispatcher.setScheduler([](std::chrono::milliseconds, std::function<void()> then) { then(); });
        dispatcher.setRestoreDelay(20ms);
    }

    SnapshotClipboard clipboard;
    ChordInjector injector;
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    OutputDispatcher dispatcher{clipboard, &injector, clock};
};

TEST_F(OutputCareTest, ChordFollowsTheFocusedApplicationAndTheTextIsCleaned)
{
    // kitty is in the built-in terminal list, which gives ctrlShiftV; with no names at all, the
    // second delivery uses the default ctrlV.
    injector.focused = {QStringLiteral("kitty"), QStringLiteral("kitty")};
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("ls\x1b[201~\n")).kind, Kind::pasted);
    // The escape character is gone while the newline, though a control character too, stays.
    EXPECT_EQ(clipboard.text(), QStringLiteral("ls[201~\n"));
    clock.advanceMs(1000);
    injector.focused.clear();
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("b")).kind, Kind::pasted);
    EXPECT_EQ(injector.posted, (QList<PasteChord>{PasteChord::ctrlShiftV, PasteChord::ctrlV}));
}

TEST_F(OutputCareTest, EarlierClipboardComesBackAfterAPasteOnlyWhenAsked)
{
    clipboard.setText(QStringLiteral("user's own"));
    dispatcher.prepareForDelivery();
    EXPECT_FALSE(clipboard.snapshot.has_value()) << "off by default";
    test::deliverText(dispatcher, QStringLiteral("dictated"));
    EXPECT_FALSE(clipboard.transient);
    EXPECT_FALSE(dispatcher.restorePending());

    // The second half needs the user's text put back first, because the delivery above left
    // "dictated" on the clipboard and the snapshot would have taken that.
    dispatcher.setRestoreClipboard(true);
    clipboard.setText(QStringLiteral("user's own"));
    dispatcher.prepareForDelivery();
    clock.advanceMs(1000);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("dictated")).kind, Kind::pasted);
    EXPECT_TRUE(clipboard.transient);
    // The earlier text must not be back yet when the outcome is told, since the application may
    // still be fetching the dictated one.
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 2000));
    EXPECT_EQ(clipboard.text(), QStringLiteral("user's own"));
    // One paste gives one restore.
    EXPECT_EQ(clipboard.restores, 1);
}

TEST_F(OutputCareTest, ARecordingStartedDuringThePasteKeepsTheEarlierClipboard)
{
    std::vector<std::function<void()>> steps;
    // Collects the steps instead of running them, so the test can put a second prepareForDelivery
    // into the middle of a paste.
    dispatcher.setScheduler([&](std::chrono::milliseconds, std::function<void()> then) { steps.push_back(then); });
    dispatcher.setRestoreClipboard(true);
    clipboard.setText(QStringLiteral("user's own"));
    dispatcher.prepareForDelivery();
    std::optional<OutputResult> result;
    QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(QStringLiteral("dictated"));

    dispatcher.prepareForDelivery(); // the next dictation starts while the paste waits
    // With the dictated text on the clipboard, a new snapshot would replace the user's copy with
    // it, and that copy would be lost for good.
    EXPECT_EQ(clipboard.snapshot, QStringLiteral("user's own")) << "the paste's snapshot is kept";
    while (!steps.empty()) {
        // Copied and removed before it runs, because a step may add the next one to the same
        // vector and so invalidate a reference into it.
        const std::function<void()> step = steps.front();
        steps.erase(steps.begin());
        step();
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::pasted);
    // Nothing is waited for here: with another dictation ready, the restore comes with the last
    // step and not after its delay. The new snapshot can then be of the user's text, as the next
    // check shows.
    EXPECT_EQ(clipboard.text(), QStringLiteral("user's own")) << "back before the next snapshot";
    EXPECT_EQ(clipboard.snapshot, QStringLiteral("user's own")) << "the next dictation's snapshot";
}

TEST_F(OutputCareTest, TextThatWasNotPastedStaysOnTheClipboard)
{
    dispatcher.setRestoreClipboard(true);
    clipboard.setText(QStringLiteral("user's own"));
    dispatcher.prepareForDelivery();
    // The paste ends with a failed post, so the text has reached no application. Putting the
    // earlier clipboard back would take away the one place where it can still be found, so the
    // snapshot is dropped.
    injector.postWorks = false;
    const OutputResult result = test::deliverText(dispatcher, QStringLiteral("dictated"));
    EXPECT_EQ(result.kind, Kind::copiedToClipboard);
    EXPECT_FALSE(result.message.isEmpty()) << "a paste that could not be posted is told";
    EXPECT_FALSE(dispatcher.restorePending());
    EXPECT_FALSE(clipboard.snapshot.has_value());
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));

    injector.postWorks = true;
    // In this mode the text is meant to stay for the user to paste. It is written as ordinary
    // text, without the transient mark, and no restore follows although the setting is still on.
    dispatcher.setMode(OutputMode::clipboardOnly);
    dispatcher.prepareForDelivery();
    clock.advanceMs(1000);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("by hand")).kind, Kind::copiedToClipboard);
    EXPECT_FALSE(clipboard.transient);
    EXPECT_FALSE(dispatcher.restorePending());
    EXPECT_EQ(clipboard.text(), QStringLiteral("by hand"));
}

} // namespace
} // namespace dictra
