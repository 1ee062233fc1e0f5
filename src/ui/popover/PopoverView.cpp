// SPDX-License-Identifier: MIT
#include "PopoverView.h"

#include "Panel.h"
#include "core/AppState.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/HotkeyType.h"
#include "platform/clipboard/Clipboard.h"
#include "ui/common/Design.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/Palette.h"
#include "ui/common/StyledButton.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace dictra {
namespace {

// Builds the popover's panel and keeps it in step with the app state, the hotkey and the history.
// The constructor creates the widgets once through build(), connects the sources' change signals
// to the refresh methods, then runs each refresh once. A refresh reads its source anew and
// rewrites existing widgets, so refreshes can run in any order and repeatedly, but not before
// build(). Most buttons just emit a signal; Copy and the credit line are handled here, Copy by way
// of the history, the clipboard and setCopied().
QColor white(qreal opacity)
{
    return withOpacity(Design::SystemColors::white(), opacity);
}

// Most callers pass no parent: the label gets one when it is added to a layout that belongs to a
// widget, or when that layout is itself attached to one.
QLabel* makeText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// A symbol drawn as a fixed-size label.
QWidget* makeSymbol(const QString& name, qreal size, const QColor& colour)
{
    // Created without a parent, so the caller must add it to a layout, which brings it under a
    // widget that deletes it.
    auto* icon = new StyledButton;
    icon->setSymbol(name, size);
    icon->setForeground(colour);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setCursor(Qt::ArrowCursor);
    return icon;
}

// The layout is installed on the owner, which must not have one yet. Left out, the margins are
// zero and not the style's defaults.
QHBoxLayout* hbox(QWidget* owner, int spacing, QMargins margins = {})
{
    auto* l = new QHBoxLayout(owner);
    l->setSpacing(spacing);
    l->setContentsMargins(margins);
    return l;
}

} // namespace

