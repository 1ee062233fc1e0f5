// SPDX-License-Identifier: MIT
// The settings rows both surfaces share, run against each: language, vocabulary, model and
// service address with their checks, paste chords per application, clipboard restore, and the
// start-at-login switch writing and removing the autostart entry; the microphone with its live
// meter, the recording mode, sound cues and the maximum length.
#include "DashboardTestSupport.h"
#include "audio/InputDevices.h"
#include "audio/LevelMonitor.h"
#include "audio/SoundCues.h"
#include "core/controller/DictationController.h"
#include "core/text/TextRulesFile.h"
#include "core/transcription/TranscriptionOptions.h"
#include "ui/common/Autostart.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/RecordingSettingsPanel.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TextLabel.h"
#include "ui/settings/WordsSettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using test::storedText;

// Runs each case against both settings surfaces. SetUp builds the surface named by the parameter
// and keeps a pointer to its SettingsModel; a case then works the widgets, found by object name,
// and compares three places: the row on screen, the model's draft and the stored preference. An
// edit should reach the draft at once and the store at save(), and load() should bring the stored
// values back into the rows.
class SharedSettingsTest : public ::testing::TestWithParam<const char*> {
protected:
    // The order matters: stores are put into a known state first, then the surface is built, then
    // shown. Showing loads the editable copy, so whatever the rows should start with has to be
    // stored by then.
    void SetUp() override
    {
        // Preferences outlive a case, and several cases expect defaults or expect a key to be
        // absent before the first save.
        test::clearPreferences();
        // The monitor read the preferences of the case before when the fixture was made.
        models.hotkeys = std::make_unique<HotkeyManager>(models.keySource);
        // The autostart entry is a file of its own, so it is removed as well; the start-at-login
        // case begins by expecting the switch to be off.
        ASSERT_TRUE(setAutostartEnabled(false));
        ASSERT_TRUE(models.keys->save(QStringLiteral("sk-stored")));
        if (QLatin1String(GetParam()) == QLatin1String("SettingsView")) {
            // The view is held by widget, while model points into what the view hands out and is
            // not owned here.
            auto* view = new SettingsView(*models.hotkeys, *models.editCopy, models.permissions);
            model = &view->model();
            widget.reset(view);
        } else {
            auto* view = new HistoryView(*models.history, *models.hotkeys, *models.editCopy, models.permissions,
                                         models.clipboard);
            // The tab is chosen before the surface is shown, because isVisible() is true only when
            // every ancestor is visible too; on another tab the checks for error labels would
            // fail.
            view->setSelectedTab(HistoryView::settingsTab);
            model = &view->settingsModel();
            widget.reset(view);
        }
        widget->show();
        // Lets work queued by the showing run before the case looks at the rows.
        QCoreApplication::processEvents();
    }

    // Finds a widget by its object name. A fatal ASSERT can be used only in a function returning
    // void, so a missing widget is recorded as a failure under its name and null is returned;
    // cases that must stop there add an ASSERT of their own.
    template <typename T> T* child(const char* name) const
    {
        T* found = widget->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Saves through the model and not through a button, so the same call serves both surfaces,
    // then lets queued reactions run before the stores are read.
    void save()
    {
        model->save();
        QCoreApplication::processEvents();
    }

    // Declared before widget so that it is destroyed after it: the surface holds references to the
    // hotkeys, the edit copy and the permissions in here.
    test::Models models;
    std::unique_ptr<QWidget> widget;
    // Borrowed from the surface; valid after SetUp and as long as the fixture's objects live.
    SettingsModel* model = nullptr;
};

// The vocabulary's limit counts characters as typed: 800 emoji (two UTF-16 units each) or
// accented letters fit, one more is cut off, whole; the counter and what is stored agree.
TEST_P(SharedSettingsTest, TheVocabularyLimitCountsCharactersAsTyped)
{
    // The escape is the UTF-8 form of U+1F600. In a QString it takes two units, 0xD83D and 0xDE00,
    // so size() reports 2 for one character.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, a surrogate pair
    const struct {
        const char* what;
        QString typed;
        qsizetype characters; // kept, as typed
    } cases[] = {
        {"800 emoji", emoji.repeated(transcriptionoptions::kMaxPromptLength), transcriptionoptions::kMaxPromptLength},
        {"801 emoji", emoji.repeated(transcriptionoptions::kMaxPromptLength + 1),
         transcriptionoptions::kMaxPromptLength},
        {"799 letters and an emoji", QString(799, QChar(0xE9)) + emoji, 800},
        {"blanks count as typed", QStringLiteral("  ") + QString(799, QLatin1Char('w')), 800},
    };
    // With the limit at 800, 801 emoji are 1602 units and 1600 of them are kept. 799 letters and
    // an emoji are 801 units but 800 characters, so nothing is cut; a limit counted in units would
    // split that emoji. Two blanks and 799 letters are 801 characters, so the last letter goes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        child<QPlainTextEdit>("vocabularyField")->setPlainText(c.typed);
        const QString kept = model->draft().vocabulary;
        EXPECT_EQ(transcriptionoptions::characterCount(kept), c.characters);
        // What is kept must be a beginning of what was typed: the cut is made at the end and
        // nothing before it is altered.
        EXPECT_TRUE(c.typed.startsWith(kept));
        // 0xD83D is the first half of the emoji's pair; a text ending in it was cut between the
        // halves.
        EXPECT_FALSE(kept.endsWith(QChar(0xD83D))) << "half a character was kept";
        EXPECT_EQ(child<TextLabel>("vocabularyCount")->text(),
                  QStringLiteral("%1 of 800 characters").arg(c.characters));
        save();
        // The draft keeps blanks at the ends and the store does not. In the last case the draft
        // holds 800 characters and the stored text 798.
        EXPECT_EQ(Settings().text(Setting::transcriptionPrompt), kept.trimmed());
    }
}

