// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryToolbar.h"

#include "core/history/HistoryStore.h"
#include "ui/common/ComboNames.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/TextLabel.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>

namespace dictra {

namespace P = dashboard;
namespace D = Design;

namespace {

// Lets the user search the history, choose how long it is kept and export what is shown. Typing
// goes straight to the store, and the number of hits comes back through showResultCount(). A
// retention choice that would delete entries is held as a pending index until it is confirmed or
// cancelled; one that deletes nothing takes effect at once. An export starts in the file dialog,
// gets its format from the path or the filter, and ends when the store signals the result, which
// is shown and announced to screen readers.
struct Choice {
    int days;
    bool keep;
};
// 7 days, 30, 90, a year, forever, none.
constexpr Choice kChoices[] = {{7, true}, {30, true}, {90, true}, {365, true}, {0, true}, {7, false}};

// Keep is tested first because the last choice also carries 7 days and would otherwise read as
// keeping a week. Then 0 and 365 get wordings of their own, and the rest go through the plural
// form, such as 30 days.
QString choiceText(const Choice& choice)
{
    if (!choice.keep)
        return HistoryToolbar::tr("Don't keep a history");
    if (choice.days == 0)
        return HistoryToolbar::tr("Keep history forever");
    if (choice.days == 365)
        return HistoryToolbar::tr("Keep history for a year");
    return HistoryToolbar::tr("Keep history for %n days", nullptr, choice.days);
}

// Pairs a format with its untranslated file filter. The filter is translated with tr() both when
// offered and when compared, so the two strings match in any language.
struct ExportForm {
    historyexport::Format format;
    const char* filter;
};
const ExportForm kForms[] = {
    {historyexport::Format::markdown, QT_TRANSLATE_NOOP("dictra::HistoryToolbar", "Markdown (*.md)")},
    {historyexport::Format::text, QT_TRANSLATE_NOOP("dictra::HistoryToolbar", "Text (*.txt)")},
    {historyexport::Format::json, QT_TRANSLATE_NOOP("dictra::HistoryToolbar", "JSON (*.json)")},
    {historyexport::Format::csv, QT_TRANSLATE_NOOP("dictra::HistoryToolbar", "CSV (*.csv)")},
};

} // namespace

// The rows for confirmation, problem and export status share the layout with the tools but take no
// space while hidden. The picker is set from the store before its signal is connected.
HistoryToolbar::HistoryToolbar(HistoryView& view) : m_view(view)
{
    setObjectName(QStringLiteral("historyToolbar"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 0, 24, 12);
    root->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("historySearchField"));
    m_search->setPlaceholderText(tr("Search the history"));
    m_search->setAccessibleName(tr("Search the history"));
    m_search->setClearButtonEnabled(true);
    // The field's own clear button is a tool button of its own for a screen reader.
    for (QToolButton* button : m_search->findChildren<QToolButton*>()) {
        button->setAccessibleName(tr("Clear the search"));
        button->setToolTip(tr("Clear the search"));
    }
    m_search->setFont(D::font(13));
    row->addWidget(m_search, 1);
    m_resultCount = new TextLabel({}, D::font(12), P::caption());
    m_resultCount->setObjectName(QStringLiteral("historySearchResult"));
    row->addWidget(m_resultCount);

    m_retention = new QComboBox;
    m_retention->setObjectName(QStringLiteral("historyRetentionPicker"));
    nameCombo(m_retention, tr("How long the history is kept"));
    for (const Choice& choice : kChoices)
        m_retention->addItem(choiceText(choice));
    row->addWidget(m_retention);

    m_export = new QPushButton(tr("Export…"));
    m_export->setObjectName(QStringLiteral("historyExportButton"));
    m_export->setAccessibleName(tr("Export the shown entries"));
    row->addWidget(m_export);
    root->addLayout(row);

    m_confirm = new QWidget;
    m_confirm->setObjectName(QStringLiteral("historyRetentionConfirm"));
    auto* confirm = new QHBoxLayout(m_confirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    m_confirmText = new TextLabel({}, D::font(12), P::textPrimary());
    m_confirmText->setWordWrap(true);
    confirm->addWidget(m_confirmText, 1);
    auto* remove = new QPushButton(tr("Delete them"));
    remove->setObjectName(QStringLiteral("historyRetentionDelete"));
    auto* keep = new QPushButton(tr("Keep them"));
    keep->setObjectName(QStringLiteral("historyRetentionKeep"));
    confirm->addWidget(remove);
    confirm->addWidget(keep);
    m_confirm->hide();
    root->addWidget(m_confirm);

    m_problem = new TextLabel(m_view.historyStore().problem(), D::font(12), P::textPrimary());
    m_problem->setObjectName(QStringLiteral("historyProblem"));
    m_problem->setWordWrap(true);
    // The problem text is taken from the store once, while the toolbar is built; without one the
    // row stays hidden.
    m_problem->setVisible(!m_problem->text().isEmpty());
    root->addWidget(m_problem);
    m_exportStatus = new TextLabel({}, D::font(12), P::caption());
    m_exportStatus->setObjectName(QStringLiteral("historyExportStatus"));
    m_exportStatus->setWordWrap(true);
    m_exportStatus->hide();
    root->addWidget(m_exportStatus);

    selectCurrentRetention();
    HistoryStore& store = m_view.historyStore();
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_view.historyStore().search(text); });
    // activated comes only from the user's choice, so setCurrentIndex() in
    // selectCurrentRetention() doesn't start another retention change.
    connect(m_retention, &QComboBox::activated, this, &HistoryToolbar::retentionPicked);
    connect(remove, &QPushButton::clicked, this, &HistoryToolbar::confirmRetention);
    connect(keep, &QPushButton::clicked, this, &HistoryToolbar::cancelRetention);
    connect(m_export, &QPushButton::clicked, this, &HistoryToolbar::openExportDialog);
    connect(&store, &HistoryStore::exportFinished, this, &HistoryToolbar::exportFinished);

    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), m_search);
    // Escape is taken only while the search field itself has the focus. Clearing a filled field
    // emits textChanged, which also ends the search in the store.
    clear->setContext(Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, m_search, &QLineEdit::clear);
}

