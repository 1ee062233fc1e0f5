// SPDX-License-Identifier: MIT
// "Custom…" in both settings surfaces: it records the chord pressed next (a modifier alone is no
// chord), shows it, says what this desktop cannot bind, and the save stores it as "custom" with
// the chord's portable text; the paste-again picker keeps a stored chord of the user's own.
#include "DashboardTestSupport.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/ChordRecorder.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SegmentedPicker.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using test::storedText;

// Tests recording a hotkey chord in SettingsView and in HistoryView with one set of test bodies.
// SetUp() builds the chosen surface with a check that refuses function keys, and stores two
// callbacks, save and draft, so the tests need not know which surface they drive. chooseCustom()
// starts the recorder, key presses are sent straight to it, and the outcome is followed from the
// unsaved draft to the stored preferences and the hotkey manager. Loading works the other way
// round: preferences are written first and the surface is shown again to read them.
class CustomHotkeyTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        models = std::make_unique<test::Models>(QList<TranscriptionEntry>{});
        // This desktop binds no F-key (as a key source that says why).
        models->permissions.setHotkeyCheck([](const KeyChord& chord) {
            return chord.key() >= Qt::Key_F1 && chord.key() <= Qt::Key_F35 ? QStringLiteral("no function keys here")
                                                                           : QString();
        });
        // Both branches keep the typed pointer in the callbacks, while widget owns the view; the
        // callbacks are therefore good only as long as widget is.
        if (QLatin1String(GetParam()) == QLatin1String("SettingsView")) {
            auto* view = new SettingsView(*models->hotkeys, *models->editCopy, models->permissions);
            save = [view] {
                view->setApiKey(QStringLiteral("sk-custom-hotkey"));
                view->saveSettings();
            };
            // Reads the draft at the moment of the call, so a test can look at a choice before
            // anything is saved.
            draft = [view] { return view->draft(); };
            widget.reset(view);
        } else {
            auto* view = new HistoryView(*models->history, *models->hotkeys, *models->editCopy, models->permissions,
                                         models->clipboard);
            view->setSelectedTab(HistoryView::settingsTab);
            save = [view] {
                view->setApiKey(QStringLiteral("sk-custom-hotkey"));
                view->saveSettings();
            };
            draft = [view] { return view->settingsDraft(); };
            widget.reset(view);
        }
        widget->show();
        QCoreApplication::processEvents();
    }

    // Chooses "Custom…" as the user does on this surface: its row, or its segment.
    ChordRecorder* chooseCustom()
    {
        // Whichever control exists tells the surface apart. The custom segment follows the preset
        // ones, so its index equals their number: with n presets at 0 to n - 1, custom is n.
        if (auto* row = widget->findChild<ClickableBox*>(QStringLiteral("hotkeyRow_custom")))
            emit row->clicked();
        else if (auto* picker = widget->findChild<SegmentedPicker*>(QStringLiteral("hotkeyPicker")))
            emit picker->activated(int(hotkey::allCases.size()));
        auto* recorder = widget->findChild<ChordRecorder*>(QStringLiteral("chordRecorder"));
        // A GoogleTest ASSERT returns without a value and so cannot be used in a function that
        // returns a pointer. The failure is recorded here and the first test asserts again before
        // using the result.
        EXPECT_NE(recorder, nullptr);
        return recorder;
    }

    TextLabel* refusal() const { return widget->findChild<TextLabel*>(QStringLiteral("hotkeyRefusal")); }

    // Declared before the widget so that it outlives it: members are destroyed in reverse order,
    // and the view was given references into the models.
    std::unique_ptr<test::Models> models;
    std::unique_ptr<QWidget> widget;
    std::function<void()> save;
    std::function<SettingsDraft()> draft;
};