TEST_P(SharedSettingsTest, TranscriptionRowsEditAndSaveTheirKeys)
{
    auto* language = child<QComboBox>("languageCombo");
    EXPECT_EQ(language->currentText(), QStringLiteral("English"));
    EXPECT_EQ(language->itemText(1), QStringLiteral("Detect automatically"));
    // Two entries at the top, one separator, which QComboBox counts as an item, and the list of
    // languages less English, which is already at the top.
    EXPECT_EQ(language->count(), 2 + 1 + int(transcriptionoptions::languages().size()) - 1); // with a separator
    EXPECT_GE(language->findText(QStringLiteral("日本語")), 0);
    language->setCurrentIndex(language->findText(QStringLiteral("Deutsch")));
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the case emits it to act as one.
    emit language->activated(language->currentIndex());

    child<QPlainTextEdit>("vocabularyField")->setPlainText(QString(1000, QLatin1Char('w')));
    // These are plain letters of one unit each, so size() and the character count are the same
    // number here.
    EXPECT_EQ(model->draft().vocabulary.size(), transcriptionoptions::kMaxPromptLength);

    // A blank makes the model name invalid. The error follows the text as it changes and goes away
    // with the next valid name, without a save.
    child<QComboBox>("modelCombo")->setCurrentText(QStringLiteral("my model"));
    EXPECT_TRUE(child<TextLabel>("modelError")->isVisible());
    child<QComboBox>("modelCombo")->setCurrentText(QStringLiteral("whisper-1"));
    EXPECT_FALSE(child<TextLabel>("modelError")->isVisible());

    auto* address = child<QLineEdit>("serviceAddressField");
    QTest::keyClicks(address, QStringLiteral("http://example.com"));
    EXPECT_TRUE(child<TextLabel>("serviceAddressError")->isVisible()) << "plain http beyond loopback";
    // One invalid field does not stop the save: the address is left out while language, model and
    // vocabulary are written.
    save();
    EXPECT_FALSE(storedText(prefs::kApiBaseUrl).has_value()) << "an invalid address is not written";
    EXPECT_EQ(storedText(prefs::kTranscriptionLanguage), QStringLiteral("de"));
    EXPECT_EQ(storedText(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    EXPECT_EQ(Settings().text(Setting::transcriptionPrompt).size(), transcriptionoptions::kMaxPromptLength);
    // The output mode was not edited in this case, yet its default is written along with the rest.
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("paste")) << "the earlier keys are still saved";

    // keyClicks() inserts at the cursor, so the refused address has to be removed before the next
    // one is typed.
    address->clear();
    QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_FALSE(child<TextLabel>("serviceAddressError")->isVisible());
    save();
    EXPECT_EQ(storedText(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:8080"));

    // What was saved comes back at the next load; an unknown stored language loads as English.
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionLanguage), QStringLiteral("xx"));
    // The line above writes past the model, so the rows learn of it through this load. The other
    // two rows show that one unusable value does not disturb its neighbours.
    model->load();
    EXPECT_EQ(language->currentText(), QStringLiteral("English"));
    EXPECT_EQ(child<QComboBox>("modelCombo")->currentText(), QStringLiteral("whisper-1"));
    EXPECT_EQ(address->text(), QStringLiteral("http://127.0.0.1:8080"));
}

// Off by default; the note about the protocol shows only for a server that is not OpenAI's.
TEST_P(SharedSettingsTest, ShowWordsAsISpeakIsOffUntilChosenAndNamesTheProtocolForAnotherServer)
{
    auto* live = child<QCheckBox>("liveTranscriptionSwitch");
    EXPECT_FALSE(live->isChecked());
    EXPECT_EQ(live->accessibleName(), QStringLiteral("Show words as I speak"));
    auto* note = child<TextLabel>("liveTranscriptionNote");
    // isVisibleTo() asks whether the note would show if the surface did, so the answer depends on
    // the note and the parents between, not on the window's own state.
    EXPECT_FALSE(note->isVisibleTo(widget.get())) << "OpenAI's service";
    live->click();
    QTest::keyClicks(child<QLineEdit>("serviceAddressField"), QStringLiteral("http://127.0.0.1:8080"));
    // The address has been typed but not saved, so the note follows the draft and not the stored
    // address.
    EXPECT_TRUE(note->isVisibleTo(widget.get()));
    save();
    EXPECT_TRUE(Settings().flag(Setting::liveTranscription));
    model->load();
    EXPECT_TRUE(live->isChecked());
    // Turning the switch off again must be stored too; a save that wrote only switched-on flags
    // would leave the old value behind.
    live->click();
    save();
    EXPECT_FALSE(Settings().flag(Setting::liveTranscription));
}

TEST_P(SharedSettingsTest, PasteChordsPerApplicationAndClipboardRestore)
{
    auto* field = child<QLineEdit>("pasteAppField");
    QTest::keyClicks(field, QStringLiteral("two words"));
    // A name with a blank in it is refused: the error shows and the draft's list stays empty.
    QTest::mouseClick(child<QPushButton>("addPasteAppButton"), Qt::LeftButton);
    EXPECT_TRUE(child<TextLabel>("pasteAppError")->isVisible());
    EXPECT_TRUE(model->draft().pasteChords.applications.isEmpty());

    field->clear();
    QTest::keyClicks(field, QStringLiteral("MyTerm"));
    auto* chord = child<QComboBox>("pasteAppChordCombo");
    // No activated() is emitted here, unlike for the language: it is enough that the combo shows
    // the chord when Add is clicked.
    chord->setCurrentIndex(chord->findText(QStringLiteral("Shift+Insert")));
    QTest::mouseClick(child<QPushButton>("addPasteAppButton"), Qt::LeftButton);
    // The name is lowered when it is added, so MyTerm gives a row called pasteApp_myterm. The row
    // is there before any save, and the case stops without it because its Remove button is used
    // further down.
    ASSERT_NE(widget->findChild<QWidget*>(QStringLiteral("pasteApp_myterm")), nullptr);
    child<QCheckBox>("restoreClipboardSwitch")->click();
    save();
    const PasteChordSettings stored = Settings().pasteChords();
    ASSERT_EQ(stored.applications.size(), 1);
    EXPECT_EQ(stored.applications.front().chord, PasteChord::shiftInsert);
    // The lookup takes a list of names for the application and finds the chord under the lowered
    // name.
    EXPECT_EQ(pastechord::chordFor(stored, {QStringLiteral("myterm")}), PasteChord::shiftInsert);
    EXPECT_TRUE(Settings().flag(Setting::restoreClipboard));

    QTest::mouseClick(widget->findChild<QWidget*>(QStringLiteral("pasteApp_myterm"))
                          ->findChild<QPushButton*>(QStringLiteral("removePasteAppButton")),
                      Qt::LeftButton);
    // Lets work queued by the removal run before the draft is saved.
    QCoreApplication::processEvents();
    save();
    EXPECT_TRUE(Settings().pasteChords().applications.isEmpty());

    // Full: Add says so and adds nothing.
    PasteChordSettings full;
    // Fills the list to its limit with app0, app1 and so on through the store, which spares the
    // case one round of typing and clicking per entry.
    for (int i = 0; i < PasteChordSettings::kMaxApplications; ++i)
        full.setChord(QStringLiteral("app%1").arg(i), PasteChord::ctrlShiftV);
    Settings().setPasteChords(full);
    model->load();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("one-more"));
    QTest::mouseClick(child<QPushButton>("addPasteAppButton"), Qt::LeftButton);
    EXPECT_TRUE(child<TextLabel>("pasteAppError")->isVisible());
    EXPECT_TRUE(child<TextLabel>("pasteAppError")->text().contains(QStringLiteral("200")));
    // The refusal leaves the draft at exactly the limit: no entry is added and none is pushed out
    // to make room.
    EXPECT_EQ(model->draft().pasteChords.applications.size(), PasteChordSettings::kMaxApplications);
}