void HistoryToolbar::focusSearch()
{
    // Selecting the old text lets the next typed character replace it.
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

// Index 1 gives 30 and index 4 gives 0, meaning forever. An index outside the table falls back to
// 7 days, and keepsAt() to keeping, so a bad index can't switch the history off.
int HistoryToolbar::daysAt(int index)
{
    return index >= 0 && index < int(std::size(kChoices)) ? kChoices[index].days : 7;
}

bool HistoryToolbar::keepsAt(int index)
{
    return index < 0 || index >= int(std::size(kChoices)) || kChoices[index].keep;
}

// Puts the picker back to what the store really uses, for instance after a cancelled choice. A
// store that keeps 90 days selects index 2. If no choice matches, such as 45 days, the selection
// is left as it was.
void HistoryToolbar::selectCurrentRetention()
{
    const HistoryStore& store = m_view.historyStore();
    for (int i = 0; i < int(std::size(kChoices)); ++i) {
        // Without a history the days don't count, so the last choice matches whatever number the
        // store holds.
        if (kChoices[i].keep == store.keepsHistory() &&
            (!kChoices[i].keep || kChoices[i].days == store.retentionDays()))
            m_retention->setCurrentIndex(i);
    }
}

// Asks the store how many entries the choice would delete before changing anything. If 30 days
// would remove 12 entries, index 1 becomes pending and the store keeps its old setting until
// confirmRetention(). A later pick replaces the pending one.
void HistoryToolbar::retentionPicked(int index)
{
    HistoryStore& store = m_view.historyStore();
    const int removed = store.entriesRemovedBy(daysAt(index), keepsAt(index));
    if (removed == 0) {
        // A question left open by an earlier pick no longer applies.
        m_confirm->hide();
        store.setRetention(daysAt(index), keepsAt(index));
        return;
    }
    m_pendingIndex = index;
    const QString text =
        keepsAt(index) ? tr("%n entries are older than this and will be deleted. The figures stay.", nullptr, removed)
                       : tr("All %n entries will be deleted and no new ones kept. The figures stay.", nullptr, removed);
    m_confirmText->setText(text);
    m_confirm->show();
    announce(m_confirmText, text);
    // The focus goes to the button that keeps the entries, so a key pressed too soon doesn't
    // delete them.
    if (QWidget* button = m_confirm->findChild<QPushButton*>(QStringLiteral("historyRetentionKeep")))
        button->setFocus(Qt::OtherFocusReason);
}

// Applies the pending choice, then rereads the store so the picker shows the setting in force. The
// focus returns to the picker because the button that held it has just been hidden.
void HistoryToolbar::confirmRetention()
{
    m_confirm->hide();
    if (m_pendingIndex >= 0)
        m_view.historyStore().setRetention(daysAt(m_pendingIndex), keepsAt(m_pendingIndex));
    m_pendingIndex = -1;
    selectCurrentRetention();
    m_retention->setFocus(Qt::OtherFocusReason);
}

// Drops the pending choice without touching the store; the picker, which already shows the
// rejected choice, is set back.
void HistoryToolbar::cancelRetention()
{
    m_confirm->hide();
    m_pendingIndex = -1;
    selectCurrentRetention();
    m_retention->setFocus(Qt::OtherFocusReason);
}

void HistoryToolbar::showResultCount(int found)
{
    const QString text = m_view.historyStore().searchText().isEmpty() ? QString() : tr("%n found", nullptr, found);
    // An unchanged count isn't announced again, for example when another letter still leaves 3
    // hits. An ended search clears the text silently.
    if (text == m_resultCount->text())
        return;
    m_resultCount->setText(text);
    m_search->setAccessibleDescription(text);
    if (!text.isEmpty())
        announce(m_resultCount, tr("%n entries found", nullptr, found));
}

void HistoryToolbar::announce(QWidget* widget, const QString& text)
{
    widget->setAccessibleName(text);
    // The event lives on the stack, as it is needed only for the duration of the call below.
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// open() returns at once, so the export starts from fileSelected; cancelling exports nothing. The
// dialog deletes itself on closing.
void HistoryToolbar::openExportDialog()
{
    auto* dialog = new QFileDialog(window(), tr("Export the history"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const ExportForm& form : kForms)
        filters << tr(form.filter);
    dialog->setNameFilters(filters);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(QStringLiteral("dictradesk-history.md"));
    // Keeps the suggested name's suffix in line with the chosen filter. This resets a name the
    // user has typed to the default one.
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        for (const ExportForm& form : kForms) {
            if (filter == tr(form.filter))
                dialog->selectFile(QStringLiteral("dictradesk-history.") + historyexport::suffixOf(form.format));
        }
    });
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, dialog](const QString& path) { exportTo(path, dialog->selectedNameFilter()); });
    dialog->open();
}

