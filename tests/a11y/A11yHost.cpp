// SPDX-License-Identifier: MIT
// Shows every DictraDesk surface at once (pill, popover, dashboard, settings window, API-key
// window) for the screen-reader tests, which walk them over AT-SPI from another process.
// The history holds a few entries; the dashboard copies onto the session's real clipboard.
// Prints "ready" on stdout once every window is shown.
#include "core/APIKeyStore.h"
#include "core/AppState.h"
#include "core/DebugLog.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeKeySource.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/permissions/Permissions.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/pill/PillView.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/PopoverWindow.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

class StaticPermissions final : public dictra::Permissions {
public:
    bool microphoneAuthorized() const override { return true; }
    bool keyboardAccessGranted() const override { return false; }
    void requestKeyboardAccess() override {}
    void openMicrophoneSettings() override {}
    void openKeyboardAccessSettings() override {}
};

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    using namespace dictra;
    test::requireIsolatedEnvironment();
    test::clearPreferences();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dictra-a11y-host"));

    test::FakeKeySource keySource;
    test::FakeSecretStore secrets;
    StaticPermissions permissions;
    QtClipboard clipboard;
    AppStateManager state;
    HotkeyManager hotkeys(keySource);
    APIKeyStore keys(secrets, QStringLiteral("org.dictradesk.a11y"));
    HistoryStore history;
    history.addEntry(QStringLiteral("Let's move the design review to Thursday afternoon."), 4.0);
    history.addEntry(QStringLiteral("Remind me to send the invoice before the end of the week."), 5.0);
    history.addEntry(QStringLiteral("Ship it."), 1.0);

    // The pill while recording: its stop and cancel buttons are on show.
    PillView pill(state, hotkeys);
    pill.setWindowTitle(QStringLiteral("Dictra pill"));
    state.startRecording();
    pill.show();

    auto* menu = new PopoverView(state, hotkeys, history, clipboard);
    PopoverWindow popover(menu);
    Settings stored;
    SettingsModel editCopy(stored, keys);
    HistoryWindow dashboard(history, hotkeys, editCopy, permissions, clipboard);
    SettingsWindow settings(hotkeys, editCopy, permissions);
    AddAPIKeyWindow apiKey(keys, test::storedLinks());

    // A popup grabs the pointer and keyboard, so it is opened as an ordinary window here.
    popover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    popover.show();
    dashboard.present();
    settings.present();
    apiKey.present();

    QTimer::singleShot(0, &app, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