TEST_P(SharedSettingsTest, StartAtLoginCreatesAndRemovesTheAutostartEntry)
{
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                          QStringLiteral("/autostart/org.dictradesk.DictraDesk.desktop");
    ASSERT_TRUE(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << "must run inside scripts/test-env.sh";
    auto* box = child<QCheckBox>("launchAtLoginSwitch");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_FALSE(QFileInfo::exists(entry)) << "nothing is written before the save";
    // This one save has two effects, the file that the desktop reads at login and the flag in the
    // preferences. Both are checked, here and after switching off, because they must not drift
    // apart.
    save();
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(Settings().flag(Setting::launchAtLogin));
    model->load();
    EXPECT_TRUE(box->isChecked());
    box->click();
    save();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(Settings().flag(Setting::launchAtLogin));
}

TEST_P(SharedSettingsTest, RecordingRowsLoadTheirDefaultsSaveAndReload)
{
    const QList<InputDevice> devices = InputDevices::list();
    ASSERT_FALSE(devices.isEmpty()) << "must run inside scripts/test-env.sh, which has a virtual microphone";
    auto* microphone = child<QComboBox>("microphoneCombo");
    EXPECT_EQ(microphone->itemText(0), QStringLiteral("System default"));
    EXPECT_EQ(microphone->count(), 1 + devices.size());
    // The id is what gets stored, not the name shown. Taking the last device keeps the choice away
    // from the first entries of the list.
    const QByteArray device = devices.back().id;

    // atDefault is worked out while this table is being built, so it describes the rows before any
    // edit. The edits are lambdas and run later, in the loop.
    const struct {
        const char* key;
        bool atDefault;             // the draft and the row after the first load
        std::function<void()> edit; // through the row's widget
        QString stored;
    } rows[] = {
        {prefs::kInputDevice, model->draft().inputDevice.isEmpty() && microphone->currentIndex() == 0,
         [&] {
             microphone->setCurrentIndex(microphone->findData(device));
             emit microphone->activated(microphone->currentIndex());
         },
         QString::fromUtf8(device)},
        {prefs::kRecordingMode, model->draft().recordingMode == RecordingMode::hold,
         [&] {
             auto* mode = child<QComboBox>("recordingModeCombo");
             mode->setCurrentIndex(1);
             emit mode->activated(1);
         },
         QStringLiteral("toggle")},
        {prefs::kSoundCues, !model->draft().soundCues && !child<QCheckBox>("soundCuesSwitch")->isChecked(),
         [&] { child<QCheckBox>("soundCuesSwitch")->click(); }, QStringLiteral("on")},
        {prefs::kMaxRecordingMinutes,
         model->draft().maxRecordingMinutes == 10 && child<QSpinBox>("maxLengthSpin")->value() == 10,
         [&] { child<QSpinBox>("maxLengthSpin")->setValue(25); }, QStringLiteral("25")},
    };
    // The edits add up from row to row, so the check for an absent key also shows that the edits
    // made in earlier rounds wrote nothing. A single save afterwards has to write all four.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(row.atDefault);
        EXPECT_FALSE(storedText(row.key).has_value()) << "nothing is written before the save";
        row.edit();
    }
    save();
    for (const auto& row : rows)
        EXPECT_EQ(storedText(row.key), row.stored) << row.key;
    EXPECT_EQ(models.hotkeys->recordingMode(), RecordingMode::toggle) << "the hotkey monitor follows at once";

    // Reset first moves the draft away from the saved values, so what the checks below find can
    // have come only from the load and not from the edits still in the draft.
    model->resetToDefaults();
    model->load();
    EXPECT_EQ(model->draft().inputDevice, device);
    EXPECT_EQ(microphone->currentData().toByteArray(), device);
    EXPECT_EQ(child<QComboBox>("recordingModeCombo")->currentIndex(), 1);
    EXPECT_TRUE(child<QCheckBox>("soundCuesSwitch")->isChecked());
    EXPECT_EQ(child<QSpinBox>("maxLengthSpin")->value(), 25);

    // A chosen microphone that is not there stays chosen, and the default stays a save away.
    prefs::writeText(QString::fromLatin1(prefs::kInputDevice), QStringLiteral("unplugged-headset"));
    model->load();
    EXPECT_EQ(microphone->currentText(), QStringLiteral("unplugged-headset (not connected)"));
    save();
    // The words "(not connected)" belong to the label alone; saving writes the id back as it was,
    // so the choice holds when the device returns.
    EXPECT_EQ(storedText(prefs::kInputDevice), QStringLiteral("unplugged-headset"));
    microphone->setCurrentIndex(0);
    emit microphone->activated(0);
    save();
    EXPECT_FALSE(storedText(prefs::kInputDevice).has_value()) << "the system default is stored as nothing";
}

