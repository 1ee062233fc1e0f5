// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryView.h"

#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "platform/clipboard/Clipboard.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryTab.h"
#include "ui/dashboard/HomeTab.h"
#include "ui/dashboard/SettingsTab.h"
#include "ui/dashboard/Sidebar.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SettingsWidgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

namespace dictra {

HistoryView::HistoryView(HistoryStore& history, HotkeyManager& hotkeys, SettingsModel& settings,
                         Permissions& permissions, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent), m_history(history), m_hotkeys(hotkeys), m_permissions(permissions), m_clipboard(clipboard),
      m_settings(settings)
{
    connect(&m_settings, &SettingsModel::changed, this, &HistoryView::settingsDraftChanged);
    setObjectName(QStringLiteral("historyView"));
    // A dropped audio or video file is transcribed.
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dashboard::white());
    pal.setColor(QPalette::Base, dashboard::white());
    setPalette(pal);
    setMinimumSize(700, 500);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_sidebar = new Sidebar(*this);
    root->addWidget(m_sidebar);
    root->addWidget(new Divider(Qt::Vertical, dashboard::hairline()));

    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("mainContent"));
    m_home = new HomeTab(*this);
    m_historyTab = new HistoryTab(*this);
    m_settingsTab = new SettingsTab(*this);
    m_content->addWidget(m_home);
    m_content->addWidget(m_historyTab);
    m_content->addWidget(m_settingsTab);
    root->addWidget(m_content, 1);

    connect(&m_history, &HistoryStore::entriesChanged, this, [this] {
        m_sidebar->refresh();
        m_home->refresh();
        m_historyTab->markStale();
    });
    connect(&m_hotkeys, &HotkeyManager::currentHotkeyChanged, this, [this] {
        m_home->refresh();
        m_historyTab->refreshHints();
        m_settingsTab->refreshStatus();
    });
    m_content->setCurrentWidget(m_home);
}

HistoryView::~HistoryView() = default;

void HistoryView::setSelectedTab(const QString& tab)
{
    if (tab == m_selectedTab)
        return;
    // An unknown identifier is stored as given, although the home page is shown for it.
    m_selectedTab = tab;
    if (tab == historyTab)
        m_content->setCurrentWidget(m_historyTab);
    else if (tab == settingsTab)
        m_content->setCurrentWidget(m_settingsTab);
    else
        m_content->setCurrentWidget(m_home);
    emit selectedTabChanged();
}

void HistoryView::copyEntry(const TranscriptionEntry& entry)
{
    // The mark shows even when the clipboard refused the text: nothing here can tell.
    m_clipboard.setText(entry.text);
    m_copiedEntryId = entry.id;
    emit copiedEntryChanged();
    // The id is copied because the entry reference may be gone when the timer fires.
    const QUuid id = entry.id;
    QTimer::singleShot(m_copyFeedbackMs, this, [this, id] {
        // Clears the mark only if it still belongs to this copy's entry. With 2000 ms, copying A
        // at 0 and B at 1000 lets A's timer at 2000 leave B's mark alone; B's own timer clears it
        // at 3000.
        if (m_copiedEntryId == id) {
            m_copiedEntryId.reset();
            emit copiedEntryChanged();
        }
    });
}

void HistoryView::copyText(const QString& text)
{
    m_clipboard.setText(text);
}

void HistoryView::copyRecentEntry(const TranscriptionEntry& entry)
{
    m_clipboard.setText(entry.text);
}

void HistoryView::deleteEntry(const TranscriptionEntry& entry)
{
    // Redraws nothing here; the entriesChanged handler does that once the store reports the
    // change.
    m_history.deleteEntry(entry);
}

void HistoryView::startRecording()
{
    emit startRecordingRequested();
}

// The settings tab edits the shared SettingsModel; these keep the dashboard's own entry points.
void HistoryView::setApiKey(const QString& key)
{
    m_settings.setApiKey(key);
}

void HistoryView::setSelectedHotkey(const KeyChord& hotkey)
{
    m_settings.edit([&](SettingsDraft& d) { d.hotkey = hotkey; });
}

void HistoryView::setSelectedOutputMode(OutputMode mode)
{
    m_settings.edit([&](SettingsDraft& d) { d.outputMode = mode; });
}

void HistoryView::setShowAPIKey(bool show)
{
    m_settings.setShowAPIKey(show);
}

QString HistoryView::keyMessage() const
{
    return m_settings.keyMessage();
}

void HistoryView::loadSettings()
{
    m_settings.load();
    // Needed beside the load because the status cards read the key store, permissions and hotkey
    // manager, not the draft.
    m_settingsTab->refreshStatus();
}

void HistoryView::saveSettings()
{
    m_settings.save();
    qCInfo(lcDashboard).noquote() << QStringLiteral("[HistoryView] Settings saved");
    emit settingsSaved();
}

QString HistoryView::streakMotivation(int streak)
{
    if (streak < 1)
        return {};
    // The limits are tested from the highest down, so the first match wins: 15 fails 30 and stops
    // at 14, while 2 falls through to the last line.
    if (streak >= 30)
        return tr("Incredible!") + QStringLiteral(" \U0001F525");
    if (streak >= 14)
        return tr("On fire! Keep going!");
    if (streak >= 7)
        return tr("One week strong!");
    if (streak >= 3)
        return tr("Building momentum!");
    return tr("Great start!");
}

namespace {

// The one local file a drag carries; empty for anything else (several files, text, remote URLs).
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    return data->urls().constFirst().toLocalFile();
}

} // namespace

void HistoryView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void HistoryView::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    emit transcribeFileRequested(path);
}

void HistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Skipping them avoids reloading the draft in the middle of an edit.
    if (!event->spontaneous()) {
        loadSettings();
        m_sidebar->refresh();
        m_home->refresh();
    }
}

} // namespace dictra
