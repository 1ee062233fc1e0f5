// SPDX-License-Identifier: MIT
// The push-to-talk tables of HotkeyManager, driven through a fake key source.
#include "core/hotkey/HotkeyManager.h"

#include "core/settings/Settings.h"
#include "fakes/FakeKeySource.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace dictra {
namespace {

using test::FakeKeySource;
using test::Held, test::kAlt, test::kCtrl, test::kFn, test::kShift, test::kSuper;
using Lines = std::vector<std::string>;

// A key that belongs to no chord in the tables, for showing that it starts nothing even with the
// right modifier held.
constexpr int kOtherKey = Qt::Key_X;
constexpr int kSpace = Qt::Key_Space;

// The "[HotkeyManager] ..." messages of the debug log, without their time stamps.
Lines hotkeyLogLines()
{
    // The search text begins with the "] " that closes the time stamp, and at + 2 skips just those
    // two characters: "...] [HotkeyManager] Fn key UP" becomes "[HotkeyManager] Fn key UP". Lines
    // without that text are left out.
    Lines out;
    for (const QString& line : test::debugLogLines()) {
        const qsizetype at = line.indexOf(QStringLiteral("] [HotkeyManager] "));
        if (at >= 0)
            out.push_back(line.mid(at + 2).toStdString());
    }
    return out;
}

// Adds the same prefix that hotkeyLogLines() leaves on its lines, so the two can be compared as
// whole strings.
std::string hk(const char* message)
{
    return std::string("[HotkeyManager] ") + message;
}

// Holds the fake source and the collected reports as members. A test's manager is a local of the
// test body, so it is destroyed before both; it needs that, because it works on source and its
// connections write to reports.
class HotkeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
    }

    // A manager whose two callbacks append "down" and "up" to reports.
    std::unique_ptr<HotkeyManager> makeManager()
    {
        // The connections have no receiver object, so each lambda runs directly when the manager
        // emits its signal and stays connected until the manager is destroyed.
        auto manager = std::make_unique<HotkeyManager>(source);
        QObject::connect(manager.get(), &HotkeyManager::hotkeyDown, [this] { reports.push_back("down"); });
        QObject::connect(manager.get(), &HotkeyManager::hotkeyUp, [this] { reports.push_back("up"); });
        return manager;
    }

    // Delivers everything posted so far without running an event loop, so a test decides exactly
    // when queued reports arrive and can check what holds before and after.
    static void deliverQueuedReports() { QCoreApplication::sendPostedEvents(); }

    FakeKeySource source;
    Lines reports;
};

// --- the press and release tables ----------------------------------------------------------

struct Flags {
    // The full set of modifiers held after the change, not a difference: Flags{kCtrl | kShift}
    // after Flags{kCtrl} adds Shift, and Flags{} lets go of everything.
    Held value;
};
struct Down {
    int code;
    // A press is judged by the Flags steps before it, not by this value: Down{kSpace} after
    // Flags{kCtrl} is expected to report, while Down{kSpace, kCtrl} with no Flags step before it
    // is not.
    Held flags = {};
};
struct Up {
    int code;
    Held flags = {};
};
// Changes the chord in the middle of a run, possibly while the old one is held.
struct SetHotkey {
    HotkeyType type;
};
using Step = std::variant<Flags, Down, Up, SetHotkey>;

struct TableCase {
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    HotkeyType hotkey;
    std::vector<Step> steps;
    // What must have arrived once all steps are done and the queue is delivered, in order.
    Lines reports;
    Lines logLines; // after the start lines
};