// The checks follow hide(), show() and close() directly, with no event loop between them, so the
// monitor has to start and stop within those calls. Starting it later from a timer or a queued
// call would fail here.
TEST_P(SharedSettingsTest, TheInputMeterListensOnlyWhileTheSurfaceIsShown)
{
    auto* panel = child<RecordingSettingsPanel>("recordingSettings");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->levelMonitor().isRunning()) << "a settings surface is shown";
    widget->hide();
    EXPECT_FALSE(panel->levelMonitor().isRunning());
    widget->show();
    EXPECT_TRUE(panel->levelMonitor().isRunning());
    // Closing counts as hiding. The panel is used again on the next line, so a surface must not
    // delete itself when it is closed.
    widget->close();
    EXPECT_FALSE(panel->levelMonitor().isRunning());
}

TEST_P(SharedSettingsTest, ReplacementsAndSnippetsEditImportExportAndSave)
{
    auto* replacements = child<TextRulesEditor>("replacementsEditor");
    auto* snippets = child<TextRulesEditor>("snippetsEditor");
    auto* table = child<QTableWidget>("replacementsTable");
    // All three pointers are used throughout the case, so it ends here if one is missing.
    ASSERT_TRUE(replacements && snippets && table);
    EXPECT_EQ(table->rowCount(), 0);

    // A row counts once both sides are filled in.
    QTest::mouseClick(child<QPushButton>("replacementsAdd"), Qt::LeftButton);
    // The items of the new row are written to directly below, so Add has to create both cells
    // along with the row.
    ASSERT_EQ(table->rowCount(), 1);
    auto* rowProblem = child<TextLabel>("replacementsRowProblem");
    table->item(0, 0)->setText(QStringLiteral("dictra desk"));
    EXPECT_TRUE(model->draft().replacements.isEmpty());
    // isHidden() looks at the label's own state and not at its parents, so the check holds
    // wherever the editor sits in the surface.
    EXPECT_FALSE(rowProblem->isHidden()) << "a row begun is not saved, and the editor says so";
    table->item(0, 1)->setText(QStringLiteral("DictraDesk"));
    EXPECT_EQ(model->draft().replacements, QStringLiteral("dictra desk => DictraDesk\n"));
    EXPECT_TRUE(rowProblem->isHidden());

    // A snippet's text is written with \n in its cell and means a line break.
    auto* snippetTable = child<QTableWidget>("snippetsTable");
    QTest::mouseClick(child<QPushButton>("snippetsAdd"), Qt::LeftButton);
    snippetTable->item(0, 0)->setText(QStringLiteral("my address"));
    // The doubled backslash puts two characters in the cell, a backslash and an n. The rule holds
    // a real line break, and the stored form goes back to the two characters so that one entry
    // stays on one line.
    snippetTable->item(0, 1)->setText(QStringLiteral("Jane Roe\\n12 Main St"));
    ASSERT_EQ(snippets->rules().size(), 1);
    EXPECT_EQ(snippets->rules().front().to, QStringLiteral("Jane Roe\n12 Main St"));

    // Import: the good lines are added (an entry for the same words replaced), the bad one named.
    QTemporaryDir dir;
    const QString importPath = dir.filePath(QStringLiteral("import.txt"));
    {
        // The file lives in a block of its own so that it is closed, and its text written out,
        // before the import opens the same path.
        QFile file(importPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("k8s => Kubernetes\nnot an entry\nDictra Desk => Dictra Desk App\n");
    }
    replacements->importFile(importPath);
    EXPECT_EQ(replacements->rules(),
              (QList<TextRule>{{QStringLiteral("dictra desk"), QStringLiteral("Dictra Desk App")},
                               {QStringLiteral("k8s"), QStringLiteral("Kubernetes")}}));
    EXPECT_TRUE(replacements->message().contains(QStringLiteral("Entries imported: 2.")))
        << qPrintable(replacements->message());
    EXPECT_TRUE(replacements->message().contains(QStringLiteral("Line 2"))) << qPrintable(replacements->message());
    replacements->importFile(dir.filePath(QStringLiteral("missing.txt")));
    EXPECT_TRUE(replacements->message().startsWith(QStringLiteral("Nothing imported")))
        << qPrintable(replacements->message());
    EXPECT_EQ(replacements->rules().size(), 2) << "a failed import changes nothing";

    save();
    EXPECT_EQ(storedText(prefs::kReplacements), QStringLiteral("dictra desk => Dictra Desk App\nk8s => Kubernetes\n"));
    EXPECT_EQ(storedText(prefs::kSnippets), QStringLiteral("my address => Jane Roe\\n12 Main St\n"));

    // Export writes the same lines, which import back to the same entries.
    const QString exportPath = dir.filePath(QStringLiteral("export.txt"));
    snippets->exportFile(exportPath);
    EXPECT_TRUE(snippets->message().contains(QStringLiteral("Entries exported: 1.")))
        << qPrintable(snippets->message());
    // Reading the export with the rules parser compares entries and not text, so the line break in
    // the snippet has to survive the way out and back.
    const auto exported = textrules::readFile(exportPath);
    ASSERT_TRUE(exported.hasValue());
    EXPECT_EQ(exported.value().rules, snippets->rules());

    // Reset keeps the user's own lists; a load shows what is stored.
    model->resetToDefaults();
    EXPECT_EQ(replacements->rules().size(), 2);
    prefs::writeText(QString::fromLatin1(prefs::kReplacements), QStringLiteral("a => b\n"));
    model->load();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("b"));

    // Remove works on the selected row, so one is selected first.
    table->selectRow(0);
    QTest::mouseClick(child<QPushButton>("replacementsRemove"), Qt::LeftButton);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(model->draft().replacements.isEmpty());
}

