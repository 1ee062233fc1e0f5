// SPDX-License-Identifier: MIT
#include "PillView.h"

#include "RecordingBars.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/HotkeyType.h"
#include "ui/common/Design.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Palette.h"
#include "ui/common/Spinner.h"
#include "ui/common/Spring.h"
#include "ui/common/StyledButton.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace dictra {
namespace {

constexpr QSizeF kCollapsedSize(40, 12);
constexpr int kPadH = 14;
constexpr int kPadV = 8;
constexpr int kShadowRadius = 8;
constexpr int kShadowOffsetY = 3;

QColor white(qreal opacity)
{
    return withOpacity(Design::SystemColors::white(), opacity);
}

QLabel* makeText(QWidget* parent, const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

StyledButton* makeXmark(QWidget* parent, const QString& name, const QString& tip)
{
    auto* b = new StyledButton(parent);
    b->setObjectName(name);
    b->setSymbol(QStringLiteral("xmark"), 10);
    b->setForeground(white(0.6));
    b->setPadding(QMargins(2, 2, 2, 2));
    b->setToolTip(tip);
    return b;
}

QHBoxLayout* row(QWidget* page, int spacing)
{
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

PillView::PillView(AppStateManager& state, const HotkeyManager& hotkeys, QWidget* parent)
    : QWidget(parent), m_state(state), m_hotkeys(hotkeys), m_rectSpring(new SpringAnimation(this)),
      m_expansionSpring(new SpringAnimation(this)), m_fade(new QVariantAnimation(this))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    buildPages();
    buildMenu();

    connect(m_rectSpring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyRect(v.toRectF()); });
    connect(m_expansionSpring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_expansion = std::clamp(v.toReal(), 0.0, 1.0);
        update();
    });
    const auto fade = Design::Animation::stateTransition();
    m_fade->setDuration(fade.durationMs);
    m_fade->setEasingCurve(fade.curve);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_contentOpacity->setOpacity(v.toReal());
        m_contentOpacity->setEnabled(v.toReal() < 1.0);
    });

    connect(&m_state, &AppStateManager::stateChanged, this, &PillView::refresh);
    connect(&m_hotkeys, &HotkeyManager::currentHotkeyChanged, this, &PillView::refresh);
    connect(&m_hotkeys, &HotkeyManager::recordingModeChanged, this, &PillView::refresh);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, &PillView::refreshTexts);
    connect(&m_state, &AppStateManager::noticeChanged, this, [this] {
        m_noticeTimer->start(kNoticeMs);
        refreshTexts();
    });

    m_rectSpring->jumpTo(targetPillRect());
    m_expansionSpring->jumpTo(0.0);
    refresh();
}

PillView::~PillView() = default;

void PillView::buildPages()
{
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_contentOpacity = new QGraphicsOpacityEffect(m_content);
    m_contentOpacity->setOpacity(1.0);
    m_contentOpacity->setEnabled(false);
    m_content->setGraphicsEffect(m_contentOpacity);

    // Idle: the hint with the hotkey. The whole capsule is the button (see mouseReleaseEvent).
    m_idlePage = new QWidget(m_content);
    m_idlePage->setObjectName(QStringLiteral("pill.idle"));
    m_idlePage->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* idle = row(m_idlePage, 8);
    m_idleLead = makeText(m_idlePage, tr("Click or hold"), Design::font(13), white(0.7));
    idle->addWidget(m_idleLead);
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
    rec->addWidget(m_recordingText, 1);
    m_stopButton = new StyledButton(m_recordingPage);
    m_stopButton->setObjectName(QStringLiteral("pill.stop"));
    m_stopButton->setSymbol(QStringLiteral("stop.fill"), 12);
    m_stopButton->setForeground(Design::SystemColors::white());
    m_stopButton->setBackground(white(0.2), StyledButton::Shape::circle);
    m_stopButton->setPadding(QMargins(6, 6, 6, 6));
    m_stopButton->setToolTip(tr("Stop"));
    rec->addWidget(m_stopButton);
    m_cancelButton = makeXmark(m_recordingPage, QStringLiteral("pill.cancel"), tr("Cancel"));
    rec->addWidget(m_cancelButton);
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] {
        if (m_state.state().kind() == AppState::Kind::recording)
            emit stopRecordingRequested();
    });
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
    spinnerRow->addWidget(m_transcribingText);

    // Error: icon, description, Retry for retryable errors, discard.
    m_errorPage = new QWidget(m_content);
    m_errorPage->setObjectName(QStringLiteral("pill.error"));
    auto* err = row(m_errorPage, 10);
    auto* icon = new StyledButton(m_errorPage);
    icon->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), 14);
    icon->setForeground(Design::SystemColors::orange());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    err->addWidget(icon);
    m_errorText = new ElidedLabel(m_errorPage);
    m_errorText->setObjectName(QStringLiteral("pill.errorText"));
    m_errorText->setTextFont(Design::font(12));
    m_errorText->setColour(white(0.9));
    m_errorText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    err->addWidget(m_errorText, 1);
    m_retryButton = new StyledButton(m_errorPage);
    m_retryButton->setObjectName(QStringLiteral("pill.retry"));
    m_retryButton->setLabel(tr("Retry"), Design::font(11, QFont::Medium));
    m_retryButton->setForeground(Design::SystemColors::white());
    m_retryButton->setBackground(white(0.2), StyledButton::Shape::capsule);
    m_retryButton->setPadding(QMargins(10, 4, 10, 4));
    err->addWidget(m_retryButton);
    m_discardButton = makeXmark(m_errorPage, QStringLiteral("pill.discard"), tr("Discard"));
    err->addWidget(m_discardButton);
    connect(m_retryButton, &QAbstractButton::clicked, this, &PillView::retryRequested);
    connect(m_discardButton, &QAbstractButton::clicked, this, &PillView::discardRequested);

    for (QWidget* page : {m_idlePage, m_recordingPage, m_transcribingPage, m_errorPage})
        page->hide();
}

