// SPDX-License-Identifier: MIT
// Renders the pictures of docs/screenshots into the folder given as the only argument: the pill,
// the tray popover, the API-key window, the dashboard's tabs and the settings window, each in the
// states the documentation shows, the recording settings and the unsent dictations among them.
// Runs offscreen inside scripts/test-env.sh (scripts/screenshots.sh), so the fake stores and the
// private preferences of that session are all it touches. Exits non-zero when a picture could not
// be written.
#include "core/AppState.h"
#include "core/DebugLog.h"
#include "core/controller/UnsentDictations.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "i18n/Translations.h"
#include "ui/apikey/AddAPIKeyView.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/common/Palette.h"
#include "ui/common/Spring.h"
#include "ui/common/UnsentListView.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/dashboard/HomeTab.h"
#include "ui/pill/PillView.h"
#include "ui/pill/RecordingBars.h"
#include "ui/popover/PopoverView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui_dashboard/DashboardTestSupport.h"
#include "ui_dashboard/SampleHistory.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cstdio>

namespace dictra {
namespace {

// Takes the pictures and counts what went wrong. Each scene function below builds its own stores
// and widgets, brings them into a state and hands them to the one Shooter that main() owns. A
// failure is printed and counted but stops nothing, so one run yields every picture it can and
// main() turns the count into the exit code at the end. Scenes run one after another and share
// process-wide state, namely the preferences, the animation switch and the palette: each clears
// the preferences first and puts back what else it changed.
class Shooter {
public:
    explicit Shooter(QString folder) : m_folder(std::move(folder)) {}