// The names pick the surface in SetUp, where anything but "SettingsView" gives the dashboard, and
// they also end the test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothSurfaces, SharedSettingsTest, ::testing::Values("SettingsView", "HistoryView"),
                         [](const auto& param) { return std::string(param.param); });

// Checks the step from stored text to request options without any widget. fromSettings() takes
// language, vocabulary and model in that order, and unusable text falls back to a default instead
// of failing.
TEST(TranscriptionOptionsTest, StoredSettingsBecomeRequestOptions)
{
    using transcriptionoptions::fromSettings;
    // "auto" gives no language at all, which differs from the unknown "xx" and the empty text,
    // both of which become "en". Blanks around a code are dropped, so " fr " is French.
    const struct {
        const char* language;
        std::optional<QString> expected;
    } languages[] = {{"en", QStringLiteral("en")},  {"auto", std::nullopt},       {"de", QStringLiteral("de")},
                     {"ja", QStringLiteral("ja")},  {"xx", QStringLiteral("en")}, {"", QStringLiteral("en")},
                     {" fr ", QStringLiteral("fr")}};
    for (const auto& c : languages) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(fromSettings(QString::fromLatin1(c.language), {}, {}).language, c.expected);
    }
    EXPECT_EQ(fromSettings({}, {}, {}).model, QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(fromSettings({}, {}, QStringLiteral("org/model:v2")).model, QStringLiteral("org/model:v2"));
    // A blank inside a model name makes it unusable and the default is taken; slashes and colons,
    // as in the line above, are allowed.
    EXPECT_EQ(fromSettings({}, {}, QStringLiteral("bad name")).model, QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(fromSettings({}, QStringLiteral("  Siobhán, DictraDesk  "), {}).prompt,
              QStringLiteral("Siobhán, DictraDesk"));
    // The limit is applied here as well as in the field, so text stored by other means, 5000
    // letters here, is cut too.
    EXPECT_EQ(fromSettings({}, QString(5000, QLatin1Char('x')), {}).prompt.size(),
              transcriptionoptions::kMaxPromptLength);
    EXPECT_EQ(transcriptionoptions::nativeName(QStringLiteral("de")), QStringLiteral("Deutsch"));
    EXPECT_EQ(transcriptionoptions::nativeName(QStringLiteral("fr")), QString::fromUtf8("Français"));
}

} // namespace
} // namespace dictra