// To read a case, follow its steps against both lists. In
// SetHotkeyWhileHeldClearsWithoutReporting, Control and Space give the first "down"; the change to
// Alt + Space drops that press with no "up"; the Space release then matches nothing; Alt and Space
// give the second "down" and the only "up".
const std::vector<TableCase>& tableCases()
{
    // Space chords and the Fn key treat an added modifier differently. With Control + Space held,
    // pressing Shift ends the press at once, and the later Space release adds nothing. With Fn
    // held, Shift and Space change nothing, and "up" comes only when Fn itself leaves the flags.
    static const std::vector<TableCase> cases = {
        {"ControlSpaceWithRepeat",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Down{kSpace, kCtrl}, Down{kSpace, kCtrl}, Down{kSpace, kCtrl}, Up{kSpace, kCtrl}, Flags{}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
        {"ModifierReleasedFirst",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Down{kSpace}, Flags{}, Up{kSpace}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (modifier released)")}},
        {"SpaceBeforeModifier",
         HotkeyType::controlSpace,
         {Down{kSpace}, Flags{kCtrl}, Down{kSpace, kCtrl}, Up{kSpace, kCtrl}, Flags{}},
         // The repeated space press arrives after Control went down: that is a new press.
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
        {"SpaceBeforeModifierWithoutRepeat",
         HotkeyType::controlSpace,
         {Down{kSpace}, Flags{kCtrl}, Up{kSpace, kCtrl}, Flags{}},
         {},
         {}},
        {"ModifierHeldBeforeStartNeedsAFreshPress",
         HotkeyType::controlSpace,
         {Down{kSpace, kCtrl}, Up{kSpace, kCtrl}, Flags{}, Flags{kCtrl}, Down{kSpace, kCtrl}, Up{kSpace, kCtrl}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
        // The modifiers must be the chord's exactly: Control + Alt + Space is not Control + Space.
        {"ExtraModifiersDoNotCount",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Flags{kCtrl | kAlt | kShift}, Down{kSpace}, Flags{kCtrl | kAlt}, Up{kSpace}, Flags{},
          Flags{kShift}, Flags{kCtrl | kShift}, Down{kSpace}, Up{kSpace}, Flags{}},
         {},
         {}},
        {"ExtraModifierReleasedMakesTheChordExact",
         HotkeyType::optionSpace,
         {Flags{kAlt | kCtrl}, Down{kSpace}, Up{kSpace}, Flags{kAlt}, Down{kSpace}, Up{kSpace}, Flags{}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
        {"AnExtraModifierPressedWhileHeldReleases",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Down{kSpace}, Flags{kCtrl | kShift}, Up{kSpace}, Flags{}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (modifier released)")}},
        {"OtherKeysIgnored",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Down{kOtherKey}, Up{kOtherKey}, Flags{}, Down{kSpace}, Up{kSpace}},
         {},
         {}},
        {"AltSpace",
         HotkeyType::optionSpace,
         {Flags{kCtrl}, Down{kSpace}, Up{kSpace}, Flags{}, Flags{kAlt}, Down{kSpace}, Up{kSpace}, Flags{}},
         {"down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
        {"SuperShiftSpaceIsSilent",
         HotkeyType::commandShiftSpace,
         {Flags{kSuper}, Down{kSpace}, Up{kSpace}, Flags{kSuper | kShift}, Down{kSpace}, Down{kSpace}, Flags{kSuper},
          Up{kSpace}, Flags{}},
         {"down", "up"},
         {}},
        {"FnWithShift",
         HotkeyType::fnKey,
         {Flags{kFn}, Flags{kFn | kShift}, Down{kSpace, kFn | kShift}, Up{kSpace, kFn | kShift}, Flags{kFn}, Flags{},
          Flags{kShift}},
         {"down", "up"},
         {hk("Fn key DOWN"), hk("Fn key UP")}},
        {"SetHotkeyWhileHeldClearsWithoutReporting",
         HotkeyType::controlSpace,
         {Flags{kCtrl}, Down{kSpace}, SetHotkey{HotkeyType::optionSpace}, Up{kSpace}, Flags{}, Flags{kAlt},
          Down{kSpace}, Up{kSpace}},
         {"down", "down", "up"},
         {hk("Modifier+Space DOWN"), hk("Modifier+Space DOWN"), hk("Modifier+Space UP (space released)")}},
    };
    return cases;
}

// Takes the parameter through WithParamInterface because HotkeyManagerTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class HotkeyTableTest : public HotkeyManagerTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(HotkeyTableTest, ReportsAndLogLines)
{
    const TableCase& c = GetParam();
    auto manager = makeManager();
    manager->setHotkey(c.hotkey);
    ASSERT_TRUE(manager->start());
    // Drops the lines written by setHotkey() and start(), so that logLines holds only what the
    // steps cause.
    test::clearDebugLog();

    for (const Step& step : c.steps) {
        // The last branch takes whatever is left to be SetHotkey. A new kind of Step without its
        // own branch would make std::get throw std::bad_variant_access instead of being skipped
        // silently.
        if (const auto* f = std::get_if<Flags>(&step))
            source.flags(f->value);
        else if (const auto* d = std::get_if<Down>(&step))
            source.keyDown(d->code, d->flags);
        else if (const auto* u = std::get_if<Up>(&step))
            source.keyUp(u->code, u->flags);
        else
            manager->setHotkey(std::get<SetHotkey>(step).type);
    }
    // Nothing is reported from inside the handler.
    EXPECT_TRUE(reports.empty());
    // Delivery happens once, after the last step, so this also checks that queued reports keep
    // their order and that a "down" queued before a chord change still arrives.
    deliverQueuedReports();

    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(hotkeyLogLines(), c.logLines);
    // Some cases end with a modifier still held, such as ModifierHeldBeforeStartNeedsAFreshPress,
    // but each one ends with its Space or Fn key released, so no press may be left over.
    EXPECT_FALSE(manager->isHotkeyPressed());
}

// The outer param is GoogleTest's description of the parameter and its param member is the
// TableCase. A case then runs under a name like
// Tables/HotkeyTableTest.ReportsAndLogLines/AltSpace, which can be used as a filter.
INSTANTIATE_TEST_SUITE_P(Tables, HotkeyTableTest, ::testing::ValuesIn(tableCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// --- start, stop and the preference -------------------------------------------------------

TEST_F(HotkeyManagerTest, StartLogsAndIsIdempotent)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->start());
    EXPECT_TRUE(manager->isRunning());
    EXPECT_TRUE(manager->start());
    // The second start() succeeds without starting the source again; it adds only its call line
    // and "Event tap already exists" to the log.
    EXPECT_EQ(source.startCount, 1);
    EXPECT_EQ(hotkeyLogLines(),
              (Lines{hk("start() called, current hotkey: Control + Space"), hk("Accessibility permission: true"),
                     hk("Run loop source added"), hk("Event tap enabled successfully"),
                     hk("start() called, current hotkey: Control + Space"), hk("Event tap already exists")}));
}

TEST_F(HotkeyManagerTest, StartFailsWhenTheSourceCannotObserve)
{
    source.observable = false;
    auto manager = makeManager();
    EXPECT_FALSE(manager->start());
    EXPECT_FALSE(manager->isRunning());
    // The permission check comes first, so a source that may not observe is never asked to start.
    EXPECT_EQ(source.startCount, 0);
    EXPECT_EQ(hotkeyLogLines(),
              (Lines{hk("start() called, current hotkey: Control + Space"), hk("Accessibility permission: false"),
                     hk("ERROR: No accessibility permission")}));

    // Once observation is possible, a later start succeeds.
    source.observable = true;
    // The same manager is used again: a failed start must leave nothing behind that blocks the
    // next one.
    EXPECT_TRUE(manager->start());
}

// A source that may observe but whose start fails (say the X server refused the selection).
class FailingStartSource final : public KeyEventSource {
public:
    bool canObserve() const override { return true; }
    // Lets the sink go unused, so this source never delivers an event.
    bool start(Sink) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
};

TEST_F(HotkeyManagerTest, StartFailsWhenTheSourceCannotStart)
{
    // Declared before the manager so that it is destroyed after it.
    FailingStartSource failing;
    HotkeyManager manager(failing);
    // The permission check passes here, so the log goes one stage further than with an
    // unobservable source before the error line.
    EXPECT_FALSE(manager.start());
    EXPECT_EQ(hotkeyLogLines(), (Lines{hk("start() called, current hotkey: Control + Space"),
                                       hk("Accessibility permission: true"), hk("ERROR: Failed to create event tap")}));
}

TEST_F(HotkeyManagerTest, StopEndsObservationAndClearsThePressWithoutReporting)
{
    auto manager = makeManager();
    ASSERT_TRUE(manager->start());
    source.flags(kCtrl);
    source.keyDown(kSpace);
    // Stops in the middle of a press, with its "down" still waiting in the queue.
    manager->stop();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(source.isRunning());
    EXPECT_FALSE(manager->isHotkeyPressed());
    EXPECT_FALSE(manager->modifiersPressed());
    source.keyUp(kSpace); // not delivered any more
    deliverQueuedReports();
    // stop() clears the press but not reports already queued, so "down" still arrives. No "up"
    // follows it, so a receiver that began something on "down" cannot count on a release after a
    // stop.
    EXPECT_EQ(reports, Lines{"down"});

    // Control still held from before the restart does not count until it is pressed again.
    ASSERT_TRUE(manager->start());
    // No flags step has come since the restart, so the manager counts no modifier as held and this
    // Space starts nothing; the list keeps its single "down".
    source.keyDown(kSpace);
    deliverQueuedReports();
    EXPECT_EQ(reports, Lines{"down"});
}

TEST_F(HotkeyManagerTest, StoredHotkeyReachesTheManagerThroughTheSettings)
{
    // Stored texts are matched to the letter, without trimming or folding case: "fn" is the Fn
    // key, but "FN" and " fn" fall back to Control + Space. With nullopt the key is not written at
    // all.
    const std::vector<std::pair<std::optional<QString>, HotkeyType>> cases = {
        {std::nullopt, HotkeyType::controlSpace},
        {QStringLiteral("opt+space"), HotkeyType::optionSpace},
        {QStringLiteral("fn"), HotkeyType::fnKey},
        {QStringLiteral("cmd+shift+space"), HotkeyType::commandShiftSpace},
        {QStringLiteral("OPT+SPACE"), HotkeyType::controlSpace},
        {QStringLiteral("FN"), HotkeyType::controlSpace},
        {QStringLiteral(" fn"), HotkeyType::controlSpace},
        {QString(), HotkeyType::controlSpace},
    };
    for (const auto& [stored, expected] : cases) {
        test::clearPreferences();
        if (stored)
            prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), *stored);
        // A fresh manager each round, so a chord left from the round before cannot pass for the
        // expected one.
        HotkeyManager manager(source);
        // The manager does not read the store itself; the caller passes it the chord that Settings
        // has read.
        manager.setHotkey(Settings().hotkey());
        EXPECT_EQ(manager.currentHotkey(), expected) << (stored ? stored->toStdString() : "<none>");
    }
}

TEST_F(HotkeyManagerTest, SetHotkeySignalsChangesAndLeavesTheStoreToTheSettings)
{
    auto manager = makeManager();
    QSignalSpy changed(manager.get(), &HotkeyManager::currentHotkeyChanged);
    manager->setHotkey(HotkeyType::commandShiftSpace);
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kHotkeyType)), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
    manager->setHotkey(HotkeyType::commandShiftSpace);
    // Setting the chord it already has is no change, so the count stays at 1.
    EXPECT_EQ(changed.count(), 1);

    HotkeyManager next(source);
    // Neither the store nor the first manager hands on its chord: a new manager begins with
    // Control + Space until it is told otherwise.
    EXPECT_EQ(next.currentHotkey(), HotkeyType::controlSpace);
    next.setHotkey(HotkeyType::commandShiftSpace);
    ASSERT_TRUE(next.start());
    EXPECT_EQ(hotkeyLogLines().front(), hk("start() called, current hotkey: Super + Shift + Space"));
}

TEST_F(HotkeyManagerTest, ReportsArriveInOrderAndNotAfterTheManagerIsGone)
{
    auto manager = makeManager();
    ASSERT_TRUE(manager->start());
    // Each round ends by letting go of Control, with no Space release sent. The next round's Space
    // must still count as a new press, which gives three pairs of reports.
    for (int i = 0; i < 3; ++i) {
        source.flags(kCtrl);
        source.keyDown(kSpace);
        source.flags({});
    }
    EXPECT_TRUE(reports.empty());
    deliverQueuedReports();
    EXPECT_EQ(reports, (Lines{"down", "up", "down", "up", "down", "up"}));

    // Reports still queued when the manager is destroyed are dropped, and the source is stopped.
    reports.clear();
    source.flags(kCtrl);
    source.keyDown(kSpace);
    manager.reset();
    EXPECT_FALSE(source.isRunning());
    deliverQueuedReports();
    EXPECT_TRUE(reports.empty());
}

TEST_F(HotkeyManagerTest, ReceiverMayDisconnectItselfWhileRunning)
{
    auto manager = makeManager();
    int calls = 0;
    // Declared before connect() because the lambda needs the handle that connect() only returns
    // afterwards. Reports are delivered later from the queue, so it is set by the time the lambda
    // runs.
    QMetaObject::Connection once;
    once = QObject::connect(manager.get(), &HotkeyManager::hotkeyDown, [&] {
        ++calls;
        QObject::disconnect(once);
    });
    ASSERT_TRUE(manager->start());
    source.flags(kCtrl);
    source.keyDown(kSpace);
    source.keyUp(kSpace);
    source.keyDown(kSpace);
    deliverQueuedReports();
    // Two presses were queued, as Control stayed held between them. The first delivery removes the
    // connection, so the second finds no receiver.
    EXPECT_EQ(calls, 1);
}

// --- names --------------------------------------------------------------------------------

TEST(HotkeyTypeTest, RawValuesRoundTripAndNamesFollowTheListOrder)
{
    // The three lists run parallel to hotkey::allCases, so a new type needs an entry in each at
    // the same index. The raw values are also the texts kept in the preferences; changing one
    // would make an already stored choice unreadable.
    const Lines raw = {"fn", "ctrl+space", "opt+space", "cmd+shift+space"};
    const Lines names = {"Fn Key", "Control + Space", "Alt + Space", "Super + Shift + Space"};
    const Lines symbols = {"fn", "Ctrl Space", "Alt Space", "Super Shift Space"};
    // An ASSERT, not an EXPECT, because the loop below indexes by the length of allCases.
    ASSERT_EQ(hotkey::allCases.size(), raw.size());
    for (std::size_t i = 0; i < hotkey::allCases.size(); ++i) {
        const HotkeyType type = hotkey::allCases[i];
        EXPECT_EQ(hotkey::rawValue(type).toStdString(), raw[i]);
        EXPECT_EQ(hotkey::displayName(type).toStdString(), names[i]);
        EXPECT_EQ(hotkey::shortSymbol(type).toStdString(), symbols[i]);
        EXPECT_EQ(hotkey::fromRawValue(hotkey::rawValue(type)), type);
    }
    // An unknown text gives no type at all rather than a default one, and case matters here too.
    EXPECT_EQ(hotkey::fromRawValue(QStringLiteral("Ctrl+Space")), std::nullopt);
    EXPECT_EQ(hotkey::fromRawValue(QString()), std::nullopt);
}

} // namespace
} // namespace dictra
