// SPDX-License-Identifier: MIT
// The two settings surfaces (the settings window and the dashboard's settings tab): loading the
// editable copy, the order of the save, a refused key, Reset to Defaults, the "Saved" timers.
#include "DashboardTestSupport.h"
#include "core/transcription/ModelLifecycle.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SegmentedPicker.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/TextLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace dictra {
namespace {

using test::storedText;

// Records the order in which the save reaches the stores: each write of the key and each change of
// the hotkey notes which of the later preferences were already written at that moment.
class OrderedSecrets final : public SecretStore {
public:
    // Keeps a reference to the list, which therefore has to outlive this object.
    explicit OrderedSecrets(QStringList& events) : m_events(events) {}
    // Reads pass through without a note. They can come from a thread other than the GUI's, and
    // m_events has no lock.
    ReadResult read(const QString& service, const QString& account) override { return inner.read(service, account); }
    // The note is made before the inner store is asked, so a write that is then refused appears in
    // the list as well.
    WriteResult write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        m_events << QStringLiteral("key") + laterWrites();
        return inner.write(service, account, secret);
    }
    // Looks at the preferences as they are at this moment. With neither written it returns an
    // empty text, so the event reads "key"; with the hotkey alone written, a hotkey event reads
    // "hotkey+hotkeyType". It is static so that the fixture can use it for the hotkey signal.
    static QString laterWrites()
    {
        QString seen;
        if (storedText(prefs::kHotkeyType))
            seen += QStringLiteral("+hotkeyType");
        if (storedText(prefs::kOutputMode))
            seen += QStringLiteral("+outputMode");
        return seen;
    }
    // Open to the cases, which make it refuse writes, hold reads back, or fill it without leaving
    // a note in the list.
    test::FakeSecretStore inner;

private:
    QStringList& m_events;
};

// One settings surface behind a common face, so that each case runs against both.
struct Surface {
    // The parameter's value; cases look at it where the two surfaces are meant to differ.
    QString name;
    // The functions capture the plain pointer of the view that the fixture's widget owns, so they
    // may be called only while that widget lives.
    std::function<void(const QString&)> setKey;
    std::function<void(HotkeyType)> setHotkey;
    std::function<void(OutputMode)> setMode;
    std::function<void()> save;
    std::function<SettingsDraft()> draft;
    std::function<QString()> keyMessage;
    std::function<QWidget*()> widget;
    std::function<SettingsModel&()> model;
};

// Fixture for both surfaces. SetUp prepares empty stores and nothing more; a case first writes
// what the surface should find and then calls open(), which builds the models, hooks up the event
// list and shows the surface. Edits go through the returned Surface, and the results are read from
// the stores, the draft and the widgets.
class SettingsSurfaceTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // The dashboard reports a save in this log and a case reads its last line, so lines from
        // earlier cases have to go.
        test::clearDebugLog();
        secrets = std::make_unique<OrderedSecrets>(events);
    }

    // Builds the surface over models and shows it (which loads the editable copy).
    Surface open()
    {
        // Built here and not in SetUp, so that the models start from the preferences a case has
        // written beforehand.
        models = std::make_unique<test::Models>(QList<TranscriptionEntry>{}, secrets.get());
        // Connected before the surface exists, so no change of hotkey can slip by. Key writes and
        // hotkey changes land in one list, which is what makes their order visible.
        QObject::connect(models->hotkeys.get(), &HotkeyManager::currentHotkeyChanged,
                         [this] { events << QStringLiteral("hotkey") + OrderedSecrets::laterWrites(); });
        Surface s;
        s.name = QLatin1String(GetParam());
        if (s.name == QLatin1String("SettingsView")) {
            auto* v = new SettingsView(*models->hotkeys, *models->editCopy, models->permissions);
            // The settings window announces a save with this signal; for the dashboard the counter
            // stays at 0 and the log line is checked instead.
            QObject::connect(v, &SettingsView::saved, [this] { ++saves; });
            v->setConfirmationDurationMs(300);
            widget.reset(v);
            s.setKey = [v](const QString& k) { v->setApiKey(k); };
            s.setHotkey = [v](HotkeyType h) { v->setSelectedHotkey(h); };
            s.setMode = [v](OutputMode m) { v->setSelectedOutputMode(m); };
            s.save = [v] { v->saveSettings(); };
            s.draft = [v] { return v->draft(); };
            s.keyMessage = [v] { return v->keyMessage(); };
            s.model = [v]() -> SettingsModel& { return v->model(); };
        } else {
            auto* v = new HistoryView(*models->history, *models->hotkeys, *models->editCopy, models->permissions,
                                      models->clipboard);
            // Chosen before the showing, so the settings rows are visible from the start.
            v->setSelectedTab(HistoryView::settingsTab);
            widget.reset(v);
            s.setKey = [v](const QString& k) { v->setApiKey(k); };
            s.setHotkey = [v](HotkeyType h) { v->setSelectedHotkey(h); };
            s.setMode = [v](OutputMode m) { v->setSelectedOutputMode(m); };
            s.save = [v] { v->saveSettings(); };
            s.draft = [v] { return v->settingsDraft(); };
            s.keyMessage = [v] { return v->keyMessage(); };
            s.model = [v]() -> SettingsModel& { return v->settingsModel(); };
        }
        widget->show();
        QCoreApplication::processEvents();
        return s;
    }

    // The members stand in order of dependence: the secrets write to the events, the models use
    // the secrets and the widget uses the models. Destruction runs the other way, so each outlives
    // its users.
    QStringList events;
    std::unique_ptr<OrderedSecrets> secrets;
    std::unique_ptr<test::Models> models;
    std::unique_ptr<QWidget> widget;
    int saves = 0;
};

