// SPDX-License-Identifier: MIT
#include "ui/dashboard/HomeTab.h"

#include "core/history/DictationCost.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/transcription/ServiceKind.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/ElidedLabel.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dictra {

namespace P = dashboard;
namespace D = Design;

namespace {

// Builds the home page once and then only rewrites its changing parts. The build functions create
// the sections and store pointers to the labels and boxes that vary; refresh() fills these from
// the history store and hotkey manager and recreates the recent rows. It therefore may run only
// after all sections exist, which is why the constructor calls it last. Clicks go to HistoryView,
// which switches tabs, copies text or asks for a recording.
constexpr int kRecentRows = 5;

TextLabel* caption(const QString& text)
{
    return new TextLabel(text, P::captionFont(), P::caption());
}

// Returns the card and hands its number label back through value, so the caller can keep the
// pointer and update the figure later without searching the card.
RoundedBox* metricCard(TextLabel*& value, const QString& label, const QString& symbol, const QColor& colour)
{
    auto* card = new RoundedBox({P::white(), P::hairline(), 12});
    auto* layout = card->vertical(16, 12);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(new IconLabel(symbol, colour, 16));
    iconRow->addStretch();
    layout->addLayout(iconRow);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The zero stands only until the first refresh() at the end of the constructor.
    value = new TextLabel(QStringLiteral("0"), D::roundedFont(24, QFont::Bold), P::textPrimary());
    texts->addWidget(value);
    texts->addWidget(new TextLabel(label, D::font(12), P::caption()));
    layout->addLayout(texts);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(withOpacity(P::black(), 0.05));
    // The card takes ownership of the effect.
    card->setGraphicsEffect(shadow);
    // An explicit minimum replaces the one the card's layout would ask for, so a long label or
    // figure cannot stop the three columns from shrinking evenly.
    card->setMinimumWidth(10);
    return card;
}

// The stretches at both ends keep icon and title centred however wide the button grows. The caller
// connects the click.
ClickableBox* actionButton(const QString& symbol, const QString& title, const QColor& colour)
{
    auto* button = new ClickableBox({P::white(), P::hairline(), 8});
    button->setHoverFill(P::boxFill());
    auto* layout = button->horizontal(12, 10, 8);
    layout->addStretch();
    layout->addWidget(new IconLabel(symbol, colour, 14));
    layout->addWidget(new TextLabel(title, D::font(13, QFont::Medium), P::textPrimary()));
    layout->addStretch();
    return button;
}

QString formattedMinutes(double minutes)
{
    const QLocale locale = QLocale::system();
    return HomeTab::tr("%1 min").arg(locale.toString(minutes, 'f', minutes > 0 && minutes < 10 ? 1 : 0));
}

QString formattedDollars(double dollars)
{
    if (dollars > 0 && dollars < 0.01)
        return HomeTab::tr("< $0.01");
    //: An amount in US dollars; %1 is the number with two decimals.
    return HomeTab::tr("$%1").arg(QLocale::system().toString(dollars, 'f', 2));
}

} // namespace

