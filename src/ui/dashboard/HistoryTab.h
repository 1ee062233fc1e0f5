// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QStackedWidget;

namespace dictra {

class HistoryListModel;
class HistoryListView;
class HistoryView;
class TextLabel;

// The dashboard's history tab: the header with the entries and words badges, then the week's
// entries grouped by day in a lazily laid out list, or a hint how to dictate when there are none.
class HistoryTab final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryTab(HistoryView& view);

    // The store changed: read it again now when the tab is shown, else when it is next shown.
    void markStale();
    void refreshHints();

    HistoryListView* listView() const { return m_list; }
    HistoryListModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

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
    bool m_stale = true;
};

} // namespace dictra
