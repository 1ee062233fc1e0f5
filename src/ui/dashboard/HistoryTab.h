// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QStackedWidget;

namespace dictra {

class HistoryListModel;
class HistoryListView;
class HistoryToolbar;
class HistoryView;
class TextLabel;

// The dashboard's history tab: the header with the entries and words badges, the search,
// retention and export tools, then the shown entries (all that are kept, or the search's result)
// grouped by day in a lazily laid out list, or a hint how to dictate when there are none.
class HistoryTab final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryTab(HistoryView& view);

    // The store changed: read it again now when the tab is shown, else when it is next shown.
    void markStale();
    void refreshHints();

    HistoryListView* listView() const { return m_list; }
    HistoryListModel* model() const { return m_model; }
    HistoryToolbar* toolbar() const { return m_toolbar; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState();
    void refresh();

    HistoryView& m_view;
    HistoryListModel* m_model;
    HistoryListView* m_list = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    TextLabel* m_entriesValue = nullptr;
    TextLabel* m_wordsValue = nullptr;
    TextLabel* m_emptyHint = nullptr;
    TextLabel* m_emptyTitle = nullptr;
    TextLabel* m_subtitle = nullptr;
    HistoryToolbar* m_toolbar = nullptr;
    bool m_stale = true;
};

} // namespace dictra