TEST_P(SettingsSurfaceTest, SavesKeyThenHotkeyThenOutputMode)
{
    Surface s = open();
    // The blanks are part of the check: the key must be stored exactly as typed, not trimmed like
    // the vocabulary.
    s.setKey(QStringLiteral("  sk-typed exactly  "));
    s.setHotkey(HotkeyType::optionSpace);
    s.setMode(OutputMode::clipboardOnly);
    EXPECT_TRUE(events.isEmpty()) << "edits reach no store before the save";
    s.save();
    // "key" without an addition means that neither preference was written yet when the key was.
    // The second event shows the hotkey's preference already stored when the change was announced,
    // and the output mode still missing. The mode is found stored below, so it came last.
    EXPECT_EQ(events, QStringList({QStringLiteral("key"), QStringLiteral("hotkey+hotkeyType")}));
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("clipboard"));
    EXPECT_EQ(storedText(prefs::kHotkeyType), QStringLiteral("opt+space"));
    EXPECT_EQ(models->hotkeys->currentHotkey(), HotkeyType::optionSpace);
    EXPECT_EQ(models->keys->load(), QStringLiteral("  sk-typed exactly  "));
    EXPECT_TRUE(s.keyMessage().isEmpty());
    if (s.name == QLatin1String("HistoryView")) {
        EXPECT_TRUE(test::debugLogLines().last().endsWith(QStringLiteral("] [HistoryView] Settings saved")));
    } else {
        EXPECT_EQ(saves, 1);
    }
}

TEST_P(SettingsSurfaceTest, RefusedKeyIsReportedAndTheRestIsStillSaved)
{
    Surface s = open();
    // Set after open(), so the surface starts normally and it is the save that meets the refusal.
    secrets->inner.failWrites = true;
    s.setKey(QStringLiteral("sk-refused-by-the-keyring"));
    s.setHotkey(HotkeyType::commandShiftSpace);
    s.save();
    EXPECT_FALSE(s.keyMessage().isEmpty());
    auto* message = widget->findChild<TextLabel*>(QStringLiteral("keyMessage"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), s.keyMessage());
    // Hotkey and output mode are written after the key, so these two checks fail if a refused key
    // ends the save early.
    EXPECT_EQ(storedText(prefs::kHotkeyType), QStringLiteral("cmd+shift+space"));
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("paste"));
    EXPECT_FALSE(models->keys->load().has_value());
    // Editing the key again clears the message.
    s.setKey(QStringLiteral("sk-another"));
    EXPECT_FALSE(message->isVisible());
}

TEST_P(SettingsSurfaceTest, LoadsTheStoresEachTimeItIsShown)
{
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QStringLiteral("clipboard"));
    Surface s = open();
    // Goes straight to the store, behind the open surface. The write leaves a "key" event, which
    // is why the list is cleared before the surface is shown again.
    ASSERT_TRUE(models->keys->save(QStringLiteral("sk-stored")));
    prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("opt+space")); // by another process
    events.clear();
    widget->hide();
    widget->show();
    // The key is read in the background and has to be waited for. The hotkey and the mode are
    // checked without a wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.draft().apiKey == QStringLiteral("sk-stored"); }, 5000));
    EXPECT_EQ(s.draft().hotkey, HotkeyType::optionSpace);
    EXPECT_EQ(s.draft().outputMode, OutputMode::clipboardOnly);
    EXPECT_EQ(widget->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->echoMode(), QLineEdit::Password);

    // Unsaved edits are replaced at the next showing; an unusable mode loads as paste.
    s.setHotkey(HotkeyType::fnKey);
    EXPECT_TRUE(widget->findChild<QWidget*>(QStringLiteral("fnWarning"))->isVisible());
    // The blank at the end makes the value unusable: modes are compared exactly, without trimming.
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QStringLiteral("clipboard "));
    widget->hide();
    widget->show();
    // The Fn choice existed only in the draft, so showing the surface again brings back the stored
    // hotkey and takes the warning away with it.
    EXPECT_EQ(s.draft().hotkey, HotkeyType::optionSpace);
    EXPECT_EQ(s.draft().outputMode, OutputMode::paste);
    EXPECT_FALSE(widget->findChild<QWidget*>(QStringLiteral("fnWarning"))->isVisible());
    // Covers everything since the list was cleared: two loads passed without a key write and
    // without a hotkey change being announced.
    EXPECT_TRUE(events.isEmpty()) << "loading writes nothing";
}