TEST_P(CustomHotkeyTest, CustomRecordsThePressedChordAndTheSaveStoresIt)
{
    ChordRecorder* recorder = chooseCustom();
    ASSERT_NE(recorder, nullptr);
    // Choosing the custom entry starts the recording at once, with no further click.
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_FALSE(recorder->accessibleName().isEmpty());

    // Modifiers alone are shown as held and recorded as nothing.
    QTest::keyPress(recorder, Qt::Key_Control, Qt::ControlModifier);
    // Each synthetic event must carry all the modifiers held at that time, so Control is named
    // again when Alt goes down.
    QTest::keyPress(recorder, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(recorder->isRecording());
    // The text ends with an open " + ", as the chord still waits for its key.
    EXPECT_TRUE(recorder->text().startsWith(QStringLiteral("Control + Alt + "))) << recorder->text().toStdString();
    // Holding modifiers must not touch the draft, which is still at the default hotkey.
    EXPECT_EQ(draft().hotkey, HotkeyType::controlSpace);

    // The first key that is not a modifier ends the recording, on the press: no release is sent in
    // this test.
    QTest::keyPress(recorder, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    const KeyChord ctrlAltD(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D);
    EXPECT_EQ(draft().hotkey, ctrlAltD);
    EXPECT_FALSE(refusal()->isVisible()) << "this desktop binds Control + Alt + D";
    save();
    // The choice takes two preferences: the type says only "custom" and the chord itself is stored
    // under a key of its own.
    EXPECT_EQ(storedText(prefs::kHotkeyType), QStringLiteral("custom"));
    // The stored form is "Ctrl+Alt+D", while the screen says "Control + Alt + D"; the two must not
    // be mixed up when either changes.
    EXPECT_EQ(prefs::readText(QStringLiteral("customHotkey")), QStringLiteral("Ctrl+Alt+D"));
    // The save also hands the chord to the hotkey manager, so it takes effect without a restart.
    EXPECT_EQ(models->hotkeys->currentHotkey(), ctrlAltD);

    // F9 alone: what this desktop cannot bind is said before the save, with the reason.
    recorder = chooseCustom();
    QTest::keyPress(recorder, Qt::Key_F9, Qt::NoModifier);
    // The draft takes F9 although it cannot be bound: the refusal informs the user and does not
    // undo the choice.
    EXPECT_EQ(draft().hotkey, KeyChord(Qt::NoModifier, Qt::Key_F9));
    ASSERT_TRUE(refusal()->isVisible());
    // F9 lies between F1 and F35, so the check set up above returns its reason, and the label puts
    // that after the chord's name.
    EXPECT_EQ(refusal()->text(), QStringLiteral("This desktop cannot bind F9: no function keys here"));

    // Escape cancels and keeps the chord there was.
    recorder = chooseCustom();
    // Escape arrives as a key press like any other, but ends the recording instead of becoming the
    // chord.
    QTest::keyPress(recorder, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(draft().hotkey, KeyChord(Qt::NoModifier, Qt::Key_F9));
}

TEST_P(CustomHotkeyTest, AStoredCustomChordLoadsAsTheCustomChoice)
{
    prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("custom"));
    // Qt's name for this modifier is Meta; the surface shows it as Super, as the segment's title
    // below confirms.
    prefs::writeText(QStringLiteral("customHotkey"), QStringLiteral("Meta+H"));
    prefs::writeText(QString::fromLatin1(prefs::kPasteLastHotkey), QStringLiteral("Ctrl+Alt+V"));
    // The surface was already shown in SetUp(), before these preferences were written. Hiding and
    // showing it again makes it read them.
    widget->hide();
    widget->show();
    EXPECT_EQ(draft().hotkey, KeyChord(Qt::MetaModifier, Qt::Key_H));
    EXPECT_EQ(draft().pasteLastHotkey, KeyChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V));
    if (auto* picker = widget->findChild<SegmentedPicker*>(QStringLiteral("hotkeyPicker"))) {
        // Again the place after the last preset, the same index that chooseCustom() uses.
        EXPECT_EQ(picker->currentIndex(), int(hotkey::allCases.size()));
        bool named = false;
        for (const TextLabel* title : picker->findChildren<TextLabel*>())
            named = named || title->text() == QStringLiteral("Super + H");
        EXPECT_TRUE(named) << "the custom segment names the chord";
    } else {
        bool shown = false;
        for (const KeyChip* chip : widget->findChildren<KeyChip*>())
            shown = shown || chip->isVisibleTo(widget.get());
        EXPECT_TRUE(shown);
    }
    // Only a surface that has this combo is checked; the other passes over it.
    if (auto* combo = widget->findChild<QComboBox*>(QStringLiteral("pasteLastHotkeyCombo"))) {
        EXPECT_EQ(combo->currentText(), QStringLiteral("Control + Alt + V"));
    }
    // Saved unchanged, it stays as it was.
    save();
    // A save without any edit must write back the same text, or opening and saving the settings
    // would change the user's hotkey.
    EXPECT_EQ(prefs::readText(QStringLiteral("customHotkey")), QStringLiteral("Meta+H"));
    EXPECT_EQ(storedText(prefs::kPasteLastHotkey), QStringLiteral("Ctrl+Alt+V"));
}

// The paste-again action takes any chord too; the dictation's own is refused as before.
TEST_P(CustomHotkeyTest, PasteAgainRecordsAChordOfItsOwn)
{
    auto* combo = widget->findChild<QComboBox*>(QStringLiteral("pasteLastHotkeyCombo"));
    if (!combo)
        GTEST_SKIP() << "this surface has no paste-again picker";
    auto* recorder = widget->findChild<ChordRecorder*>(QStringLiteral("pasteLastRecorder"));
    ASSERT_NE(recorder, nullptr);
    // The entry is found by its data, so the test does not depend on its position or wording.
    const int custom = combo->findData(QStringLiteral("custom"));
    ASSERT_GE(custom, 0);
    // The signal alone stands for the user's choice; the combo's current index is not changed
    // first.
    emit combo->activated(custom);
    ASSERT_TRUE(recorder->isRecording());
    QTest::keyPress(recorder, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(draft().pasteLastHotkey, KeyChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V));
    // The combo shows the recorded chord by name, not the word for a custom entry.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Control + Alt + V"));
    save();
    // Here the chord itself is stored in the one preference, unlike the dictation hotkey with its
    // "custom" and separate chord.
    EXPECT_EQ(storedText(prefs::kPasteLastHotkey), QStringLiteral("Ctrl+Alt+V"));

    emit combo->activated(custom);
    // Control + Space is the dictation hotkey by default, and the cleared preferences leave it so;
    // choosing it here is a clash.
    QTest::keyPress(recorder, Qt::Key_Space, Qt::ControlModifier);
    auto* error = widget->findChild<TextLabel*>(QStringLiteral("pasteLastHotkeyError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Control + Space is already the hotkey of Dictation"));
}

// SetUp() compares the parameter with "SettingsView" only; any other text added to this list would
// build a HistoryView.
INSTANTIATE_TEST_SUITE_P(BothSurfaces, CustomHotkeyTest, ::testing::Values("SettingsView", "HistoryView"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
} // namespace dictra