    // Lets pending layout and paint requests settle, as the event loop would before the next frame.
    static void settle()
    {
        // Handling one event can queue another, such as a repaint after a new layout, hence more
        // than one pass.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void shoot(QWidget& widget, const QString& name)
    {
        settle();
        // The grab has the density of the widget's screen, so with the scale factor set in main()
        // the picture has twice the widget's width and height.
        save(widget.grab(), name);
    }
    void save(const QPixmap& picture, const QString& name)
    {
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        if (picture.save(path)) {
            std::printf("wrote %s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "make_screenshots: cannot write %s\n", qPrintable(path));
            ++m_failures;
        }
    }
    // The widget drawn at scale device pixels per pixel (2 = 200 %), whatever the screen's own
    // factor: every icon and line is rendered at that density, as on a HiDPI screen.
    void shootAt(QWidget& widget, const QString& name, qreal scale)
    {
        settle();
        // A widget of 300 x 200 at scale 2 gets a pixmap of 600 x 400. The ratio set next lets the
        // painter go on in widget coordinates, so the content fills the pixmap instead of its top
        // left quarter.
        QPixmap picture(widget.size() * scale);
        picture.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, which would show wherever the widget paints nothing.
        picture.fill(Qt::transparent);
        widget.render(&picture);
        save(picture, name);
    }
    // For a scene that could not reach the state it wanted to show; it counts like a picture that
    // could not be written.
    void fail(const char* what)
    {
        std::fprintf(stderr, "make_screenshots: %s\n", what);
        ++m_failures;
    }
    int failures() const { return m_failures; }

private:
    QString m_folder;
    int m_failures = 0;
};

void pill(Shooter& shots)
{
    test::clearPreferences();
    test::FakeKeySource keys;
    HotkeyManager hotkeys(keys);
    AppStateManager state;
    PillView view(state, hotkeys);
    view.show();
    shots.shoot(view, QStringLiteral("pill-idle-collapsed"));
    // Set by hand, as no pointer moves over the pill in an offscreen run.
    view.setHovering(true);
    shots.shoot(view, QStringLiteral("pill-idle-hovered"));
    view.setHovering(false);

    // Animations are off for the other pictures, so that they show the final state at once. The
    // recording bars are the exception: they have to be caught in motion, so the switch is on
    // before the recording starts and off again after the shot.
    SpringAnimation::setAnimationsEnabled(true);
    state.startRecording();
    auto* bars = view.findChild<RecordingBars*>(QStringLiteral("pill.bars"));
    const auto allMoving = [bars] {
        for (int i = 0; i < RecordingBars::kCount; ++i) {
            // One bar still at its resting height is enough to go on waiting, so the picture never
            // shows a row that is only partly moving.
            if (bars->barHeight(i) <= RecordingBars::kRestHeight)
                return false;
        }
        return true;
    };
    // The null test must come first, since allMoving uses the pointer unchecked. On failure the
    // shot is still taken and the run is marked as failed.
    if (!bars || !QTest::qWaitFor(allMoving, 3000))
        shots.fail("the recording bars did not start");
    shots.shoot(view, QStringLiteral("pill-recording"));
    SpringAnimation::setAnimationsEnabled(false);

    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    shots.shoot(view, QStringLiteral("pill-transcribing"));
    state.setCurrentRecordingPath(QStringLiteral("/tmp/a.wav"));
    // Both errors are set directly on the state, with no request sent: a network error for the
    // picture with a retry, a missing key for the one without.
    state.setState(AppState::error(
        RecordingError::networkError(QStringLiteral("The Internet connection appears to be offline."))));
    shots.shoot(view, QStringLiteral("pill-error-retryable"));
    state.setState(AppState::error(RecordingError::noAPIKey()));
    shots.shoot(view, QStringLiteral("pill-error-not-retryable"));
}

void popover(Shooter& shots)
{
    test::clearPreferences();
    test::FakeKeySource keys;
    test::FakeClock clock;
    test::FakeClipboard clipboard;
    AppStateManager state;
    HotkeyManager hotkeys(keys);
    HistoryStore history(clock);
    PopoverView view(state, hotkeys, history, clipboard);
    view.show();
    shots.shoot(view, QStringLiteral("popover-empty"));
    // Added while the popover is already open, so the second picture also depends on the view
    // following its store.
    history.addEntry(QStringLiteral("Morning standup notes: ship the pill polish today."));
    history.addEntry(QStringLiteral("Thanks for the quick review! I pushed the fixes for the tray popover and the API "
                                    "key window, and the screenshots are in the docs folder now. Let me know if the "
                                    "spacing looks right on your HiDPI screen."));
    // The click comes before the shot, which therefore shows the popover just after a copy. The
    // text goes to the fake clipboard.
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("popover.copy")), Qt::LeftButton);
    shots.shoot(view, QStringLiteral("popover-entries"));
}

void apiKey(Shooter& shots)
{
    test::clearPreferences();
    test::FakeSecretStore secrets;
    APIKeyStore store(secrets, QStringLiteral("org.dictradesk.test"));
    AddAPIKeyWindow window(store, test::storedLinks());
    window.show();
    // The view belongs to the window, and the pictures are of the view alone.
    AddAPIKeyView& view = *window.view();
    shots.shoot(view, QStringLiteral("apikey-empty"));
    // Too short to be taken as a key, so pressing save brings up the error instead of storing it.
    view.findChild<QLineEdit*>(QStringLiteral("apikey.field"))->setText(QStringLiteral("sk-short"));
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("apikey.save")), Qt::LeftButton);
    shots.shoot(view, QStringLiteral("apikey-error"));
}

// Declared ahead because dashboardTabs uses it before its definition.
void waitForKey(Shooter& shots, const SettingsModel& model);