TEST_P(SettingsSurfaceTest, TheKeyIsReadOffTheGuiThreadAndFillsTheFieldWhenItComes)
{
    // Written to the inner store, which leaves the event list empty. Service and account have to
    // be those the models' key store asks for, or the read would find nothing.
    secrets->inner.write(QStringLiteral("org.dictradesk.test"), QString::fromLatin1(APIKeyStore::kAccount),
                         "sk-from-a-slow-keyring");
    // Has to come before open(), because the showing starts the read.
    secrets->inner.holdReads();
    // Lets the waiting reads go even when an ASSERT leaves the case early; otherwise a reader
    // would still be blocked while the fixture is taken down. On the normal path releaseReads() is
    // called twice.
    struct Release {
        test::FakeSecretStore& store;
        ~Release() { store.releaseReads(); }
    } release{secrets->inner};
    // Returning from here is already part of the check: a read made on the GUI thread would wait
    // for a release that comes further down in this same thread.
    Surface s = open();
    auto* field = widget->findChild<QLineEdit*>(QStringLiteral("apiKeyField"));

    // While the keyring keeps the read waiting, the GUI thread goes on: a timer ticks.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // qWaitFor() runs the event loop. Five ticks at 10 ms take about 50 ms, during which the read
    // is still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 5000));
    // Makes sure that a read really was waiting, so the ticks do not pass merely because nothing
    // had been asked yet.
    EXPECT_GE(secrets->inner.waitingReads(), 1) << "the key is being read";
    EXPECT_TRUE(s.model().keyLoading());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(s.draft().apiKey.isEmpty());
    // The dashboard alone tells the user, in the empty field, that the keyring is being waited
    // for; the text has to change once the key is there.
    if (s.name == QLatin1String("HistoryView")) {
        EXPECT_TRUE(field->placeholderText().contains(QStringLiteral("keyring")));
    }

    secrets->inner.releaseReads();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("sk-from-a-slow-keyring"); }, 5000));
    EXPECT_EQ(s.draft().apiKey, QStringLiteral("sk-from-a-slow-keyring"));
    EXPECT_FALSE(field->placeholderText().contains(QStringLiteral("keyring")));
}

TEST_P(SettingsSurfaceTest, AKeyTypedWhileTheStoredOneIsReadIsKept)
{
    secrets->inner.write(QStringLiteral("org.dictradesk.test"), QString::fromLatin1(APIKeyStore::kAccount),
                         "sk-stored");
    secrets->inner.holdReads();
    // Frees the held read if the case ends at an ASSERT, before the release further down.
    struct Release {
        test::FakeSecretStore& store;
        ~Release() { store.releaseReads(); }
    } release{secrets->inner};
    Surface s = open();
    ASSERT_TRUE(s.model().keyLoading());
    // Typed while the read is still held, so the stored key arrives after the edit and must not
    // replace it.
    s.setKey(QStringLiteral("sk-typed"));
    secrets->inner.releaseReads();
    // Waits for the end of the loading and not for a text: the draft already holds the expected
    // key, so waiting for that would end before the stored one had arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model().keyLoading(); }, 5000));
    EXPECT_EQ(s.draft().apiKey, QStringLiteral("sk-typed"));
}

TEST_P(SettingsSurfaceTest, AnAnnouncedShutdownIsShownWithAOneClickSwitchOnOpenAisService)
{
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("gpt-4o-transcribe"));
    // Stored before open(), since the notice is looked up when the surface loads. The arguments
    // are the service, the model, the time the date was heard and the shutdown date itself.
    modellifecycle::record(QStringLiteral("https://api.openai.com"), QStringLiteral("gpt-4o-transcribe"),
                           QDateTime::currentDateTimeUtc(), QDate(2027, 2, 26));
    Surface s = open();
    // findChild() also returns hidden widgets, so finding the notice and seeing it are checked
    // separately.
    auto* notice = widget->findChild<TextLabel*>(QStringLiteral("modelShutdownNotice"));
    auto* button = widget->findChild<QPushButton*>(QStringLiteral("switchModelButton"));
    ASSERT_TRUE(notice && button);
    EXPECT_TRUE(notice->isVisibleTo(widget.get()));
    EXPECT_EQ(notice->text(), QStringLiteral("gpt-4o-transcribe stops working on 26 February 2027"));
    ASSERT_TRUE(button->isVisibleTo(widget.get()));
    EXPECT_EQ(button->text(), QStringLiteral("Switch to gpt-transcribe"));
    EXPECT_FALSE(button->accessibleName().isEmpty());

    // s.save() is not called: the button itself has to write the preference. The new model has no
    // date on record, so notice and button disappear together.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(storedText(prefs::kTranscriptionModel), QStringLiteral("gpt-transcribe")) << "stored at once";
    EXPECT_EQ(s.draft().model, QStringLiteral("gpt-transcribe"));
    EXPECT_FALSE(notice->isVisibleTo(widget.get()));
    EXPECT_FALSE(button->isVisibleTo(widget.get()));
}