void PillView::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pill.menu"));
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #2C2C2E; color: white; border: 1px solid rgba(255,255,255,0.12); padding: 4px; }"
        "QMenu::item { padding: 5px 18px; border-radius: 4px; }"
        "QMenu::item:selected { background: #8B5CF6; }"
        "QMenu::separator { height: 1px; background: rgba(255,255,255,0.12); margin: 4px 6px; }"));
    m_menu->setFont(Design::font(13));
    QAction* settings = m_menu->addAction(tr("Settings"));
    settings->setObjectName(QStringLiteral("pill.menu.settings"));
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(tr("Quit Dictra"));
    quit->setObjectName(QStringLiteral("pill.menu.quit"));
    connect(settings, &QAction::triggered, this, &PillView::openHistoryRequested);
    connect(quit, &QAction::triggered, this, &PillView::quitRequested);
}

QString PillView::hotkeySymbolText() const
{
    return hotkey::shortSymbol(m_hotkeys.currentHotkey());
}

QString PillView::collapsedToolTip() const
{
    const bool toggle = m_hotkeys.recordingMode() == RecordingMode::toggle;
    return (toggle ? tr("Click or press %1 to start dictating") : tr("Click or hold %1 to start dictating"))
        .arg(hotkeySymbolText());
}

void PillView::setInputLevel(float rms, float peak)
{
    m_bars->setLevel(rms, peak);
}

void PillView::refreshTexts()
{
    const bool toggle = m_hotkeys.recordingMode() == RecordingMode::toggle;
    m_idleLead->setText(toggle ? tr("Click or press") : tr("Click or hold"));
    const bool notice = m_noticeTimer->isActive() && !m_state.notice().isEmpty();
    m_recordingText->setText(notice ? m_state.notice() : tr("Recording..."));
    m_recordingText->setToolTip(notice ? m_state.notice() : QString());
    m_transcribingText->setText(notice ? m_state.notice() : tr("Transcribing..."));

    // A screen reader hears the state in the pill's name and the details in its description;
    // both announce their change (NameChanged, DescriptionChanged), and a failure is an alert.
    QString name;
    QString details;
    switch (m_state.state().kind()) {
    case AppState::Kind::idle:
        name = tr("Dictation ready");
        details = collapsedToolTip();
        break;
    case AppState::Kind::recording:
        name = tr("Recording");
        details = m_recordingText->text();
        break;
    case AppState::Kind::transcribing:
        name = tr("Transcribing");
        details = m_transcribingText->text();
        break;
    case AppState::Kind::error:
        name = tr("Dictation failed");
        if (const auto& error = m_state.state().recordingError())
            details = error->errorDescription();
        break;
    }
    const bool nameChanged = name != accessibleName();
    if (nameChanged)
        setAccessibleName(name);
    if (details != accessibleDescription())
        setAccessibleDescription(details);
    if (nameChanged) {
        QAccessible::State changed;
        changed.busy = true;
        QAccessibleStateChangeEvent stateEvent(this, changed);
        QAccessible::updateAccessibility(&stateEvent);
        if (m_state.state().kind() == AppState::Kind::error) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }
}

void PillView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refresh();
}

QWidget* PillView::pageFor(Branch branch) const
{
    switch (branch) {
    case Branch::idle:
        return m_idlePage;
    case Branch::recording:
        return m_recordingPage;
    case Branch::transcribing:
        return m_transcribingPage;
    case Branch::error:
        return m_errorPage;
    case Branch::collapsed:
        break;
    }
    return nullptr;
}

QSize PillView::contentSizeFor(Branch branch) const
{
    QWidget* page = pageFor(branch);
    if (!page)
        return kCollapsedSize.toSize();
    const QSize hint = page->sizeHint();
    // The recording and error rows stretch across the whole window.
    const bool full = branch == Branch::recording || branch == Branch::error;
    return {full ? kWidth - 2 * kPadH : std::min(hint.width(), kWidth - 2 * kPadH), hint.height()};
}

QRectF PillView::targetPillRect() const
{
    QSizeF size = kCollapsedSize;
    if (m_branch != Branch::collapsed) {
        const QSize content = contentSizeFor(m_branch);
        size = QSizeF(content.width() + 2 * kPadH, content.height() + 2 * kPadV);
    }
    return {(kWidth - size.width()) / 2, kHeight - size.height(), size.width(), size.height()};
}

