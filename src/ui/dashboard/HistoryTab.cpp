// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryTab.h"

#include "core/history/HistoryStore.h"
#include "core/history/SearchWords.h"
#include "core/hotkey/HotkeyManager.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryToolbar.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dictra {

namespace P = dashboard;
namespace D = Design;

namespace {

// Builds the history page and keeps it in step with the store. The store's change signal marks the
// page stale; a visible page rereads the store at once, a hidden one when it is next shown. One
// refresh takes the counts, the highlighted words, the day groups and the choice between list and
// empty page from the same shown entries. Clicks in the list go the other way: the row is looked
// up in the model and its entry handed to the view, whose store then reports the change back.
RoundedBox* statBadge(TextLabel*& value, const QString& symbol, const QString& label, const QColor& colour)
{
    auto* badge = new RoundedBox({P::chipFill(), Qt::transparent, 20});
    auto* layout = badge->horizontal(12, 6, 6);
    layout->addWidget(new IconLabel(symbol, colour, 12));
    // Handed back through the reference so that the caller can update the number later; the label
    // itself belongs to the badge's layout.
    value = new TextLabel(QStringLiteral("0"), D::font(14, QFont::DemiBold), P::textPrimary());
    layout->addWidget(value);
    layout->addWidget(new TextLabel(label, D::font(12), P::caption()));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace

// The order matters: the toolbar and both pages of the body must exist before the signals, the
// event filter and refreshHints() use them. No entries are read here, since m_stale starts out
// true and the first showEvent() fills the page.
HistoryTab::HistoryTab(HistoryView& view) : m_view(view), m_model(new HistoryListModel(this))
{
    setObjectName(QStringLiteral("historyTab"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    m_toolbar = new HistoryToolbar(view);
    root->addWidget(m_toolbar);
    root->addWidget(new Divider(Qt::Horizontal, P::hairline()));

    m_body = new QStackedWidget;
    m_list = new HistoryListView;
    m_list->setModel(m_model);
    // The order of adding fixes the page numbers that refresh() and eventFilter() rely on: 0 is
    // the list, 1 the empty state.
    m_body->addWidget(m_list);
    m_empty = buildEmptyState();
    m_body->addWidget(makeScrollArea(m_empty, P::white()));
    root->addWidget(m_body, 1);

    connect(m_list, &HistoryListView::copyClicked, this, [this](const QModelIndex& index) {
        // The lookup can give null, so a row without an entry is ignored.
        if (const TranscriptionEntry* entry = m_model->entryAt(index.row()))
            m_view.copyEntry(*entry);
    });
    connect(m_list, &HistoryListView::copyOriginalClicked, this, [this](const QModelIndex& index) {
        const TranscriptionEntry* entry = m_model->entryAt(index.row());
        if (!entry)
            return;
        // For an edit the original is the text that was selected, otherwise the entry's
        // originalText. If that is empty nothing is copied, so the clipboard isn't overwritten
        // with an empty string.
        const QString original = entry->isEdit() ? entry->selection : entry->originalText;
        if (!original.isEmpty())
            m_view.copyText(original);
    });
    connect(m_list, &HistoryListView::deleteClicked, this, [this](const QModelIndex& index) {
        if (const TranscriptionEntry* entry = m_model->entryAt(index.row())) {
            const TranscriptionEntry copy = *entry; // the store's change rebuilds the model
            m_view.deleteEntry(copy);
        }
    });
    connect(&m_view.historyStore(), &HistoryStore::shownEntriesChanged, this, &HistoryTab::markStale);
    // Ctrl+F anywhere in the tab goes to the search field; from there, Down goes on to the entries.
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Limits the shortcut to focus inside this tab; the default context would answer anywhere in
    // the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, m_toolbar, &HistoryToolbar::focusSearch);
    m_toolbar->searchField()->installEventFilter(this);
    // Only the copied mark changes here, so the model is told directly without a full refresh.
    connect(&m_view, &HistoryView::copiedEntryChanged, this,
            [this] { m_model->setCopiedEntryId(m_view.copiedEntryId()); });
    refreshHints();
}

QWidget* HistoryTab::buildHeader()
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new TextLabel(tr("Transcription History"), D::font(24, QFont::DemiBold), P::textPrimary()));
    m_subtitle = new TextLabel({}, D::font(14), P::textSecondary());
    m_subtitle->setObjectName(QStringLiteral("historySubtitle"));
    titles->addWidget(m_subtitle);
    layout->addLayout(titles);
    layout->addStretch();
    auto* badges = new QHBoxLayout;
    badges->setSpacing(12);
    // statBadge() sets m_entriesValue and m_wordsValue, so these calls must come before the labels
    // are named below.
    badges->addWidget(statBadge(m_entriesValue, QStringLiteral("document"), tr("entries"), P::accent()));
    badges->addWidget(statBadge(m_wordsValue, QStringLiteral("text"), tr("words"), P::green()));
    m_entriesValue->setObjectName(QStringLiteral("entriesBadgeValue"));
    m_wordsValue->setObjectName(QStringLiteral("wordsBadgeValue"));
    layout->addLayout(badges);
    layout->setAlignment(badges, Qt::AlignVCenter);
    return header;
}

QWidget* HistoryTab::buildEmptyState()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("historyEmptyState"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24 + 60, 24, 24 + 60);
    layout->setSpacing(16);
    layout->addWidget(new IconLabel(QStringLiteral("waveform"), P::inactive(), 48), 0, Qt::AlignHCenter);
    m_emptyTitle = new TextLabel(tr("No transcriptions yet"), D::font(18, QFont::Medium), P::textSecondary());
    m_emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyTitle);
    m_emptyHint = new TextLabel({}, D::font(14), P::caption());
    m_emptyHint->setObjectName(QStringLiteral("historyEmptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyHint);
    layout->addStretch();
    return page;
}

// Several changes while the tab is hidden cost a single refresh, because they only set the same
// flag.
void HistoryTab::markStale()
{
    m_stale = true;
    if (isVisible())
        refresh();
}

// Reads the hotkey's name at the time of the call, so a changed hotkey appears in the hint only
// after another call. Needs the label made by buildEmptyState().
void HistoryTab::refreshHints()
{
    m_emptyHint->setText(tr("Hold %1 to start dictating.\nYour transcriptions will appear here.")
                             .arg(m_view.hotkeyManager().currentHotkey().displayName()));
}

void HistoryTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

// Clears the flag first, then brings the header, the toolbar's count, the model and the visible
// page up to date from one reading of the store.
void HistoryTab::refresh()
{
    m_stale = false;
    const HistoryStore& store = m_view.historyStore();
    // Checked before the day count, which can still hold a number when no history is kept. With
    // history kept, 0 days means no limit.
    if (!store.keepsHistory())
        m_subtitle->setText(tr("No history is kept: only the figures are counted"));
    else if (store.retentionDays() == 0)
        m_subtitle->setText(tr("All your transcriptions"));
    else
        m_subtitle->setText(tr("Your transcriptions from the last %n days", nullptr, store.retentionDays()));

    const QList<TranscriptionEntry>& shown = store.shownEntries();
    // Sums the shown entries only, so a search narrows both badges: two hits of 12 and 30 words
    // give 2 entries and 42 words.
    qint64 words = 0;
    for (const TranscriptionEntry& entry : shown)
        words += entry.wordCount;
    m_entriesValue->setText(QString::number(shown.size()));
    m_wordsValue->setText(QString::number(words));
    const bool searching = !store.searchText().isEmpty();
    m_toolbar->showResultCount(int(shown.size()));
    const bool empty = shown.isEmpty();
    m_model->setHighlightWords(searching ? historysearch::wordsOf(store.searchText()) : QStringList());
    m_model->setGroups(empty ? QList<HistoryStore::DayGroup>() : store.groupedByDate(shown));
    m_model->setCopiedEntryId(m_view.copiedEntryId());
    m_emptyTitle->setText(searching ? tr("No entries match your search") : tr("No transcriptions yet"));
    // How to dictate is no help when a search found nothing, so the hint is left out then.
    m_emptyHint->setVisible(!searching);
    m_body->setCurrentIndex(empty ? 1 : 0);
}

// Down in the search field moves the focus to the list, but only while the list page is showing.
// Returning true swallows the key so the field doesn't handle it too; everything else passes on.
bool HistoryTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_toolbar->searchField() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_body->currentIndex() == 0) {
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dictra