TEST_P(SettingsSurfaceTest, ACompatibleServerShowsTheDateAlone)
{
    prefs::writeText(QString::fromLatin1(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:9"));
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    // The address recorded here ends in a slash and the one in the preferences does not; they
    // still have to count as the same server.
    modellifecycle::record(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("whisper-1"),
                           QDateTime::currentDateTimeUtc(), QDate(2027, 2, 26));
    open();
    auto* notice = widget->findChild<TextLabel*>(QStringLiteral("modelShutdownNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(widget.get()));
    EXPECT_EQ(notice->text(), QStringLiteral("whisper-1 stops working on 26 February 2027"));
    // The replacement on offer is a model of OpenAI's service, so for another server the date is
    // shown without a button.
    EXPECT_FALSE(widget->findChild<QPushButton*>(QStringLiteral("switchModelButton"))->isVisibleTo(widget.get()));

    // A date heard from another server is not this one's.
    prefs::writeText(QString::fromLatin1(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:10"));
    // Hiding and showing makes the surface load again. Just the port has changed, from 9 to 10,
    // and that is enough to make it another server.
    widget->hide();
    widget->show();
    EXPECT_FALSE(notice->isVisibleTo(widget.get()));

    // No date heard for the model: nothing shown.
    prefs::writeText(QString::fromLatin1(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:9"));
    // Recording no date replaces the one recorded above for the same server and model, so a
    // shutdown that is no longer announced goes away.
    modellifecycle::record(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("whisper-1"),
                           QDateTime::currentDateTimeUtc(), std::nullopt);
    widget->hide();
    widget->show();
    EXPECT_FALSE(notice->isVisibleTo(widget.get()));
}

TEST_P(SettingsSurfaceTest, TidyMyDictationIsOffByDefaultAndSavedWithItsModelAndAddress)
{
    Surface s = open();
    auto* toggle = widget->findChild<QCheckBox*>(QStringLiteral("cleanupSwitch"));
    auto* model = widget->findChild<QLineEdit*>(QStringLiteral("cleanupModelField"));
    auto* address = widget->findChild<QLineEdit*>(QStringLiteral("cleanupAddressField"));
    ASSERT_TRUE(toggle && model && address);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->accessibleName().isEmpty());
    EXPECT_FALSE(model->accessibleName().isEmpty());
    EXPECT_FALSE(address->accessibleName().isEmpty());
    EXPECT_EQ(model->text(), QStringLiteral("gpt-6-luna"));
    // The empty address field shows where requests go when it is left empty, which by default is
    // the service used for transcription.
    EXPECT_EQ(address->placeholderText(), QStringLiteral("https://api.openai.com")) << "the transcription's address";

    s.setKey(QStringLiteral("sk-cleanup-test")); // the settings window saves only with a key
    toggle->click();
    QTest::keyClicks(address, QStringLiteral("http://chat.example.org"));
    auto* addressError = widget->findChild<TextLabel*>(QStringLiteral("cleanupAddressError"));
    ASSERT_TRUE(addressError);
    EXPECT_TRUE(addressError->isVisibleTo(widget.get())) << "plain http off this computer";
    // The switch is stored although the address beside it is invalid; the address alone is left
    // out.
    s.save();
    EXPECT_TRUE(Settings().flag(Setting::cleanupEnabled));
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kCleanupBaseUrl)), std::nullopt) << "an invalid address";

    address->clear();
    QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:11434"));
    model->clear();
    QTest::keyClicks(model, QStringLiteral("llama3.1:8b"));
    EXPECT_FALSE(addressError->isVisibleTo(widget.get()));
    s.save();
    EXPECT_EQ(Settings().cleanupAddress(), QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_EQ(Settings().text(Setting::cleanupModel), QStringLiteral("llama3.1:8b"));
}

// Edit selection by voice: off by default, saved on both surfaces.
TEST_P(SettingsSurfaceTest, EditSelectionIsOffByDefaultAndSaved)
{
    Surface s = open();
    auto* toggle = widget->findChild<QCheckBox*>(QStringLiteral("editSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->accessibleName().isEmpty());
    // The getter depends on the switch: it gives no chord while the feature is off, so a caller
    // need not ask for the flag as well.
    EXPECT_FALSE(Settings().editHotkey()) << "no chord while it is off";
    s.setKey(QStringLiteral("sk-edit-test"));
    toggle->click();
    s.save();
    EXPECT_TRUE(Settings().flag(Setting::editEnabled));
    // Nobody chose a chord or a deadline in this case. Switching the feature on is enough for the
    // defaults, Control+Shift+Space and 8 seconds, to take effect.
    EXPECT_EQ(Settings().editHotkey(), KeyChord(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space));
    EXPECT_EQ(Settings().editDeadline(), std::chrono::milliseconds(8000));
}

// The paste-again hotkey: none by default, one of the hotkeys when chosen; the dictation's own
// chord is shown as taken and is not saved.
TEST_P(SettingsSurfaceTest, ThePasteAgainHotkeyIsNoneByDefaultAndNeverTheDictations)
{
    Surface s = open();
    auto* combo = widget->findChild<QComboBox*>(QStringLiteral("pasteLastHotkeyCombo"));
    auto* error = widget->findChild<TextLabel*>(QStringLiteral("pasteLastHotkeyError"));
    ASSERT_TRUE(combo && error);
    EXPECT_FALSE(combo->accessibleName().isEmpty());
    EXPECT_EQ(combo->currentIndex(), 0) << "no hotkey";
    EXPECT_FALSE(error->isVisibleTo(widget.get()));

    s.setKey(QStringLiteral("sk-paste-again"));
    // Acts as the user: the entry is found by the hotkey's stored form, made current and then
    // announced, since setCurrentIndex() does not emit activated() itself. A failed ASSERT in here
    // leaves the lambda and not the whole case.
    const auto choose = [&](HotkeyType type) {
        const int index = combo->findData(hotkey::rawValue(type));
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    // Control + Space is the default dictation hotkey and the preferences are empty, so this
    // choice collides without any preparation.
    choose(HotkeyType::controlSpace); // the dictation's
    EXPECT_TRUE(error->isVisibleTo(widget.get()));
    EXPECT_EQ(error->text(), QStringLiteral("Control + Space is already the hotkey of Dictation"));
    // The rest of the draft is saved while the taken hotkey is left out, so the preference stays
    // absent.
    s.save();
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kPasteLastHotkey)), std::nullopt);

    choose(HotkeyType::optionSpace);
    EXPECT_FALSE(error->isVisibleTo(widget.get()));
    s.save();
    EXPECT_EQ(storedText(prefs::kPasteLastHotkey), QStringLiteral("opt+space"));
    EXPECT_EQ(Settings().pasteLastHotkey(), HotkeyType::optionSpace);

    // The first entry means no hotkey. Choosing it has to undo the value stored just above, not
    // merely leave it alone.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    s.save();
    EXPECT_EQ(Settings().pasteLastHotkey(), std::nullopt);
}

TEST_P(SettingsSurfaceTest, ADatedChatModelShowsItsDateAndNothingIsSwitched)
{
    prefs::writeText(QString::fromLatin1(prefs::kCleanupModel), QStringLiteral("gpt-4.1-mini"));
    // The last argument files the date under the cleanup model. Dates are kept apart by use, which
    // is why the transcription model's notice stays hidden below.
    modellifecycle::record(QStringLiteral("https://api.openai.com"), QStringLiteral("gpt-4.1-mini"),
                           QDateTime::currentDateTimeUtc(), QDate(2027, 1, 14),
                           QString::fromLatin1(modellifecycle::kCleanupSlot));
    Surface s = open();
    s.setKey(QStringLiteral("sk-cleanup-test"));
    auto* notice = widget->findChild<TextLabel*>(QStringLiteral("cleanupModelShutdownNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(widget.get()));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("gpt-4.1-mini stop"))) << notice->text().toStdString();
    EXPECT_FALSE(widget->findChild<TextLabel*>(QStringLiteral("modelShutdownNotice"))->isVisibleTo(widget.get()))
        << "the transcription model has no date";
    s.save();
    // The notice is information alone: saving keeps the dated model instead of replacing it.
    EXPECT_EQ(Settings().text(Setting::cleanupModel), QStringLiteral("gpt-4.1-mini"));
}

// Each case is listed once per surface, with the parameter as the end of its name, so a failure
// tells which surface it concerns.
INSTANTIATE_TEST_SUITE_P(BothSurfaces, SettingsSurfaceTest, ::testing::Values("SettingsView", "HistoryView"),
                         [](const auto& param) { return std::string(param.param); });

// Takes the dashboard through one save and looks at what is around the settings rows: the status
// cards, the shortcut shown, the help text and the permission rows. What shows the active state
// has to wait for the save; what describes the draft follows the edit.
TEST(DashboardSettingsTab, EmptyKeyFieldKeepsTheStoredKeyAndStatusFollowsTheSave)
{
    test::clearPreferences();
    test::Models models;
    ASSERT_TRUE(models.keys->save(QStringLiteral("sk-kept")));
    HistoryView view(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard, {});
    view.setSelectedTab(HistoryView::settingsTab);
    view.show();
    auto* apiCard = view.findChild<RoundedBox*>(QStringLiteral("statusCard_0"));
    // The card turns to configured once the background read has brought the key, so this has to
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return apiCard->property("configured").toBool(); }, 5000));
    EXPECT_FALSE(view.findChild<RoundedBox*>(QStringLiteral("statusCard_2"))->property("configured").toBool());

    // An empty field means no new key. Unlike the settings window, which refuses to save without
    // one, the dashboard saves the rest and leaves the stored key in place.
    view.setApiKey({});
    view.setSelectedHotkey(HotkeyType::fnKey);
    auto* shortcut = view.findChild<QWidget*>(QStringLiteral("recordShortcut"))->findChild<TextLabel*>();
    // The draft already says Fn at this point. The label changes to "Fn Key" after the save, when
    // the hotkey is really in use.
    EXPECT_EQ(shortcut->text(), QStringLiteral("Control + Space")) << "the active hotkey, not the picker";
    view.setSelectedOutputMode(OutputMode::clipboardOnly);
    // The help text describes the draft, so it changes with the choice and before the save.
    EXPECT_EQ(view.findChild<TextLabel*>(QStringLiteral("outputHelp"))->text(),
              QStringLiteral("Text will be copied to clipboard only."));
    view.saveSettings();
    EXPECT_EQ(models.keys->load(), QStringLiteral("sk-kept"));
    EXPECT_EQ(storedText(prefs::kHotkeyType), QStringLiteral("fn"));
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("clipboard"));
    EXPECT_EQ(shortcut->text(), QStringLiteral("Fn Key"));
    EXPECT_TRUE(apiCard->property("configured").toBool());

    QStringList titles;
    for (const TextLabel* label : view.findChildren<TextLabel*>(QStringLiteral("sectionTitle")))
        titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("KEYBOARD SHORTCUTS")));
    EXPECT_TRUE(titles.contains(QStringLiteral("API CONFIGURATION")));

    // "Open Settings" reaches the desktop's settings in both states.
    auto* micRow = view.findChild<QWidget*>(QStringLiteral("microphonePermission"));
    // The button is looked for inside its row, because both rows contain a box of the same kind.
    // The fake permissions count the openings, and each click must reach its own counter once.
    QTest::mouseClick(micRow->findChild<ClickableBox*>(), Qt::LeftButton);
    auto* accRow = view.findChild<QWidget*>(QStringLiteral("keyboardAccessPermission"));
    QTest::mouseClick(accRow->findChild<ClickableBox*>(), Qt::LeftButton);
    EXPECT_EQ(models.permissions.microphoneOpens, 1);
    EXPECT_EQ(models.permissions.keyboardAccessOpens, 1);
}

// Both surfaces over the one edit copy: an edit in one is the other's, a save is seen by both, and
// a setting changed outside comes into the copy unless the copy holds an unsaved edit.
TEST(SharedEditCopy, BothSurfacesShowOneDraftAndOutsideChangesComeInUnlessEdited)
{
    test::clearPreferences();
    test::Models models;
    ASSERT_TRUE(models.keys->save(QStringLiteral("sk-shared")));
    // Both views get the same edit copy and hold nothing of the draft themselves. The models are
    // declared first and so outlive the views.
    SettingsView window(*models.hotkeys, *models.editCopy, models.permissions);
    HistoryView board(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    board.setSelectedTab(HistoryView::settingsTab);
    window.show();
    board.show();
    // The key has to be there before the edits start, because the check further down expects it to
    // survive a refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.draft().apiKey == QStringLiteral("sk-shared"); }, 5000));

    board.setSelectedOutputMode(OutputMode::clipboardOnly);
    // Checked with no event loop in between: an edit reaches the other surface within the call.
    EXPECT_EQ(window.draft().outputMode, OutputMode::clipboardOnly);
    EXPECT_TRUE(window.findChild<ClickableBox*>(QStringLiteral("outputRow_clipboard"))->isChecked())
        << "the window's row follows the dashboard's edit";
    board.saveSettings();
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("clipboard"));
    EXPECT_FALSE(models.editCopy->hasUnsavedEdits());

    // Another process changes the hotkey; the file watch (here: refresh) tells the settings.
    Settings elsewhere;
    elsewhere.setHotkey(HotkeyType::optionSpace);
    models.settings.refresh();
    EXPECT_EQ(window.draft().hotkey, HotkeyType::optionSpace);
    EXPECT_EQ(board.settingsDraft().hotkey, HotkeyType::optionSpace);
    // The refresh has to reach the hotkey manager as well as the draft, otherwise the settings
    // would show a hotkey that is not the active one.
    EXPECT_EQ(models.hotkeys->currentHotkey(), HotkeyType::optionSpace);
    EXPECT_EQ(window.draft().apiKey, QStringLiteral("sk-shared")) << "the key in the field stays";

    // An unsaved edit is not swept away by a change from outside.
    window.setSelectedOutputMode(OutputMode::paste);
    elsewhere.setValue(Setting::soundCues, true);
    models.settings.refresh();
    // The outside change concerned another setting, yet the edited mode stays and the copy still
    // counts as unsaved.
    EXPECT_EQ(board.settingsDraft().outputMode, OutputMode::paste);
    EXPECT_TRUE(models.editCopy->hasUnsavedEdits());
}

// Replaces the fake secret store with the desktop's own keyring: one set of objects saves, a
// second and independent set loads, so nothing can be passed along in memory.
TEST(SettingsAgainstRealStores, SavedValuesComeBackThroughFreshStores)
{
    test::clearPreferences();
    KeychainSecretStore keychain(std::chrono::seconds(5));
    // A service name for this test keeps its entries apart from those stored under other names.
    const QString service = QStringLiteral("org.dictradesk.test.dashboard");
    // Tries one write first, so that a missing keyring is reported as such and not as a wrong
    // value further down.
    ASSERT_TRUE(keychain.write(service, QStringLiteral("probe"), "probe").ok)
        << "needs the Secret Service of scripts/test-env.sh";

    test::Models models({}, &keychain);
    // The models come with a key store of their own, so it is exchanged for one over this service.
    // The edit copy works on the key store it was given and has to be rebuilt afterwards, and both
    // must be in place before the view takes the copy.
    models.keys = std::make_unique<APIKeyStore>(keychain, service);
    models.editCopy = std::make_unique<SettingsModel>(models.settings, *models.keys);
    HistoryView view(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard, {});
    view.show();
    // The time in the key makes it differ from run to run, so an entry left by an earlier run
    // cannot satisfy the check.
    const QString key = QStringLiteral("sk-real-store-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    view.setApiKey(key);
    view.setSelectedHotkey(HotkeyType::optionSpace);
    view.setSelectedOutputMode(OutputMode::clipboardOnly);
    view.saveSettings();
    EXPECT_TRUE(view.keyMessage().isEmpty());

    // A new settings window over fresh stores shows what was saved.
    KeychainSecretStore otherKeychain;
    APIKeyStore otherKeys(otherKeychain, service);
    test::FakeKeySource source;
    HotkeyManager otherHotkeys(source);
    test::FakePermissions permissions;
    Settings otherSettings;
    SettingsModel otherModel(otherSettings, otherKeys);
    // None of the objects handed to this view took part in the save, so what it shows has come
    // from the stores.
    SettingsView settings(otherHotkeys, otherModel, permissions, {});
    settings.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.draft().apiKey == key; }, 10000));
    EXPECT_EQ(settings.draft().hotkey, HotkeyType::optionSpace);
    EXPECT_EQ(settings.draft().outputMode, OutputMode::clipboardOnly);
}

