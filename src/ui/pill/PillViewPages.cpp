// SPDX-License-Identifier: MIT
// The pill's pages (idle hint, recording, transcribing, error), built once by the constructor, and
// its context menu, made on first use; PillView.cpp switches between the pages and paints the capsule.
#include "PillView.h"
#include "RecordingBars.h"
#include "ui/common/Design.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Palette.h"
#include "ui/common/Spinner.h"
#include "ui/common/StyledButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace dictra {
namespace {

// Builds the widget tree the pill shows inside its capsule, and its context menu. The pages are
// siblings under m_content, so one opacity effect covers them all; no layout on m_content places
// them, only the rows inside the pages are laid out here. The small factories keep fonts, colours
// and margins alike across the pages. Button clicks leave the view as signals, and Stop alone
// checks the shared app state first. buildPages() sets the page, label and button members, so it
// has to run before anything that uses them.
QColor white(qreal opacity)
{
    return withOpacity(Design::SystemColors::white(), opacity);
}

// The colour goes into the palette's WindowText role, which QLabel uses for plain text, so no
// style sheet is needed. palette() is read-only, hence the copy that is changed and set back. The
// parent owns the label.
QLabel* makeText(QWidget* parent, const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // Without this a label would take part in hit testing; with it, a press on the words counts as
    // a press on the widget behind them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Shared by Cancel and Discard so that both look the same. The clicked signal is left unconnected:
// the caller has to connect it.
StyledButton* makeXmark(QWidget* parent, const QString& name, const QString& tip)
{
    auto* b = new StyledButton(parent);
    b->setObjectName(name);
    b->setSymbol(QStringLiteral("cross"), 10);
    b->setForeground(white(0.6));
    b->setPadding(QMargins(2, 2, 2, 2));
    b->setToolTip(tip);
    return b;
}

// Passing the page to the constructor installs the layout on it, so call this once per page: a
// widget holds a single layout. The zero margins replace the style's defaults, which would inset
// the row.
QHBoxLayout* row(QWidget* page, int spacing)
{
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

void PillView::buildPages()
{
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_contentOpacity = new QGraphicsOpacityEffect(m_content);
    m_contentOpacity->setOpacity(1.0);
    // A disabled effect lets the content paint directly instead of through an offscreen pixmap.
    // The opacity is already 1.0, so enabling the effect changes nothing visible until a lower
    // value is set.
    m_contentOpacity->setEnabled(false);
    // m_content takes ownership of the effect here. Setting another effect later would delete this
    // one, so change the opacity on the existing object instead.
    m_content->setGraphicsEffect(m_contentOpacity);

    // Idle: the hint with the hotkey. The whole capsule is the button (see mouseReleaseEvent).
    m_idlePage = new QWidget(m_content);
    m_idlePage->setObjectName(QStringLiteral("pill.idle"));
    // This holds for the page's children too. A press lands on m_content, a plain QWidget that
    // ignores it, and so travels up to the view.
    m_idlePage->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* idle = row(m_idlePage, 8);
    m_idleLead = makeText(m_idlePage, tr("Click or hold"), Design::font(13), white(0.7));
    idle->addWidget(m_idleLead);
    // Created empty, as a label of its own, so the symbol can have its own weight and colour and
    // change without touching the words. The sentence is three widgets in a fixed order, and
    // translations of the two phrases must fit around the symbol.
    m_idleSymbol =
        makeText(m_idlePage, QString(), Design::font(13, QFont::Medium), Palette::instance().color(Token::pillHint));
    m_idleSymbol->setObjectName(QStringLiteral("pill.hotkeySymbol"));
    idle->addWidget(m_idleSymbol);
    idle->addWidget(makeText(m_idlePage, tr("to start dictating"), Design::font(13), white(0.7)));

    // Recording: bars, text, stop, cancel.
    m_recordingPage = new QWidget(m_content);
    m_recordingPage->setObjectName(QStringLiteral("pill.recording"));
    auto* rec = row(m_recordingPage, 12);
    m_bars = new RecordingBars(m_recordingPage);
    m_bars->setObjectName(QStringLiteral("pill.bars"));
    rec->addWidget(m_bars);
    m_recordingText = makeText(m_recordingPage, tr("Recording..."), Design::font(13), white(0.9));
    m_recordingText->setObjectName(QStringLiteral("pill.recordingText"));
    // The stretch factor gives the text the spare width of the row, which keeps Stop and Cancel at
    // the right end.
    rec->addWidget(m_recordingText, 1);
    m_stopButton = new StyledButton(m_recordingPage);
    m_stopButton->setObjectName(QStringLiteral("pill.stop"));
    m_stopButton->setSymbol(QStringLiteral("stop"), 12);
    m_stopButton->setForeground(Design::SystemColors::white());
    m_stopButton->setBackground(white(0.2), StyledButton::Shape::circle);
    m_stopButton->setPadding(QMargins(6, 6, 6, 6));
    m_stopButton->setToolTip(tr("Stop"));
    rec->addWidget(m_stopButton);
    m_cancelButton = makeXmark(m_recordingPage, QStringLiteral("pill.cancel"), tr("Cancel"));
    rec->addWidget(m_cancelButton);
    // A click that arrives after the state has left recording is dropped here. The state is read
    // at the moment of the click, not when the connection is made.
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] {
        if (m_state.state().kind() == AppState::Kind::recording)
            emit stopRecordingRequested();
    });
    // Forwarded without a look at the state, unlike Stop: whether there is still something to
    // cancel is for the receiver to decide.
    connect(m_cancelButton, &QAbstractButton::clicked, this, &PillView::cancelRecordingRequested);

    // Transcribing: spinner and text; nothing to press.
    m_transcribingPage = new QWidget(m_content);
    m_transcribingPage->setObjectName(QStringLiteral("pill.transcribing"));
    m_transcribingPage->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spinnerRow = row(m_transcribingPage, 10);
    m_spinner = new Spinner(m_transcribingPage, 16);
    m_spinner->setObjectName(QStringLiteral("pill.spinner"));
    spinnerRow->addWidget(m_spinner);
    m_transcribingText = makeText(m_transcribingPage, tr("Transcribing..."), Design::font(13), white(0.9));
    m_transcribingText->setObjectName(QStringLiteral("pill.transcribingText"));
    spinnerRow->addWidget(m_transcribingText);

    // Error: icon, description, Retry for retryable errors, discard.
    m_errorPage = new QWidget(m_content);
    m_errorPage->setObjectName(QStringLiteral("pill.error"));
    auto* err = row(m_errorPage, 10);
    // A button used as a mere picture: it draws the symbol, takes no mouse events and has no
    // connection. The page owns it, so no member is kept.
    auto* icon = new StyledButton(m_errorPage);
    icon->setSymbol(QStringLiteral("warning-triangle"), 14);
    icon->setForeground(Design::SystemColors::orange());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    err->addWidget(icon);
    m_errorText = new ElidedLabel(m_errorPage);
    m_errorText->setObjectName(QStringLiteral("pill.errorText"));
    m_errorText->setTextFont(Design::font(12));
    m_errorText->setColour(white(0.9));
    // Together with the stretch factor below, this gives the description the width the other
    // widgets leave. The row skips hidden widgets, so the text gains room when a button is hidden.
    m_errorText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    err->addWidget(m_errorText, 1);
    m_retryButton = new StyledButton(m_errorPage);
    m_retryButton->setObjectName(QStringLiteral("pill.retry"));
    m_retryButton->setLabel(tr("Retry"), Design::font(11, QFont::Medium));
    m_retryButton->setForeground(Design::SystemColors::white());
    m_retryButton->setBackground(white(0.2), StyledButton::Shape::capsule);
    m_retryButton->setPadding(QMargins(10, 4, 10, 4));
    err->addWidget(m_retryButton);
    // For a failure only a different choice in Settings can fix (a model the service no longer offers).
    m_settingsButton = new StyledButton(m_errorPage);
    m_settingsButton->setObjectName(QStringLiteral("pill.settings"));
    m_settingsButton->setLabel(tr("Settings"), Design::font(11, QFont::Medium));
    m_settingsButton->setAccessibleName(tr("Open Settings"));
    m_settingsButton->setForeground(Design::SystemColors::white());
    m_settingsButton->setBackground(white(0.2), StyledButton::Shape::capsule);
    m_settingsButton->setPadding(QMargins(10, 4, 10, 4));
    // A child that was never hidden explicitly appears along with its parent, so without this call
    // the button would show on the error page from the start. It now stays away until it is shown
    // explicitly.
    m_settingsButton->hide();
    err->addWidget(m_settingsButton);
    m_discardButton = makeXmark(m_errorPage, QStringLiteral("pill.discard"), tr("Discard"));
    err->addWidget(m_discardButton);
    connect(m_retryButton, &QAbstractButton::clicked, this, &PillView::retryRequested);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &PillView::openSettingsRequested);
    connect(m_discardButton, &QAbstractButton::clicked, this, &PillView::discardRequested);

    // Null stands for none of the pages. The call comes last, once all the page members are set.
    showOnlyPage(nullptr);
}

// Each call makes a new menu, owned by the view until the view is destroyed, so a caller should
// keep the pointer rather than call again. The entries only emit signals.
QMenu* PillView::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pill.menu"));
    // Once a sheet styles the items, Qt no longer draws them natively, so padding and the selected
    // colour have to be given here as well.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #2C2C2E; color: white; border: 1px solid rgba(255,255,255,0.12); padding: 4px; }"
        "QMenu::item { padding: 5px 18px; border-radius: 4px; }"
        "QMenu::item:selected { background: #8B5CF6; }"
        "QMenu::separator { height: 1px; background: rgba(255,255,255,0.12); margin: 4px 6px; }"));
    menu->setFont(Design::font(13));
    QAction* settings = menu->addAction(tr("Settings"));
    settings->setObjectName(QStringLiteral("pill.menu.settings"));
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("Quit Dictra"));
    quit->setObjectName(QStringLiteral("pill.menu.quit"));
    connect(settings, &QAction::triggered, this, &PillView::openHistoryRequested);
    connect(quit, &QAction::triggered, this, &PillView::quitRequested);
    return menu;
}

} // namespace dictra