// The state, hotkey manager and history are kept by reference and not owned, so they must outlive
// the view.
PopoverView::PopoverView(AppStateManager& state, const HotkeyManager& hotkeys, HistoryStore& history,
                         Clipboard& clipboard, const QString& authorPage, QWidget* parent)
    : QWidget(parent), m_state(state), m_hotkeys(hotkeys), m_history(history), m_clipboard(clipboard),
      m_authorPage(authorPage)
{
    setObjectName(QStringLiteral("PopoverView"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come before the connections and refreshes below, since those slots write to labels
    // that build() creates.
    build();
    connect(&m_state, &AppStateManager::stateChanged, this, &PopoverView::refreshState);
    connect(&m_hotkeys, &HotkeyManager::currentHotkeyChanged, this, &PopoverView::refreshHint);
    connect(&m_hotkeys, &HotkeyManager::recordingModeChanged, this, &PopoverView::refreshHint);
    connect(&m_history, &HistoryStore::entriesChanged, this, &PopoverView::refreshHistory);
    // The signals announce later changes only, so the first values are fetched here by hand.
    refreshState();
    refreshHint();
    refreshHistory();
}

// Returns a header without a parent, which build() hands to the root layout. It also sets
// m_badgeDot and m_badgeText, which refreshState() needs.
QWidget* PopoverView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = hbox(header, 8, QMargins(16, 14, 16, 14));
    row->addWidget(makeSymbol(QStringLiteral("waveform"), 16, Palette::instance().color(Token::accent)));
    row->addWidget(
        makeText(QStringLiteral("Dictra"), Design::font(14, QFont::DemiBold), Palette::instance().color(Token::white)));
    // Takes up the spare width, so the title stays at the left and the gear and badge at the
    // right.
    row->addStretch(1);

    auto* settings = new StyledButton;
    settings->setObjectName(QStringLiteral("popover.settings"));
    settings->setSymbol(QStringLiteral("gear"), 13);
    settings->setForeground(white(0.55));
    settings->setBackground(Qt::transparent, StyledButton::Shape::circle);
    settings->setPadding(QMargins(4, 4, 4, 4));
    settings->setToolTip(tr("Settings"));
    connect(settings, &QAbstractButton::clicked, this, &PopoverView::openSettingsRequested);
    row->addWidget(settings);

    // Panel limits the radius to half its smaller side, so a badge less than 20 px high gets fully
    // round ends: at 18 px the radius drawn is 9.
    auto* badge = new Panel(white(0.1), 10);
    badge->setObjectName(QStringLiteral("popover.badge"));
    auto* badgeRow = hbox(badge, 5, QMargins(8, 4, 8, 4));
    // A radius of 3 on the 6 x 6 px set below makes a circle. The green is only a starting value,
    // replaced by the first refreshState().
    m_badgeDot = new Panel(Design::SystemColors::green(), 3);
    m_badgeDot->setFixedSize(6, 6);
    badgeRow->addWidget(m_badgeDot);
    m_badgeText = makeText(QString(), Design::font(10, QFont::Medium), white(0.8));
    m_badgeText->setObjectName(QStringLiteral("popover.badgeText"));
    badgeRow->addWidget(m_badgeText);
    row->addWidget(badge);
    return header;
}

// Header and divider sit directly in the root column and stay put; everything below them goes into
// the scroll area, which takes the remaining height.
void PopoverView::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    auto* divider = new Panel(white(0.1), 0);
    divider->setFixedHeight(1);
    root->addWidget(divider);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the body follow the viewport's width, so its content grows in height and scrolls
    // vertically. Without it the body would keep the size of its own hint.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the viewport and the body inside it. Both must be transparent,
    // or they would cover the rounded background that paintEvent() draws.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.25); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // Kept so that setUnsentView() can later insert a widget above the sections built here.
    m_column = column;

    // Recording section.
    auto* recording = new QVBoxLayout;
    recording->setSpacing(12);
    m_hint = makeText(QString(), Design::font(12), white(0.6));
    m_hint->setObjectName(QStringLiteral("popover.hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    recording->addWidget(m_hint);
    auto* start = new StyledButton;
    start->setObjectName(QStringLiteral("popover.start"));
    start->setSymbol(QStringLiteral("microphone"), 16);
    start->setLabel(tr("Start Recording"), Design::font(13, QFont::Medium));
    start->setSpacing(8);
    start->setForeground(Palette::instance().color(Token::white));
    start->setBackground(Palette::instance().color(Token::green), StyledButton::Shape::roundedRect, 10);
    start->setPadding(QMargins(12, 12, 12, 12));
    start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(start, &QAbstractButton::clicked, this, &PopoverView::startRecordingRequested);
    recording->addWidget(start);
    column->addLayout(recording);

    // Today's figures.
    auto* figures = new Panel(white(0.05), 8);
    figures->setObjectName(QStringLiteral("popover.figures"));
    auto* figureRow = hbox(figures, 16, QMargins(16, 10, 16, 10));
    // This stretch and its twin after the words figure centre the two figures in the panel.
    figureRow->addStretch(1);
    // The first parameter is a reference to a member pointer: the lambda creates the number label
    // and stores it there, so that refreshHistory() can update it. The "0" shows only until then.
    const auto statPill = [&](QLabel*& value, const QString& label) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        value = makeText(QStringLiteral("0"), Design::roundedFont(14, QFont::Bold),
                         Palette::instance().color(Token::white));
        // Number and caption differ in font size; aligning both on the baseline makes them read as
        // one line.
        pair->addWidget(value, 0, Qt::AlignBaseline);
        pair->addWidget(makeText(label, Design::font(11), white(0.5)), 0, Qt::AlignBaseline);
        figureRow->addLayout(pair);
    };
    statPill(m_entryCount, QStringLiteral("entries"));
    m_entryCount->setObjectName(QStringLiteral("popover.entryCount"));
    figureRow->addWidget(makeText(QStringLiteral("\u2022"), Design::font(12), white(0.3)));
    statPill(m_wordCount, QStringLiteral("words"));
    m_wordCount->setObjectName(QStringLiteral("popover.wordCount"));
    figureRow->addStretch(1);
    column->addWidget(figures);

    // Newest transcription.
    m_recentCard = new Panel(white(0.05), 10);
    m_recentCard->setObjectName(QStringLiteral("popover.recent"));
    auto* card = new QVBoxLayout(m_recentCard);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(makeText(tr("Recent:"), Design::font(11, QFont::Medium), white(0.5)));
    top->addStretch(1);
    m_recentTime = makeText(QString(), Design::monospacedFont(10), white(0.4));
    m_recentTime->setObjectName(QStringLiteral("popover.recentTime"));
    top->addWidget(m_recentTime);
    card->addLayout(top);
    auto* textRow = new QHBoxLayout;
    textRow->setSpacing(12);
    m_recentText = new ElidedLabel;
    m_recentText->setObjectName(QStringLiteral("popover.recentText"));
    m_recentText->setTextFont(Design::font(12));
    m_recentText->setColour(white(0.8));
    // Limits only what the card displays. copyNewest() takes its text from the history, so a
    // longer transcription is still copied whole.
    m_recentText->setMaxLines(3);
    m_recentText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textRow->addWidget(m_recentText, 1, Qt::AlignTop);
    m_copyButton = new StyledButton;
    m_copyButton->setObjectName(QStringLiteral("popover.copy"));
    // A fixed size keeps the row from shifting when the symbol changes between copy and check.
    m_copyButton->setFixedSize(28, 28);
    m_copyButton->setBackground(white(0.1), StyledButton::Shape::roundedRect, 6);
    m_copyButton->setToolTip(tr("Copy"));
    connect(m_copyButton, &QAbstractButton::clicked, this, &PopoverView::copyNewest);
    textRow->addWidget(m_copyButton, 0, Qt::AlignTop);
    card->addLayout(textRow);
    column->addWidget(m_recentCard);
    // Gives the button its first symbol and colour, so it must follow the creation of
    // m_copyButton.
    setCopied(false);

    // Footer.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto* dashboard = new StyledButton;
    dashboard->setObjectName(QStringLiteral("popover.dashboard"));
    dashboard->setSymbol(QStringLiteral("stacked-rows"), 11);
    dashboard->setLabel(tr("Open Dashboard"), Design::font(12, QFont::Medium));
    dashboard->setForeground(Palette::instance().color(Token::white));
    dashboard->setBackground(Palette::instance().color(Token::accent), StyledButton::Shape::roundedRect, 8);
    dashboard->setPadding(QMargins(12, 10, 12, 10));
    dashboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(dashboard, &QAbstractButton::clicked, this, &PopoverView::openHistoryRequested);
    actions->addWidget(dashboard, 1);
    auto* quit = new StyledButton;
    quit->setObjectName(QStringLiteral("popover.quit"));
    quit->setSymbol(QStringLiteral("power"), 11);
    quit->setLabel(tr("Quit"), Design::font(12, QFont::Medium));
    quit->setForeground(white(0.7));
    quit->setBackground(white(0.1), StyledButton::Shape::roundedRect, 8);
    quit->setPadding(QMargins(16, 10, 16, 10));
    connect(quit, &QAbstractButton::clicked, this, &PopoverView::quitRequested);
    actions->addWidget(quit);
    column->addLayout(actions);

    auto* credit = new StyledButton;
    credit->setObjectName(QStringLiteral("popover.credit"));
    credit->setLabel(tr("DictraDesk \u00B7 made by the DictraDesk project"), Design::font(10));
    credit->setForeground(white(0.4));
    credit->setToolTip(m_authorPage);
    // The address is read at the moment of the click. The scheme is tested as well because a bare
    // word such as "about" parses as a valid relative URL; without a scheme the click does
    // nothing.
    connect(credit, &QAbstractButton::clicked, this, [this] {
        const QUrl url(m_authorPage);
        if (url.isValid() && !url.scheme().isEmpty())
            QDesktopServices::openUrl(url);
    });
    column->addWidget(credit, 0, Qt::AlignHCenter);
    // Absorbs spare height when the content is shorter than the viewport, which keeps the sections
    // together at the top.
    column->addStretch(1);

    // The scroll area takes ownership of the body. Qt wants the body's layout in place before this
    // call, so it comes after the sections are built.
    scroll->setWidget(body);
    root->addWidget(scroll, 1);
}

void PopoverView::refreshState()
{
    const bool idle = m_state.state().kind() == AppState::Kind::idle;
    QString label;
    // There is no default branch, so a compiler can warn when a new kind is added without a label;
    // until it has one, the badge text would be empty.
    switch (m_state.state().kind()) {
    case AppState::Kind::idle:
        label = tr("Ready");
        break;
    case AppState::Kind::recording:
        label = tr("Recording");
        break;
    case AppState::Kind::transcribing:
        label = tr("Transcribing");
        break;
    case AppState::Kind::error:
        label = tr("Error");
        break;
    }
    m_badgeText->setText(label);
    // Green stands for idle alone; recording, transcribing and error share orange. The cast is
    // unchecked and relies on buildHeader() having made the dot a Panel.
    static_cast<Panel*>(m_badgeDot)->setFill(idle ? Design::SystemColors::green() : Design::SystemColors::orange());
}

// Toggle mode gets the "Press" wording and any other mode "Hold". Two whole sentences with a
// placeholder let a translation put the key where its grammar needs it.
void PopoverView::refreshHint()
{
    const QString key = m_hotkeys.currentHotkey().shortSymbol();
    if (m_hotkeys.recordingMode() == RecordingMode::toggle)
        m_hint->setText(tr("Press %1 to start or stop recording").arg(key));
    else
        m_hint->setText(tr("Hold %1 to start recording").arg(key));
}

// Index 0 puts the view above the recording section, and the scrolled body becomes its parent. A
// second call adds another view on top and does not remove the first.
void PopoverView::setUnsentView(QWidget* view)
{
    m_column->insertWidget(0, view);
}

void PopoverView::refreshHistory()
{
    m_entryCount->setText(QString::number(m_history.todayEntryCount()));
    m_wordCount->setText(QString::number(m_history.todayWordCount()));
    const auto& entries = m_history.entries();
    // With an empty history the card disappears and its old texts stay unseen in the labels. The
    // counts above are written in either case.
    m_recentCard->setVisible(!entries.isEmpty());
    if (entries.isEmpty())
        return;
    // Relies on the history keeping its newest entry first, as copyNewest() does too. The
    // reference is used only within this call and must not be stored, since the list can change.
    const TranscriptionEntry& newest = entries.first();
    m_recentText->setText(newest.text);
    // The timestamp is converted to local time, then shown in the system's short format without a
    // date.
    m_recentTime->setText(QLocale::system().toString(newest.timestamp.toLocalTime().time(), QLocale::ShortFormat));
}

// The list is read again at the click, so what is copied is the newest entry at that moment. The
// check for an empty list protects first(), which requires an element.
void PopoverView::copyNewest()
{
    const auto& entries = m_history.entries();
    if (entries.isEmpty())
        return;
    // Straight to the clipboard, without the paste keystroke. A refused write shows no check.
    if (!m_clipboard.setText(entries.first().text))
        return;
    // Copies in quick succession overlap. If the delay were 1500 ms, copies at 0 and 1000 ms would
    // lose the check at 1500, when the first timer fires; the second, at 2500, would change
    // nothing. Passing this as context drops a pending timer when the view is destroyed.
    setCopied(true);
    // Every copy has its own timer; none is cancelled.
    QTimer::singleShot(m_copyFeedbackMs, this, [this] { setCopied(false); });
}

// Sets symbol and colour together with m_copiedLast, so the flag and the button agree as long as
// changes go through here. Repeating a call with the same value does no harm.
void PopoverView::setCopied(bool copied)
{
    m_copiedLast = copied;
    if (copied) {
        m_copyButton->setSymbol(QStringLiteral("check"), 12);
        m_copyButton->setForeground(Design::SystemColors::green());
    } else {
        m_copyButton->setSymbol(QStringLiteral("copy"), 12);
        m_copyButton->setForeground(white(0.6));
    }
}

void PopoverView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 px pen is centred on its path. Inset by half a pixel, the left edge of the line covers 0
    // to 1 exactly; on the bare rectangle its outer half would be clipped and the rest blurred.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, Palette::instance().color(Token::darkPanel));
    p.setPen(QPen(white(0.1), 1));
    // The painter has no brush, so this strokes the border only, over the fill drawn before it.
    p.drawPath(path);
}

void PopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The hotkey and today's date are read afresh whenever the popover opens.
    refreshHint();
    // Today's counts go out of date at midnight without any change to the entries, so
    // entriesChanged alone would not correct them. The badge is not refreshed here; it depends on
    // stateChanged.
    refreshHistory();
}

} // namespace dictra