// Fixture for behaviour found on the settings window alone. No key is stored, so each case starts
// with an empty key field and saving refused until a key is set.
class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        view = std::make_unique<SettingsView>(*models.hotkeys, *models.editCopy, models.permissions);
        // Notes the stored mode at the moment of the signal. Had saved() been emitted before the
        // writes, the note would be empty, since the preferences were just cleared.
        QObject::connect(view.get(), &SettingsView::saved, [this] {
            // saved() comes after the writes.
            savedModeAtCallback = storedText(prefs::kOutputMode).value_or(QString());
            ++saves;
        });
        view->setConfirmationDurationMs(400);
        view->show();
    }

    // Tells whether the key field has a visible outline, by the opacity of its border colour. The
    // cast is not checked at run time, so the field's direct parent has to be the RoundedBox that
    // draws it.
    bool outlined() const
    {
        const QWidget* row = view->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->parentWidget();
        return static_cast<const RoundedBox*>(row)->look().border.alpha() > 0;
    }

    // Declared before the view, which refers to it and is therefore destroyed first.
    test::Models models;
    std::unique_ptr<SettingsView> view;
    int saves = 0;
    QString savedModeAtCallback;
};

TEST_F(SettingsViewTest, EmptyKeyIsOutlinedAndCannotBeSaved)
{
    EXPECT_TRUE(outlined());
    EXPECT_FALSE(view->canSave());
    EXPECT_FALSE(view->findChild<ClickableBox*>(QStringLiteral("saveButton"))->isEnabled());
    // Called directly and not through the disabled button: the function has to refuse by itself,
    // with no signal and nothing written.
    view->saveSettings();
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(storedText(prefs::kOutputMode).has_value());

    // Three blanks are enough to allow a save. The key is tested for being empty and not for being
    // blank, in line with storing it exactly as typed.
    QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("apiKeyField")), QStringLiteral("   "));
    EXPECT_EQ(view->draft().apiKey, QStringLiteral("   "));
    EXPECT_FALSE(outlined());
    EXPECT_TRUE(view->findChild<ClickableBox*>(QStringLiteral("saveButton"))->isEnabled());
    // Return must do nothing even though the save button is enabled by now; the counter reaches 1
    // only with the click that follows.
    QTest::keyClick(view->findChild<QLineEdit*>(QStringLiteral("apiKeyField")), Qt::Key_Return);
    EXPECT_EQ(saves, 0) << "Return neither saves nor closes";
    QTest::mouseClick(view->findChild<ClickableBox*>(QStringLiteral("saveButton")), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savedModeAtCallback, QStringLiteral("paste"));
    EXPECT_TRUE(models.keys->hasKey());
    EXPECT_EQ(models.keys->load(), QStringLiteral("   "));
}