// The path's suffix decides before the filter: notes.csv is written as CSV even under the JSON
// filter, while notes.log under that filter becomes JSON. If neither matches, Markdown is used.
void HistoryToolbar::exportTo(const QString& path, const QString& nameFilter)
{
    historyexport::Format format = historyexport::Format::markdown;
    // Lower case makes NOTES.CSV and notes.csv pick the same format; the path itself is passed on
    // unchanged.
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool bySuffix = false;
    for (const ExportForm& form : kForms) {
        if (suffix == historyexport::suffixOf(form.format)) {
            format = form.format;
            bySuffix = true;
        }
    }
    for (const ExportForm& form : kForms) {
        if (!bySuffix && nameFilter == tr(form.filter))
            format = form.format;
    }
    // Noted before the export starts, because the result arrives by signal and the shown entries
    // may have changed by then.
    m_exportCount = int(m_view.historyStore().shownEntries().size());
    m_view.historyStore().exportShown(format, path);
}

// The message fills the placeholder in both cases: what follows "to" on success, the reason on
// failure.
void HistoryToolbar::exportFinished(bool ok, const QString& message)
{
    const QString text = ok ? tr("Exported %n entries to %1.", nullptr, m_exportCount).arg(message)
                            : tr("The history could not be exported: %1").arg(message);
    m_exportStatus->setText(text);
    m_exportStatus->show();
    announce(m_exportStatus, text);
}

} // namespace dictra