void PillView::refresh()
{
    const AppState& state = m_state.state();
    const Branch previous = m_branch;
    switch (state.kind()) {
    case AppState::Kind::idle:
        m_branch = m_hovering ? Branch::idle : Branch::collapsed;
        break;
    case AppState::Kind::recording:
        m_branch = Branch::recording;
        break;
    case AppState::Kind::transcribing:
        m_branch = Branch::transcribing;
        break;
    case AppState::Kind::error:
        m_branch = Branch::error;
        break;
    }

    m_idleSymbol->setText(hotkeySymbolText());
    refreshTexts();
    setToolTip(m_branch == Branch::collapsed ? collapsedToolTip() : QString());
    if (const auto& error = state.recordingError()) {
        m_errorText->setText(error->errorDescription());
        m_retryButton->setVisible(error->isRetryable());
    }

    if (m_branch != previous) {
        for (QWidget* page : {m_idlePage, m_recordingPage, m_transcribingPage, m_errorPage})
            page->setVisible(page == pageFor(m_branch));
        if (m_branch == Branch::recording)
            m_bars->start();
        else
            m_bars->stop();
        if (pageFor(m_branch) && SpringAnimation::animationsEnabled()) {
            m_contentOpacity->setEnabled(true);
            m_contentOpacity->setOpacity(0.0);
            m_fade->start();
        } else {
            m_fade->stop();
            m_contentOpacity->setOpacity(1.0);
            m_contentOpacity->setEnabled(false);
        }
        if (previous == Branch::collapsed)
            emit expanded();
    }
    m_expansionSpring->retarget(m_branch == Branch::collapsed ? 0.0 : 1.0);
    m_rectSpring->retarget(targetPillRect());
    applyRect(m_rect);
}

void PillView::applyRect(const QRectF& rect)
{
    m_rect = rect;
    const QRect box = rect.toAlignedRect();
    m_content->setGeometry(box);
    if (QWidget* page = pageFor(m_branch)) {
        const QSize size = contentSizeFor(m_branch);
        page->setGeometry((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
                          size.height());
    }
    update();
    emit shapeChanged();
}

QRegion PillView::paintedRegion() const
{
    const qreal margin = m_expansion > 0 ? kShadowRadius : 1;
    QRectF r = m_rect.adjusted(-margin, -margin, margin, margin + (m_expansion > 0 ? kShadowOffsetY : 0));
    r = r.intersected(QRectF(rect()));
    QPainterPath path;
    const qreal radius = std::min(r.height(), r.width()) / 2;
    path.addRoundedRect(r, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

bool PillView::hasRunningAnimation() const
{
    const auto running = [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; };
    return running(m_rectSpring) || running(m_expansionSpring) || running(m_fade) || m_bars->isAnimating() ||
           m_spinner->isSpinning();
}

void PillView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = m_rect;
    const qreal radius = std::min(r.height(), r.width()) / 2;

    // Soft shadow of the capsule: stacked rings whose opacity adds up to 20 % under the shape.
    if (m_expansion > 0.01) {
        const qreal layerAlpha = 1.0 - std::pow(1.0 - 0.20, 1.0 / kShadowRadius);
        for (int i = kShadowRadius; i >= 1; --i) {
            const QRectF s = r.adjusted(-i, -i, i, i).translated(0, kShadowOffsetY);
            QPainterPath path;
            path.addRoundedRect(s, s.height() / 2, s.height() / 2);
            p.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(layerAlpha * m_expansion)));
        }
    }

    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    const qreal alpha = 0.35 + (0.65 - 0.35) * m_expansion;
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)));
    // A hairline of light keeps the capsule readable on dark backgrounds.
    if (m_expansion > 0.01) {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(0.08 * m_expansion)), 1));
        p.drawPath(shape);
    }
}

void PillView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(m_rect.adjusted(-2, -2, 2, 2).contains(event->position()));
}

void PillView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PillView::mouseMoveEvent(QMouseEvent* event)
{
    // Over the transparent part of the window the pill is not hovered.
    const QRectF hot = (m_hovering ? targetPillRect().united(m_rect) : m_rect).adjusted(-2, -2, 2, 2);
    setHovering(hot.contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PillView::mousePressEvent(QMouseEvent* event)
{
    m_pressedInPill = event->button() == Qt::LeftButton && m_rect.contains(event->position());
    event->accept();
}

void PillView::mouseReleaseEvent(QMouseEvent* event)
{
    // The collapsed bar and the idle capsule are one button: a click starts a recording, but only
    // while the state is still idle when the click lands.
    const bool click = m_pressedInPill && event->button() == Qt::LeftButton && m_rect.contains(event->position());
    m_pressedInPill = false;
    if (click && (m_branch == Branch::collapsed || m_branch == Branch::idle) &&
        m_state.state().kind() == AppState::Kind::idle)
        emit startRecordingRequested();
    event->accept();
}

void PillView::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
    event->accept();
}

} // namespace dictra