TEST_F(SettingsViewTest, ResetToDefaultsChangesOnlyTheCopy)
{
    ASSERT_TRUE(models.keys->save(QStringLiteral("sk-stored")));
    // Every stored value is made different from its default, so a reset that wrote to the stores
    // would be noticed.
    models.settings.setHotkey(HotkeyType::fnKey);
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), QStringLiteral("clipboard"));
    view->loadSettings();
    // Resetting before the key has arrived would leave open whether the key below was kept or
    // merely loaded late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->draft().apiKey == QStringLiteral("sk-stored"); }, 5000));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("fnWarning"))->isVisible());

    QTest::mouseClick(view->findChild<ClickableBox*>(QStringLiteral("resetButton")), Qt::LeftButton);
    EXPECT_EQ(view->draft().hotkey, HotkeyType::controlSpace);
    EXPECT_EQ(view->draft().outputMode, OutputMode::paste);
    // The key has no default to go back to, so it stays in the draft while the hotkey and the mode
    // change.
    EXPECT_EQ(view->draft().apiKey, QStringLiteral("sk-stored"));
    EXPECT_EQ(storedText(prefs::kHotkeyType), QStringLiteral("fn"));
    EXPECT_EQ(storedText(prefs::kOutputMode), QStringLiteral("clipboard"));
    // The active hotkey is still the stored one: a reset takes effect for the rest of the program
    // after a save.
    EXPECT_EQ(models.hotkeys->currentHotkey(), HotkeyType::fnKey);
    EXPECT_EQ(saves, 0);
}

