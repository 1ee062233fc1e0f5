// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <array>

namespace dictra {

class ClickableBox;
class HistoryView;
class IconLabel;
class RoundedBox;
class TextLabel;

// The dashboard's 200-pixel sidebar: brand, the three tab items and the streak indicator.
class Sidebar final : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(HistoryView& view);

    // Reads the streak again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item {
        QString tab;
        ClickableBox* box = nullptr;
        IconLabel* icon = nullptr;
        TextLabel* title = nullptr;
    };

    ClickableBox* makeItem(Item& item, const QString& title, const QString& symbol);
    void updateSelection();

    HistoryView& m_view;
    std::array<Item, 3> m_items;
    RoundedBox* m_streak = nullptr;
    IconLabel* m_flame = nullptr;
    TextLabel* m_streakCount = nullptr;
    TextLabel* m_motivation = nullptr;
};

} // namespace dictra
