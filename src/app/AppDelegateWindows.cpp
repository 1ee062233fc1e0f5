// SPDX-License-Identifier: MIT
// The application's windows: the tray icon and its popover, the pill, the dashboard, the settings
// and the API key window, each made the first time it is needed and wired to the controller.
#include "AppDelegate.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "platform/overlay/wayland/LayerShellSurface.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/common/AppIcon.h"
#include "ui/common/UnsentListView.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/dashboard/HomeTab.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/PopoverWindow.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace dictra {

// Each call makes a new view on the controller's one list of unsent dictations, so the popover and
// the dashboard show the same items. The view has no parent yet; the caller has to place it in a
// window.
QWidget* AppDelegate::makeUnsentView(bool dark)
{
    auto* view =
        new UnsentListView(m_controller->unsent(), dark ? UnsentListView::Look::dark : UnsentListView::Look::light);
    connect(view, &UnsentListView::sendRequested, m_controller, &DictationController::sendUnsent);
    connect(view, &UnsentListView::discardRequested, m_controller, &DictationController::discardUnsent);
    return view;
}

// Builds the tray icon and its menu even where no tray is found, so m_tray is set from here on. Qt
// adds a shown icon by itself if a tray appears later.
void AppDelegate::setUpStatusItem()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcApp).noquote() << QStringLiteral(
            "[AppDelegate] No system tray on this desktop; the pill's menu opens the dashboard "
            "and quits");
    m_tray = new QSystemTrayIcon(trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Dictra"));
    // The tray icon does not take ownership of its context menu, so m_trayMenu keeps it alive.
    m_trayMenu = std::make_unique<QMenu>();
    QAction* pasteLast =
        m_trayMenu->addAction(tr("Paste last transcription"), this, &AppDelegate::pasteLastTranscription);
    pasteLast->setObjectName(QStringLiteral("trayPasteLast"));
    QAction* transcribe = m_trayMenu->addAction(tr("Transcribe a file…"), this, &AppDelegate::chooseFileToTranscribe);
    transcribe->setObjectName(QStringLiteral("trayTranscribeFile"));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(tr("Open Dashboard"), this, &AppDelegate::openHistory);
    m_trayMenu->addAction(tr("Settings…"), this, &AppDelegate::openSettings);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(tr("Quit Dictra"), this, &AppDelegate::quit);
    m_tray->setContextMenu(m_trayMenu.get());
    // Only a click or a double click toggles the popover. Other reasons are left alone, among them
    // the request for the context menu, which the icon opens itself.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePopover();
    });
    m_tray->show();
}

// Returns the popover, building and wiring it on the first call. Callers that only want to know
// whether it is open should look at m_popover, as togglePopover does, or they would create it.
PopoverWindow& AppDelegate::popover()
{
    // Made when the tray icon is first clicked: laying out its texts loads the font database,
    // which an idle program that was never opened does not need.
    if (m_popover)
        return *m_popover;
    auto* view = new PopoverView(*m_stateManager, *m_hotkeyManager, *m_historyStore, *m_platform.clipboard,
                                 m_settings.text(Setting::authorPageUrl));
    m_popover = std::make_unique<PopoverWindow>(view);
    view->setUnsentView(makeUnsentView(true));
    // Each button closes the popover before it leads on.
    for (auto request : {&PopoverView::startRecordingRequested, &PopoverView::openSettingsRequested,
                         &PopoverView::openHistoryRequested})
        connect(view, request, m_popover.get(), &QWidget::hide);
    // Qt runs slots in the order they were connected. As hide was connected above, the popover is
    // gone before the recording starts or another window opens.
    connect(view, &PopoverView::startRecordingRequested, m_controller, &DictationController::startRecording);
    connect(view, &PopoverView::openSettingsRequested, this, &AppDelegate::openSettings);
    connect(view, &PopoverView::openHistoryRequested, this, &AppDelegate::openHistory);
    connect(view, &PopoverView::quitRequested, this, &AppDelegate::quit);
    return *m_popover;
}

// Visibility is checked on m_popover directly, so closing never builds the window; popover() is
// called only when it is to be opened.
void AppDelegate::togglePopover()
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // Without a tray icon an empty rectangle is passed as the place to open at.
    popover().toggleAt(m_tray ? m_tray->geometry() : QRect());
}