TEST_F(SettingsViewTest, EverySaveHasItsOwnSavedTimer)
{
    // The first save shows "Saved" for 100 ms, the second, right after it, for 600 ms. Markers
    // started after each save fire after that save's timer: at 300 ms the first timer has hidden
    // the confirmation (one timer restarted by the second save would still show it), at 600 ms the
    // second timer has run out too and changed nothing.
    view->setApiKey(QStringLiteral("sk-key"));
    view->setConfirmationDurationMs(100);
    view->saveSettings();
    EXPECT_TRUE(view->showSaveConfirmation());
    // Applies to the save that follows; the timer started by the first save keeps its 100 ms.
    view->setConfirmationDurationMs(600);
    view->saveSettings();
    EXPECT_TRUE(view->showSaveConfirmation());

    // Left without a value until the marker fires. An empty optional is not equal to false, so a
    // marker that never ran fails the checks instead of passing as hidden.
    std::optional<bool> shownAfterFirst;
    std::optional<bool> shownAfterSecond;
    QTimer::singleShot(300, view.get(), [&] { shownAfterFirst = view->showSaveConfirmation(); });
    // Has the same length as the second save's timer but is started later, so the confirmation's
    // own timer runs out first.
    QTimer::singleShot(600, view.get(), [&] { shownAfterSecond = view->showSaveConfirmation(); });
    // Waiting for the later marker is enough, since the one at 300 ms has fired by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAfterSecond.has_value(); }, 5000));
    EXPECT_EQ(shownAfterFirst, false) << "the first save's timer did not hide the confirmation";
    EXPECT_EQ(shownAfterSecond, false);
    EXPECT_EQ(saves, 2);
}

