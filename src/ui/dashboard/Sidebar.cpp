// SPDX-License-Identifier: MIT
#include "ui/dashboard/Sidebar.h"

#include "core/history/HistoryStore.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/TextLabel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace dictra {

namespace P = dashboard;

// Builds a fixed-width column of brand, tab items and streak card, and keeps its look in step with
// the HistoryView. A click on an item only sets the view's selected tab; the view's
// selectedTabChanged signal then leads to updateSelection, which restyles the items, so a tab
// change made elsewhere shows here too. The streak card has no such signal: it shows what refresh
// last read from the view's history store. The view is held by reference, so it must outlive the
// use of this widget.
Sidebar::Sidebar(HistoryView& view) : m_view(view)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(200);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Nested layouts and their widgets start without a parent; they get this widget as parent once
    // their layout is added to root, which is what ties their lifetime to the sidebar.
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(16, 20, 16, 20);
    brand->setSpacing(8);
    brand->addWidget(new IconLabel(QStringLiteral("waveform"), P::accent(), 20));
    brand->addWidget(new TextLabel(QStringLiteral("Dictra"), Design::font(16, QFont::DemiBold), P::textPrimary()));
    brand->addStretch();
    root->addLayout(brand);

    auto* tabs = new QVBoxLayout;
    tabs->setContentsMargins(8, 0, 8, 0);
    tabs->setSpacing(4);
    // The identifiers must be set before makeItem runs, because it builds the object name from the
    // tab and copies the tab into the click handler.
    m_items[0].tab = HistoryView::homeTab;
    m_items[1].tab = HistoryView::historyTab;
    m_items[2].tab = HistoryView::settingsTab;
    tabs->addWidget(makeItem(m_items[0], tr("Home"), QStringLiteral("house")));
    tabs->addWidget(makeItem(m_items[1], tr("History"), QStringLiteral("clock")));
    tabs->addWidget(makeItem(m_items[2], tr("Settings"), QStringLiteral("gear")));
    root->addLayout(tabs);
    root->addStretch();

    m_streak = new RoundedBox({P::white(), P::hairline(), 12});
    m_streak->setObjectName(QStringLiteral("streakIndicator"));
    auto* streak = m_streak->vertical(12, 8);
    auto* figure = new QHBoxLayout;
    figure->setSpacing(8);
    m_flame = new IconLabel(QStringLiteral("flame"), P::inactive(), 20);
    figure->addWidget(m_flame);
    auto* numbers = new QVBoxLayout;
    numbers->setSpacing(2);
    m_streakCount = new TextLabel(QStringLiteral("0"), Design::font(20, QFont::Bold), P::textPrimary());
    m_streakCount->setObjectName(QStringLiteral("streakCount"));
    numbers->addWidget(m_streakCount);
    numbers->addWidget(new TextLabel(tr("day streak"), Design::font(10), P::caption()));
    figure->addLayout(numbers);
    figure->addStretch();
    streak->addLayout(figure);
    // The text stays empty here; the refresh at the end of the constructor fills it and decides
    // whether it is visible.
    m_motivation = new TextLabel({}, Design::font(11), P::textSecondary());
    m_motivation->setObjectName(QStringLiteral("streakMotivation"));
    m_motivation->setWordWrap(true);
    streak->addWidget(m_motivation);
    auto* streakWrap = new QVBoxLayout;
    streakWrap->setContentsMargins(12, 12, 12, 12);
    streakWrap->addWidget(m_streak);
    root->addLayout(streakWrap);

    // The signal reports later changes only, so the current selection and streak are applied by
    // hand right after.
    connect(&m_view, &HistoryView::selectedTabChanged, this, &Sidebar::updateSelection);
    updateSelection();
    refresh();
}

// Fills in the item's widget pointers, which updateSelection later dereferences, and returns the
// box for the caller to place in a layout.
ClickableBox* Sidebar::makeItem(Item& item, const QString& title, const QString& symbol)
{
    item.box = new ClickableBox({Qt::transparent, Qt::transparent, 8});
    item.box->setObjectName(QStringLiteral("sidebarItem_") + item.tab);
    item.box->setAccessibleRole(QAccessible::PageTab);
    auto* layout = item.box->horizontal(12, 10, 12);
    item.icon = new IconLabel(symbol, P::textSecondary(), 14, 20);
    item.title = new TextLabel(title, Design::font(14), P::textSecondary());
    layout->addWidget(item.icon);
    layout->addWidget(item.title);
    layout->addStretch();
    // The handler gets its own copy of the identifier, so it does not depend on the item reference
    // after this method returns.
    const QString tab = item.tab;
    connect(item.box, &ClickableBox::clicked, this, [this, tab] { m_view.setSelectedTab(tab); });
    return item.box;
}

void Sidebar::updateSelection()
{
    // Unknown identifiers show the home tab, so its item is the selected one then.
    QString shown = m_view.selectedTab();
    if (shown != HistoryView::historyTab && shown != HistoryView::settingsTab)
        shown = HistoryView::homeTab;
    for (Item& item : m_items) {
        const bool selected = item.tab == shown;
        const QColor colour = selected ? P::accent() : P::textSecondary();
        item.box->setChecked(selected);
        item.box->setFill(selected ? withOpacity(P::accent(), 0.1) : QColor(Qt::transparent));
        item.box->setHoverFill(selected ? withOpacity(P::accent(), 0.1) : withOpacity(P::textPrimary(), 0.04));
        // The symbol is set to itself because the colour is passed together with it.
        item.icon->setSymbol(item.icon->symbol(), colour);
        item.title->setColour(colour);
        // Changing a copy of the present font keeps its size and family; only the weight tells the
        // selected title apart.
        QFont font = item.title->font();
        font.setWeight(selected ? QFont::Medium : QFont::Normal);
        item.title->setFont(font);
    }
}

// A streak of 0 gives the neutral card without a motivation line; from 1 on it turns orange. A
// streak of 3, for example, shows "3", an orange flame, a fill at 0.1 opacity and a border at 0.3.
void Sidebar::refresh()
{
    const int streak = m_view.historyStore().currentStreak();
    const bool active = streak >= 1;
    m_streakCount->setText(QString::number(streak));
    m_flame->setSymbol(QStringLiteral("flame"), active ? P::orange() : P::inactive());
    m_motivation->setText(HistoryView::streakMotivation(streak));
    m_motivation->setVisible(active);
    m_streak->setFill(active ? withOpacity(P::orange(), 0.1) : P::white());
    m_streak->setBorder(active ? withOpacity(P::orange(), 0.3) : P::hairline());
}

void Sidebar::paintEvent(QPaintEvent*)
{
    // The temporary painter ends with this statement, so painting is finished before the event
    // returns.
    QPainter(this).fillRect(rect(), P::sidebarFill());
}

} // namespace dictra