HomeTab::HomeTab(HistoryView& view) : m_view(view)
{
    setObjectName(QStringLiteral("homeTab"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 8);
    header->addWidget(new TextLabel(tr("Welcome to Dictra"), D::font(28, QFont::Bold), P::textPrimary()));
    header->addWidget(
        new TextLabel(tr("Voice-to-text transcription at your fingertips"), D::font(16), P::textSecondary()));
    layout->addLayout(header);
    // Kept so that setUnsentView can insert a widget into the finished page.
    m_layout = layout;
    layout->addWidget(buildStats());
    layout->addWidget(buildRecent());
    layout->addWidget(buildActions());
    // Takes up spare height at the bottom, so the sections stay together at the top in a tall
    // window.
    layout->addStretch();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(makeScrollArea(content, P::white()));
    // Must stay after the build calls: it writes through pointers that they set.
    refresh();
}

QWidget* HomeTab::buildStats()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(caption(tr("YOUR STATS")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setContentsMargins(0, 0, 0, 4); // room for the cards' shadow
    grid->addWidget(metricCard(m_totalWords, tr("Total Words"), QStringLiteral("text"), P::accent()), 0, 0);
    grid->addWidget(metricCard(m_timeSaved, tr("Time Saved"), QStringLiteral("history"), P::green()), 0, 1);
    grid->addWidget(metricCard(m_transcriptions, tr("Transcriptions"), QStringLiteral("waveform"), P::amber()), 0, 2);
    grid->addWidget(metricCard(m_monthMinutes, tr("Audio This Month"), QStringLiteral("mic.fill"), P::accent()), 1, 0);
    grid->addWidget(metricCard(m_monthCost, tr("Estimated Cost This Month"), QStringLiteral("doc.text"), P::green()), 1,
                    1);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    m_monthMinutes->setObjectName(QStringLiteral("monthMinutesValue"));
    m_monthCost->setObjectName(QStringLiteral("monthCostValue"));
    m_costNote = new TextLabel({}, D::font(11), P::caption());
    m_costNote->setObjectName(QStringLiteral("monthCostNote"));
    m_costNote->setWordWrap(true);
    grid->addWidget(m_costNote, 1, 2, Qt::AlignBottom);
    m_totalWords->setObjectName(QStringLiteral("totalWordsValue"));
    m_timeSaved->setObjectName(QStringLiteral("timeSavedValue"));
    m_transcriptions->setObjectName(QStringLiteral("transcriptionsValue"));
    layout->addLayout(grid);
    return section;
}

// Builds both states of the section, the box for an empty history and the container for rows.
// refresh() shows one and hides the other, so switching between them needs no rebuilding of the
// section.
QWidget* HomeTab::buildRecent()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->addWidget(caption(tr("RECENT ACTIVITY")));
    title->addStretch();
    m_viewAll = new ClickableBox({Qt::transparent, Qt::transparent, 4});
    m_viewAll->setObjectName(QStringLiteral("viewAllButton"));
    m_viewAll->setHoverFill(withOpacity(P::accent(), 0.08));
    m_viewAll->horizontal(4, 2, 0)->addWidget(new TextLabel(tr("View All"), D::font(12, QFont::Medium), P::accent()));
    // Goes through the view rather than the page stack, so the selected tab is recorded and
    // selectedTabChanged is emitted.
    connect(m_viewAll, &ClickableBox::clicked, this, [this] { m_view.setSelectedTab(HistoryView::historyTab); });
    title->addWidget(m_viewAll);
    layout->addLayout(title);

    auto* empty = new RoundedBox({P::boxFill(), Qt::transparent, 12});
    empty->setObjectName(QStringLiteral("recentEmptyBox"));
    auto* emptyLayout = empty->vertical(0, 8);
    // Replaces the margins set by vertical() with different ones for the sides and for top and
    // bottom.
    emptyLayout->setContentsMargins(16, 24, 16, 24);
    emptyLayout->addWidget(new IconLabel(QStringLiteral("waveform"), P::inactive(), 24), 0, Qt::AlignHCenter);
    auto* none = new TextLabel(tr("No transcriptions yet"), D::font(13), P::caption());
    none->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(none);
    // Left blank because the wording depends on the hotkey and recording mode, which refresh()
    // reads.
    m_emptyHint = new TextLabel({}, D::font(12), P::caption());
    m_emptyHint->setObjectName(QStringLiteral("recentEmptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyHint);
    m_emptyBox = empty;
    layout->addWidget(empty);

    // Starts without rows; rebuildRecentRows fills it and empties it again.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    layout->addWidget(m_rows);
    return section;
}

QWidget* HomeTab::buildActions()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(caption(tr("QUICK ACTIONS")));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    ClickableBox* record = actionButton(QStringLiteral("microphone"), tr("Record"), P::green());
    record->setObjectName(QStringLiteral("recordAction"));
    ClickableBox* history = actionButton(QStringLiteral("clock"), tr("History"), P::accent());
    history->setObjectName(QStringLiteral("historyAction"));
    ClickableBox* settings = actionButton(QStringLiteral("gear"), tr("Settings"), P::textSecondary());
    settings->setObjectName(QStringLiteral("settingsAction"));
    ClickableBox* file = actionButton(QStringLiteral("doc.text"), tr("Transcribe a File"), P::amber());
    file->setObjectName(QStringLiteral("transcribeFileAction"));
    file->setAccessibleName(tr("Transcribe a file"));
    file->setToolTip(tr("Transcribe an audio or video file; you can also drop one on this window"));
    connect(file, &ClickableBox::clicked, this, [this] { emit m_view.transcribeFileRequested(QString()); });
    connect(record, &ClickableBox::clicked, this, [this] { m_view.startRecording(); });
    connect(history, &ClickableBox::clicked, this, [this] { m_view.setSelectedTab(HistoryView::historyTab); });
    connect(settings, &ClickableBox::clicked, this, [this] { m_view.setSelectedTab(HistoryView::settingsTab); });
    row->addWidget(record, 1);
    row->addWidget(file, 1);
    row->addWidget(history, 1);
    row->addWidget(settings, 1);
    layout->addLayout(row);
    return section;
}

void HomeTab::refresh()
{
    const HistoryStore& store = m_view.historyStore();
    // Bare digits, no grouping.
    m_totalWords->setText(QString::number(store.totalWords()));
    m_timeSaved->setText(store.formattedTimeSaved());
    m_transcriptions->setText(QString::number(store.totalTranscriptions()));
    refreshCost();
    const bool empty = store.entries().isEmpty();
    m_viewAll->setVisible(!empty);
    m_emptyBox->setVisible(empty);
    m_rows->setVisible(!empty);
    const bool toggle = m_view.hotkeyManager().recordingMode() == RecordingMode::toggle;
    const QString key = m_view.hotkeyManager().currentHotkey().displayName();
    m_emptyHint->setText(toggle ? tr("Press %1 to start dictating").arg(key)
                                : tr("Hold %1 to start dictating").arg(key));
    rebuildRecentRows();
}

void HomeTab::refreshCost()
{
    using namespace dictationcost;
    const HistoryStore& store = m_view.historyStore();
    const bool official = m_view.settingsModel().serviceKind() == ServiceKind::openai;
    const PriceTable& prices = openAiPrices();
    const MonthFigures month = monthFigures(store.dailyTotals(), store.today(), prices, official);
    m_monthMinutes->setText(formattedMinutes(month.minutes));
    //: Shown instead of an amount when no minute of the month has a known price.
    m_monthCost->setText(month.priced || month.minutes == 0 ? formattedDollars(month.dollars) : tr("–"));
    QString note;
    if (!official)
        note = tr("The server in use sets its own prices: minutes only.");
    else if (month.unpricedMinutes > 0 && month.priced)
        note = tr("At OpenAI's prices of %1. %2 of models without a known price are not included.")
                   .arg(QLocale::system().toString(prices.readOn, QLocale::ShortFormat),
                        formattedMinutes(month.unpricedMinutes));
    else if (month.unpricedMinutes > 0)
        note = tr("No known price for the models used: minutes only.");
    else
        note = tr("At OpenAI's prices of %1.").arg(QLocale::system().toString(prices.readOn, QLocale::ShortFormat));
    m_costNote->setText(note);
    m_monthCost->setAccessibleName(tr("Estimated cost this month: %1. %2").arg(m_monthCost->text(), note));
}

// Index 0 is the welcome header, so inserting at 1 moves the figures from 1 to 2. The page becomes
// the view's parent. A second call would add another view rather than replace the first.
void HomeTab::setUnsentView(QWidget* view)
{
    // Under the welcome, above the figures: the first thing seen when something waits.
    m_layout->insertWidget(1, view);
}

void HomeTab::rebuildRecentRows()
{
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<TranscriptionEntry>& entries = m_view.historyStore().entries();
    const qsizetype count = std::min<qsizetype>(kRecentRows, entries.size());
    for (qsizetype i = 0; i < count; ++i) {
        const TranscriptionEntry entry = entries[i];
        auto* row = new RoundedBox({P::white(), P::hairline(), 8});
        row->setObjectName(QStringLiteral("recentEntryRow"));
        auto* layout = row->horizontal(12, 12);
        auto* time =
            new TextLabel(QLocale::system().toString(entry.timestamp.toLocalTime().time(), QLocale::ShortFormat),
                          D::monospacedFont(11), P::caption());
        time->setMinimumWidth(time->sizeHint().width());
        layout->addWidget(time);
        layout->addWidget(new dashboard::ElidedLabel(entry.text, D::font(13), P::textPrimary()), 1);
        auto* copy = new ClickableBox({Qt::transparent, Qt::transparent, 6});
        copy->setObjectName(QStringLiteral("recentCopyButton"));
        copy->setToolTip(tr("Copy"));
        copy->setHoverFill(P::chipFill());
        copy->horizontal(4, 0)->addWidget(new IconLabel(QStringLiteral("copy"), P::caption(), 11));
        connect(copy, &ClickableBox::clicked, this, [this, entry] { m_view.copyRecentEntry(entry); });
        layout->addWidget(copy);
        m_rowsLayout->addWidget(row);
    }
}

} // namespace dictra