TEST_F(SettingsViewTest, PermissionRowsShowGrantsAndOpenTheDesktopSettings)
{
    // Changed after the window was shown, so the rows learn of it when loadSettings() asks for the
    // permissions again.
    models.permissions.microphone = true;
    view->loadSettings();
    EXPECT_TRUE(view->hasMicrophonePermission());
    EXPECT_FALSE(view->hasKeyboardAccess());
    auto* mic = view->findChild<QWidget*>(QStringLiteral("microphoneRow"));
    auto* acc = view->findChild<QWidget*>(QStringLiteral("keyboardAccessRow"));
    // Both rows contain a button with this name, so it is looked for within the row and not in the
    // whole view. A granted permission hides it.
    EXPECT_FALSE(mic->findChild<ClickableBox*>(QStringLiteral("enableButton"))->isVisible());
    auto* enable = acc->findChild<ClickableBox*>(QStringLiteral("enableButton"));
    ASSERT_TRUE(enable->isVisible());
    QTest::mouseClick(enable, Qt::LeftButton);
    EXPECT_EQ(models.permissions.keyboardAccessOpens, 1);
}

TEST(SettingsWindow, IsFixedSizeClosableAndTitled)
{
    test::clearPreferences();
    test::Models models;
    SettingsWindow window(*models.hotkeys, *models.editCopy, models.permissions, {});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dictra Settings"));
    EXPECT_EQ(window.size(), QSize(480, 560));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The window has to be on screen before the click, so that the last check shows the button
    // hiding it and not a window that was never shown.
    window.present();
    QTest::mouseClick(window.findChild<ClickableBox*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace dictra
