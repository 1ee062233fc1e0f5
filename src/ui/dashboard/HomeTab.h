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

private:
    QWidget* buildStats();
    QWidget* buildRecent();
    QWidget* buildActions();
    void rebuildRecentRows();

    HistoryView& m_view;
    TextLabel* m_totalWords = nullptr;
    TextLabel* m_timeSaved = nullptr;
    TextLabel* m_transcriptions = nullptr;
    ClickableBox* m_viewAll = nullptr;
    QWidget* m_emptyBox = nullptr;
    TextLabel* m_emptyHint = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace dictra