// Makes the pill's view, wires it, and then picks its host: a layer-shell surface or an ordinary
// window. The wiring comes first because it is the same for both.
void AppDelegate::showPillWindow()
{
    m_pillView = new PillView(*m_stateManager, *m_hotkeyManager);
    connect(m_pillView, &PillView::startRecordingRequested, m_controller, &DictationController::startRecording);
    connect(m_pillView, &PillView::stopRecordingRequested, m_controller, &DictationController::stopRecording);
    connect(m_pillView, &PillView::cancelRecordingRequested, m_controller, &DictationController::cancelRecording);
    connect(m_pillView, &PillView::retryRequested, m_controller, &DictationController::retryTranscription);
    connect(m_pillView, &PillView::openSettingsRequested, this, &AppDelegate::openSettings);
    connect(m_pillView, &PillView::discardRequested, m_controller, &DictationController::discardRecording);
    connect(m_pillView, &PillView::openHistoryRequested, this, &AppDelegate::openHistory);
    connect(m_pillView, &PillView::quitRequested, this, &AppDelegate::quit);
    // All three must hold: the layer shell was chosen, there is a Wayland connection, and the
    // compositor offers the protocol. The order matters, since the connection is dereferenced only
    // after its null check. If one fails, the ordinary window below is used.
    if (m_platform.choice.pill == PillBackend::layerShell && m_platform.wayland &&
        wayland::LayerShellSurface::isAvailable(*m_platform.wayland)) {
        // Above every window, anchored at the bottom centre by the compositor, never focused.
        m_surfacePillView.reset(m_pillView);
        m_pillSurface = std::make_unique<wayland::LayerShellSurface>(*m_platform.wayland, m_pillView,
                                                                     QSize(PillWindow::kWidth, PillWindow::kHeight));
        m_pillSurface->setBottomMargin(PillWindow::kBottomMargin);
        // Only the pill's painted shape takes the pointer; clicks beside it reach the window below.
        m_pillSurface->setInputRegionFunction([view = m_pillView] { return view->paintedRegion(); });
        // Shown last, so that the margin and the input region are already set when the pill first
        // appears.
        m_pillSurface->show();
        qCInfo(lcApp).noquote() << QStringLiteral(
            "[PillWindow] Shown on the compositor's overlay layer, bottom centre");
        // m_pillWindow stays null on this path; screenParametersChanged relies on that to leave
        // the surface to the compositor.
        return;
    }
    m_pillWindow = std::make_unique<PillWindow>();
    m_pillWindow->setHostedView(m_pillView);
    // Placed before it is shown, so the pill does not appear elsewhere and then jump.
    m_pillWindow->positionAtBottomCenter();
    m_pillWindow->show();
}

// Follows every screen, those present now and those plugged in later, so the pill can be placed
// again whenever the layout changes.
void AppDelegate::watchScreens()
{
    // Captures nothing but this, so the copy held by the screenAdded handler below stays valid
    // after this function returns.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &AppDelegate::screenParametersChanged);
        // Needed besides geometryChanged: a desktop panel that appears or grows changes the
        // available area while the screen keeps its size.
        connect(screen, &QScreen::availableGeometryChanged, this, &AppDelegate::screenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A new screen needs its own connections, and its arrival may already move the pill's place,
    // so both are done at once.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screenParametersChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &AppDelegate::screenParametersChanged);
    // Another screen can become the primary one without any screen being added, removed or
    // resized.
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::screenParametersChanged);
}

// Acts only for the ordinary pill window. Before that window exists, or with the layer-shell
// surface, the call does nothing.
void AppDelegate::screenParametersChanged()
{
    if (m_pillWindow)
        m_pillWindow->positionAtBottomCenter();
}

// The window is made once and kept, so later calls only bring it up again. It edits the same
// m_settingsModel as the dashboard, which keeps the two forms in step.
void AppDelegate::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow =
            std::make_unique<SettingsWindow>(*m_hotkeyManager, *m_settingsModel, *m_platform.permissions);
    }
    m_settingsWindow->present();
}

// Makes and wires the dashboard on the first call; later calls only present it. The wiring belongs
// inside the block, since a second round would start each recording request twice.
void AppDelegate::openHistory()
{
    if (!m_historyWindow) {
        m_historyWindow = std::make_unique<HistoryWindow>(*m_historyStore, *m_hotkeyManager, *m_settingsModel,
                                                          *m_platform.permissions, *m_platform.clipboard);
        HistoryView* view = m_historyWindow->view();
        // "Record" puts the dashboard away first, so that the text lands where the user was.
        connect(view, &HistoryView::startRecordingRequested, m_historyWindow.get(), &QWidget::close);
        connect(view, &HistoryView::startRecordingRequested, m_controller, &DictationController::startRecording);
        // An empty path means no file was named, so the dialog asks for one. A path such as
        // "talk.mp3" goes to transcription at once.
        connect(view, &HistoryView::transcribeFileRequested, this, [this](const QString& path) {
            if (path.isEmpty())
                chooseFileToTranscribe();
            else
                transcribeFile(path);
        });
        // The home tab is looked up among the window's children, and the list is left out if there
        // is none. This is a second view, in the light look, beside the popover's dark one.
        if (auto* home = m_historyWindow->findChild<HomeTab*>())
            home->setUnsentView(makeUnsentView(false));
    }
    m_historyWindow->present();
}

// The links and the key prefix are read from the settings when the window is first made; later
// calls reuse that window with the same values.
void AppDelegate::showAddAPIKeyPrompt()
{
    if (!m_addAPIKeyWindow) {
        m_addAPIKeyWindow = std::make_unique<AddAPIKeyWindow>(
            m_keys, ProjectLinks{m_settings.text(Setting::authorPageUrl), m_settings.text(Setting::apiKeysPageUrl),
                                 m_settings.text(Setting::apiKeyPrefix)});
        // Connected once, together with the window, so that apiKeyAdded runs once for each key
        // added.
        connect(m_addAPIKeyWindow.get(), &AddAPIKeyWindow::keyAdded, this, &AppDelegate::apiKeyAdded);
    }
    m_addAPIKeyWindow->present();
}

} // namespace dictra
