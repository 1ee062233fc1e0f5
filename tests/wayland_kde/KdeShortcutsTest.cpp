// SPDX-License-Identifier: MIT
// The hotkey actions through KDE's kglobalaccel on the headless KWin 5.27 of
// scripts/test-env-kwin.sh: chords of the user's own, every action's chord as an action of its
// own pressed by name, and a key that belongs to another program reported as taken.
#include "KdeSession.h"
#include "core/hotkey/HotkeyManager.h"
#include "platform/PlatformFactory.h"
#include "platform/injection/kde/FakeInputInjector.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <vector>

namespace dictra {
namespace {

using namespace kdetest;

// Chords of the user's own through kglobalaccel: its integer key code is what is bound, and the
// keys typed through KWin's fake input press and release the hotkey. A second chord replaces the
// first at once.
TEST_F(KdeSessionTest, ACustomChordIsBoundThroughKGlobalAccelAndIsPressAndRelease)
{
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    wayland::WaylandConnection keyboardConnection;
    FakeInputInjector keyboard(keyboardConnection);
    ASSERT_TRUE(keyboard.canPost());

    const struct {
        const char* chord;
        std::vector<int> keys; // evdev codes, pressed in order and released in reverse
    } cases[] = {{"Ctrl+Alt+D", {KEY_LEFTCTRL, KEY_LEFTALT, KEY_D}}, {"F9", {KEY_F9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        const KeyChord chord = KeyChord::fromPortableText(QString::fromLatin1(c.chord)).value();
        EXPECT_EQ(services.permissions->hotkeyRefusal(chord), QString());
        ASSERT_TRUE(manager.setHotkey(chord));
        shortcuts->setHotkey(chord);
        if (!manager.isRunning()) {
            ASSERT_TRUE(manager.start());
        }
        ASSERT_TRUE(waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000));
        ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
        EXPECT_EQ(holderOf(chord.combined()).value(1), QStringLiteral("push-to-talk"));

        downs = ups = 0;
        for (const int key : c.keys)
            ASSERT_TRUE(keyboard.postKey(key, true));
        ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press";
        EXPECT_EQ(ups, 0);
        for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key)
            ASSERT_TRUE(keyboard.postKey(*key, false));
        ASSERT_TRUE(waitUntil([&] { return ups == 1; })) << "no release";
        EXPECT_EQ(downs, 1);
    }
    manager.stop();
}

// Another action's chord is a kglobalaccel action of its own, pressed by name. One whose key
// another program holds is left out and the dictation stays bound; a key an action gave up is
// free for the dictation at once.
TEST_F(KdeSessionTest, AnotherActionsChordIsBoundThroughKGlobalAccelAndReportedByName)
{
    takeKeyForAnotherAction(static_cast<int>(Qt::ALT) | Qt::Key_Space);
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    QStringList pressed;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::actionPressed, [&](const QString& action) { pressed << action; });
    wayland::WaylandConnection keyboardConnection;
    FakeInputInjector keyboard(keyboardConnection);
    ASSERT_TRUE(keyboard.canPost());
    const auto tap = [&keyboard](const std::vector<int>& keys) {
        for (const int key : keys)
            ASSERT_TRUE(keyboard.postKey(key, true));
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            ASSERT_TRUE(keyboard.postKey(*key, false));
    };
    const auto settled = [&] {
        return waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000);
    };
    const QString pasteLast = QString::fromLatin1(HotkeyActions::kPasteLast);
    const KeyChord f8(Qt::NoModifier, Qt::Key_F8);
    const KeyChord dictation = KeyChord::fromPortableText(QStringLiteral("Ctrl+Alt+D")).value();
    ASSERT_TRUE(manager.setHotkey(dictation));
    shortcuts->setHotkey(dictation);
    ASSERT_TRUE(manager.addAction({pasteLast, QStringLiteral("Paste again"), f8, RecordingMode::toggle}));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    ASSERT_TRUE(waitUntil([&] { return holderOf(f8.combined()).value(1) == QStringLiteral("paste-last"); }));
    EXPECT_EQ(holderOf(dictation.combined()).value(1), QStringLiteral("push-to-talk"));
    tap({KEY_F8});
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); })) << "no press";
    EXPECT_EQ(pressed, QStringList{pasteLast});
    EXPECT_EQ(downs, 0);

    // Alt + Space belongs to another program: the action goes without, the dictation keeps its key.
    ASSERT_TRUE(manager.setChord(pasteLast, KeyChord(Qt::AltModifier, Qt::Key_Space)));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    EXPECT_NE(holderOf(static_cast<int>(Qt::ALT) | Qt::Key_Space).value(1), QStringLiteral("paste-last"));
    tap({KEY_LEFTCTRL, KEY_LEFTALT, KEY_D});
    ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press of the dictation";

    // Back on F8, then the action is gone and the dictation takes F8.
    ASSERT_TRUE(manager.setChord(pasteLast, f8));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return holderOf(f8.combined()).value(1) == QStringLiteral("paste-last"); }));
    ASSERT_TRUE(manager.removeAction(pasteLast));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(manager.setHotkey(f8));
    shortcuts->setHotkey(f8);
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    EXPECT_EQ(holderOf(f8.combined()).value(1), QStringLiteral("push-to-talk"));
    downs = 0;
    pressed.clear();
    tap({KEY_F8});
    ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press of the dictation";
    EXPECT_FALSE(pressed.contains(pasteLast));
    manager.stop();
}

TEST_F(KdeSessionTest, AKeyHeldByAnotherActionIsReportedAsTaken)
{
    takeKeyForAnotherAction(static_cast<int>(Qt::ALT) | Qt::Key_Space);
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    ASSERT_EQ(services.shortcuts, shortcuts);
    shortcuts->setHotkey(HotkeyType::optionSpace);
    HotkeyManager manager(*services.keyEvents);
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000));
    EXPECT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::taken);
    // Settings shows it beside the hotkey picker: the user picks another.
    EXPECT_TRUE(services.permissions->missingFeatures()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Alt + Space is already taken")))
        << services.permissions->missingFeatures().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(services.permissions->hotkeyNeedsBinding());
}

} // namespace
} // namespace dictra
