// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace dictra {

class ClickableBox;
class HistoryView;
class TextLabel;

// The dashboard's home tab: welcome, three figures, up to five recent entries (or a hint how to
// dictate) and quick actions.
class HomeTab final : public QWidget {
    Q_OBJECT

public:
    explicit HomeTab(HistoryView& view);

    // Reads figures, recent entries and the hotkey again.
    void refresh();
    // Shows the list of unsent dictations above the figures; the view hides itself while the
    // list is empty.
    void setUnsentView(QWidget* view);

private:
    QWidget* buildStats();
    QWidget* buildRecent();
    QWidget* buildActions();
    void rebuildRecentRows();
    void refreshCost();

    HistoryView& m_view;
    QVBoxLayout* m_layout = nullptr;
    TextLabel* m_totalWords = nullptr;
    TextLabel* m_timeSaved = nullptr;
    TextLabel* m_transcriptions = nullptr;
    TextLabel* m_monthMinutes = nullptr;
    TextLabel* m_monthCost = nullptr;
    TextLabel* m_costNote = nullptr;
    ClickableBox* m_viewAll = nullptr;
    QWidget* m_emptyBox = nullptr;
    TextLabel* m_emptyHint = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace dictra