// Makes one picture for each of three tabs, and with a seed also one of a hovered row. An empty
// seed stands for a new user: no entries and no stored key.
void dashboardTabs(Shooter& shots, const QList<TranscriptionEntry>& seed, const QString& suffix)
{
    test::clearPreferences();
    test::Models models(seed);
    models.permissions.microphone = true;
    // The seed is tested first, so for a new user save() is not even called. The key has to be in
    // the store before the window is made, as the settings read it from there.
    if (!seed.isEmpty() && !models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")))
        shots.fail("the fake key store refused the key");
    HistoryWindow window(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    window.present();
    waitForKey(shots, window.view()->settingsModel());
    for (const QString& tab : {HistoryView::homeTab, HistoryView::historyTab, HistoryView::settingsTab}) {
        window.view()->setSelectedTab(tab);
        shots.shoot(window, QStringLiteral("dashboard-%1-%2").arg(tab, suffix));
    }
    // Without entries there is no row to hover.
    if (seed.isEmpty())
        return;
    // The pointer over a row's text: it turns selectable, its card is outlined.
    window.view()->setSelectedTab(HistoryView::historyTab);
    // The row's rectangle is asked for below and is right only once the list has been laid out
    // after the change of tab.
    Shooter::settle();
    HistoryListView* list = window.findChild<HistoryListView*>();
    // Rows count from 0, so this is the fifth one.
    const QModelIndex index = list->model()->index(4, 0);
    const QRect text = list->rowDelegate()->textRect(list->visualRect(index), index);
    // Sent to the viewport and not to the list, because visualRect is in viewport coordinates and
    // item views take their mouse events there.
    QTest::mouseMove(list->viewport(), text.center());
    shots.shoot(window, QStringLiteral("dashboard-history-hover"));
}

// The settings read the stored key on a worker thread: the shot shows it once it is in.
void waitForKey(Shooter& shots, const SettingsModel& model)
{
    // Waiting this way keeps the event loop running, so the worker's result can be delivered.
    // After 5 seconds the failure is noted and the scene goes on.
    if (!QTest::qWaitFor([&model] { return !model.keyLoading(); }, 5000))
        shots.fail("the settings never got the stored key");
}

void settingsWindow(Shooter& shots)
{
    test::clearPreferences();
    test::Models models;
    SettingsWindow empty(*models.hotkeys, *models.editCopy, models.permissions);
    empty.present();
    waitForKey(shots, empty.view()->model());
    shots.shoot(empty, QStringLiteral("settings-window-empty"));

    // Saved only after the empty window has been shot. A second window is then made, which reads
    // the key as it opens.
    if (!models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")))
        shots.fail("the fake key store refused the key");
    models.permissions.microphone = true;
    SettingsWindow filled(*models.hotkeys, *models.editCopy, models.permissions);
    filled.present();
    waitForKey(shots, filled.view()->model());
    filled.view()->setSelectedHotkey(HotkeyType::fnKey);
    filled.view()->saveSettings();
    // Asked before the shot, so a save that was turned down counts as a failure and does not pass
    // as a picture without its confirmation.
    if (!filled.view()->showSaveConfirmation())
        shots.fail("the settings window shows no confirmation after saving");
    shots.shoot(filled, QStringLiteral("settings-window-saved"));
}

// The transcription, paste and words sections of both settings surfaces, with some choices made.
void settingsSections(Shooter& shots)
{
    test::clearPreferences();
    test::Models models;
    if (!models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")))
        shots.fail("the fake key store refused the key");
    // Run once per surface, since the settings window and the dashboard each have a model of their
    // own to edit.
    const auto choose = [](SettingsModel& model) {
        model.edit([](SettingsDraft& d) {
            d.language = QStringLiteral("de");
            d.vocabulary = QStringLiteral("DictraDesk, Kubernetes, Siobhán");
            d.serviceAddress = QStringLiteral("http://example.com");
            d.pasteChords.setChord(QStringLiteral("myterm"), PasteChord::shiftInsert);
            d.restoreClipboard = true;
            // One rule per line, with the spoken form left of the arrow and the written form right
            // of it.
            d.replacements = QStringLiteral("dictra desk => DictraDesk\nk8s => Kubernetes\n");
            // The doubled backslash leaves the two characters \n in the text, so the address stays
            // within one snippet line; the last, single one is a real line end.
            d.snippets = QStringLiteral("insert my address => Jane Roe\\n12 Main Street\\nSpringfield\n");
        });
    };
    const auto shootSection = [&](QWidget& window, const char* panel, const QString& name) {
        QWidget* section = window.findChild<QWidget*>(QLatin1String(panel));
        // Returning the result of fail() is allowed because both it and the lambda are void. Only
        // this one picture is dropped.
        if (section == nullptr || section->parentWidget() == nullptr)
            return shots.fail("a settings section is missing");
        // The parent is shot, so the picture includes what the window puts around the section.
        shots.shoot(*section->parentWidget(), name);
    };

    SettingsWindow window(*models.hotkeys, *models.editCopy, models.permissions);
    window.present();
    choose(window.view()->model());
    shootSection(window, "transcriptionSettings", QStringLiteral("settings-window-transcription"));
    shootSection(window, "pasteSettings", QStringLiteral("settings-window-paste"));
    shootSection(window, "wordsSettings", QStringLiteral("settings-window-words"));

    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    dashboard.present();
    // The section is on this tab, which has to be the current one for it to be laid out and shown.
    dashboard.view()->setSelectedTab(HistoryView::settingsTab);
    choose(dashboard.view()->settingsModel());
    shootSection(dashboard, "transcriptionSettings", QStringLiteral("dashboard-settings-transcription"));
    shootSection(dashboard, "pasteSettings", QStringLiteral("dashboard-settings-paste"));
    shootSection(dashboard, "wordsSettings", QStringLiteral("dashboard-settings-words"));
}

// The recording section of both settings surfaces: a microphone, toggle mode, sound cues and a
// shorter maximum length chosen.
void recordingSections(Shooter& shots)
{
    test::clearPreferences();
    test::Models models;
    const auto choose = [](SettingsModel& model) {
        model.edit([](SettingsDraft& d) {
            d.recordingMode = RecordingMode::toggle;
            d.soundCues = true;
            d.maxRecordingMinutes = 5;
        });
    };
    // Both surfaces use the same object name for the section, so one lookup serves the two.
    const auto shootSection = [&](QWidget& window, const QString& name) {
        QWidget* section = window.findChild<QWidget*>(QStringLiteral("recordingSettings"));
        if (section == nullptr || section->parentWidget() == nullptr)
            return shots.fail("the recording section is missing");
        shots.shoot(*section->parentWidget(), name);
    };

    SettingsWindow window(*models.hotkeys, *models.editCopy, models.permissions);
    window.present();
    choose(window.view()->model());
    shootSection(window, QStringLiteral("settings-window-recording"));
    window.close();

    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard,
                            {});
    dashboard.present();
    dashboard.view()->setSelectedTab(HistoryView::settingsTab);
    choose(dashboard.view()->settingsModel());
    shootSection(dashboard, QStringLiteral("dashboard-settings-recording"));
}

// Two unsent dictations in the popover and on the dashboard's home tab.
void unsentList(Shooter& shots)
{
    test::clearPreferences();
    // One list feeds both views. It is declared before the windows and so outlives them.
    UnsentDictations unsent;
    unsent.add(QStringLiteral("/tmp/recording-20250314-091502.wav"),
               QStringLiteral("DictraDesk closed before this dictation was sent"));
    unsent.add(QStringLiteral("/tmp/recording-20250314-162011.wav"),
               QStringLiteral("Set aside when a new dictation began"));

    test::FakeKeySource keys;
    test::FakeClock clock;
    test::FakeClipboard clipboard;
    AppStateManager state;
    HotkeyManager hotkeys(keys);
    HistoryStore history(clock);
    PopoverView popover(state, hotkeys, history, clipboard);
    // The popover takes the dark look and the dashboard the light one, over the same two entries.
    popover.setUnsentView(new UnsentListView(unsent, UnsentListView::Look::dark));
    popover.show();
    shots.shoot(popover, QStringLiteral("popover-unsent"));

    test::Models models;
    models.permissions.microphone = true;
    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard,
                            {});
    auto* home = dashboard.findChild<HomeTab*>();
    // Leaves the scene without the dashboard picture; the popover's has been written by then.
    if (home == nullptr)
        return shots.fail("the dashboard has no home tab");
    home->setUnsentView(new UnsentListView(unsent, UnsentListView::Look::light));
    dashboard.present();
    dashboard.view()->setSelectedTab(HistoryView::homeTab);
    shots.shoot(dashboard, QStringLiteral("dashboard-home-unsent"));
}

// The dashboard, the settings window and the API-key window in the dark scheme.
void darkWindows(Shooter& shots)
{
    test::clearPreferences();
    // The palette is one object for the whole process. It is switched before any widget of this
    // scene is made, so that all of them start out dark.
    Palette::instance().setScheme(ColorScheme::dark);
    test::Models models(test::sampleWeek(test::fixedNow(), 14));
    models.permissions.microphone = true;
    if (!models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")))
        shots.fail("the fake key store refused the key");
    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    dashboard.present();
    waitForKey(shots, dashboard.view()->settingsModel());
    for (const QString& tab : {HistoryView::homeTab, HistoryView::historyTab, HistoryView::settingsTab}) {
        dashboard.view()->setSelectedTab(tab);
        shots.shoot(dashboard, QStringLiteral("dark-dashboard-%1").arg(tab));
    }
    dashboard.close();

    SettingsWindow settings(*models.hotkeys, *models.editCopy, models.permissions);
    settings.present();
    waitForKey(shots, settings.view()->model());
    shots.shoot(settings, QStringLiteral("dark-settings-window"));
    settings.close();

    test::FakeSecretStore secrets;
    APIKeyStore store(secrets, QStringLiteral("org.dictradesk.test"));
    AddAPIKeyWindow apiKey(store, test::storedLinks());
    apiKey.show();
    shots.shoot(*apiKey.view(), QStringLiteral("dark-apikey"));
    // Put back for hiDpi, which runs next and expects the light scheme. A return added above this
    // line would leave its pictures dark.
    Palette::instance().setScheme(ColorScheme::light);
}

// The pill, the popover and the dashboard at 200 %.
void hiDpi(Shooter& shots)
{
    test::clearPreferences();
    test::Models models(test::sampleWeek(test::fixedNow(), 14));
    models.permissions.microphone = true;
    // One idle state serves both the pill and the popover.
    AppStateManager state;
    PillView pill(state, *models.hotkeys);
    pill.show();
    pill.setHovering(true);
    // Asks for its density outright, so these pictures stay at 200 % even if the scale factor in
    // main() changes.
    shots.shootAt(pill, QStringLiteral("hidpi-200-pill"), 2.0);

    PopoverView popover(state, *models.hotkeys, *models.history, models.clipboard);
    popover.show();
    shots.shootAt(popover, QStringLiteral("hidpi-200-popover"), 2.0);

    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    dashboard.present();
    dashboard.view()->setSelectedTab(HistoryView::homeTab);
    shots.shootAt(dashboard, QStringLiteral("hidpi-200-dashboard"), 2.0);
}

} // namespace
} // namespace dictra

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    // Wrong usage ends with 2; a folder that cannot be made, or any failed picture, ends with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_screenshots OUTPUT_FOLDER (run it through scripts/screenshots.sh)\n");
        return 2;
    }
    // Both variables are read while QApplication is constructed, so setting them later would have
    // no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2"); // the documentation shows HiDPI pictures
    // Has to come before the scenes, each of which begins by clearing the preferences.
    dictra::test::requireIsolatedEnvironment();
    QApplication app(argc, argv);
    // The locale picks the language, as in the app: LANGUAGE=de scripts/screenshots.sh shows German.
    dictra::installTranslations(app);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_screenshots: cannot create %s\n", argv[1]);
        return 1;
    }
    dictra::Shooter shots(folder);
    // Applies to every scene; only pill() turns animations on, and only for its recording picture.
    dictra::SpringAnimation::setAnimationsEnabled(false);
    dictra::pill(shots);
    dictra::popover(shots);
    dictra::apiKey(shots);
    dictra::dashboardTabs(shots, {}, QStringLiteral("empty"));
    dictra::dashboardTabs(shots, dictra::test::sampleWeek(dictra::test::fixedNow(), 14), QStringLiteral("week"));
    dictra::settingsWindow(shots);
    dictra::settingsSections(shots);
    dictra::recordingSections(shots);
    dictra::unsentList(shots);
    dictra::darkWindows(shots);
    dictra::hiDpi(shots);
    // The count itself is not returned: an exit status keeps just its low 8 bits on Linux, so 256
    // failures would read as success.
    return shots.failures() == 0 ? 0 : 1;
}
