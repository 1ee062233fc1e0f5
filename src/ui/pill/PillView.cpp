// SPDX-License-Identifier: MIT
#include "PillView.h"

#include "RecordingBars.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/HotkeyType.h"
#include "ui/common/Design.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Spinner.h"
#include "ui/common/Spring.h"
#include "ui/common/StyledButton.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace dictra {
namespace {

// Draws and animates a pill-shaped status display inside a fixed-size transparent widget, and
// turns pointer input into hover changes and request signals. Changes of state, hotkey and hover
// meet in refresh, which picks the branch, updates the texts, switches the page and gives both
// springs new targets. The springs' steps come back through applyRect, which moves the content and
// reports the shape, and through m_expansion, which paintEvent uses for darkness and shadow.
// Notices and live text take a shorter way through refreshTexts, which leaves branch and geometry
// alone.
constexpr QSizeF kCollapsedSize(40, 12);
// Padding between a page and the capsule's edge on each side. It is added in targetPillRect and
// taken off the available width in contentSizeFor, so both must use the same value.
constexpr int kPadH = 14;
constexpr int kPadV = 8;
constexpr int kShadowRadius = 8;
constexpr int kShadowOffsetY = 3;

} // namespace

PillView::PillView(AppStateManager& state, const HotkeyManager& hotkeys, QWidget* parent)
    : QWidget(parent), m_state(state), m_hotkeys(hotkeys), m_rectSpring(new SpringAnimation(this)),
      m_expansionSpring(new SpringAnimation(this)), m_fade(new QVariantAnimation(this))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Without tracking, move events arrive only while a button is held, and hovering could not
    // follow the pointer between the pill and the transparent area around it.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    // The pages come first: the handlers and the refresh below dereference their labels, bars and
    // opacity effect.
    buildPages();

    connect(m_rectSpring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyRect(v.toRectF()); });
    connect(m_expansionSpring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The clamp keeps a spring value beyond its target out of the alpha calculations in
        // paintEvent, which need 0 to 1.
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
        // At full opacity the effect is switched off, so the settled page is drawn directly and
        // not through the effect.
        m_contentOpacity->setEnabled(v.toReal() < 1.0);
    });

    connect(&m_state, &AppStateManager::stateChanged, this, &PillView::refresh);
    connect(&m_hotkeys, &HotkeyManager::currentHotkeyChanged, this, &PillView::refresh);
    connect(&m_hotkeys, &HotkeyManager::recordingModeChanged, this, &PillView::refresh);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, &PillView::refreshTexts);
    connect(&m_state, &AppStateManager::noticeChanged, this, [this] {
        // The timer starts before the texts are updated because refreshTexts shows a notice only
        // while the timer is active. A new notice restarts the full period, and on timeout the
        // single-shot timer is already inactive, so the normal text returns.
        m_noticeTimer->start(kNoticeMs);
        refreshTexts();
    });

    // The branch is still collapsed here, so both springs begin at the bar. If the state manager
    // is already in another state, the refresh that follows animates from there.
    m_rectSpring->jumpTo(targetPillRect());
    m_expansionSpring->jumpTo(0.0);
    refresh();
}

PillView::~PillView() = default;

QMenu* PillView::contextMenu()
{
    if (!m_menu)
        m_menu = buildMenu();
    return m_menu;
}

QString PillView::hotkeySymbolText() const
{
    return m_hotkeys.currentHotkey().shortSymbol();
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

void PillView::setLiveText(const QString& text)
{
    // Line breaks and runs of spaces become single spaces, since the label shows one line. Text
    // arriving outside a recording is dropped, so a late result cannot reappear in the next one.
    const QString line = text.simplified();
    if (m_state.state().kind() != AppState::Kind::recording || line == m_liveText)
        return;
    m_liveText = line;
    refreshTexts();
}

// Recomputes the texts and the accessible name and description from the current state. A running
// notice wins over live text, and live text wins over the standard wording.
void PillView::refreshTexts()
{
    const bool toggle = m_hotkeys.recordingMode() == RecordingMode::toggle;
    m_idleLead->setText(toggle ? tr("Click or press") : tr("Click or hold"));
    const bool notice = m_noticeTimer->isActive() && !m_state.notice().isEmpty();
    const bool editing = m_state.isEditing();
    QString recording = editing ? tr("Listening for an instruction") : tr("Recording...");
    if (!m_liveText.isEmpty()) {
        // The latest words: the beginning gives way on the left.
        const int width = m_recordingText->width() > 0 ? m_recordingText->width() : kWidth / 2;
        recording = m_recordingText->fontMetrics().elidedText(m_liveText, Qt::ElideLeft, width);
    }
    m_recordingText->setText(notice ? m_state.notice() : recording);
    m_recordingText->setToolTip(notice ? m_state.notice() : QString());
    m_transcribingText->setText(notice ? m_state.notice() : editing ? tr("Editing...") : tr("Transcribing..."));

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
        name = editing ? tr("Listening for an instruction") : tr("Recording");
        details = m_recordingText->text();
        break;
    case AppState::Kind::transcribing:
        name = tr("Transcribing");
        details = m_transcribingText->text();
        break;
    case AppState::Kind::error:
        name = tr("Dictation failed");
        // Without an error object the description stays empty and only the name reports the
        // failure.
        if (const auto& error = m_state.state().recordingError())
            details = error->errorDescription();
        break;
    }
    // Comparing first keeps repeated calls quiet: live text changes the description many times
    // while the name stays the same, so the state change and the alert go out only when the name
    // changes.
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

// Size of a branch's page without padding. Full rows are 400 - 2 * 14 = 372 wide; the others use
// their hint up to that limit, so no capsule becomes wider than the widget.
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
    // Centred horizontally and resting on the bottom edge, so the pill grows upwards. The
    // collapsed bar, for example, lies at x = (400 - 40) / 2 = 180 and y = 50 - 12 = 38.
    return {(kWidth - size.width()) / 2, kHeight - size.height(), size.width(), size.height()};
}

// Brings the whole view in line with state, hotkey and hover. It may be called at any time: the
// texts and spring targets are renewed on each call, while page switch, bars, fade and the
// expanded signal happen only when the branch changes.
void PillView::refresh()
{
    const AppState& state = m_state.state();
    const Branch previous = m_branch;
    switch (state.kind()) {
    case AppState::Kind::idle:
        // Hovering matters only in the idle state; the other states show their page wherever the
        // pointer is.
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

    // Cleared before refreshTexts reads it, so the next recording starts with the standard wording
    // and not with old words.
    if (state.kind() != AppState::Kind::recording)
        m_liveText.clear();
    // The symbol is part of the idle page, so it is set before targetPillRect measures that page
    // below.
    m_idleSymbol->setText(hotkeySymbolText());
    refreshTexts();
    setToolTip(m_branch == Branch::collapsed ? collapsedToolTip() : QString());
    if (const auto& error = state.recordingError()) {
        m_errorText->setText(error->errorDescription());
        m_retryButton->setVisible(error->isRetryable());
        m_settingsButton->setVisible(error->needsSettings());
    }

    if (m_branch != previous) {
        showOnlyPage(pageFor(m_branch));
        if (m_branch == Branch::recording)
            m_bars->start();
        else
            m_bars->stop();
        // The collapsed bar has no page to fade in. For the others the opacity drops to 0 before
        // the fade starts, so the new page does not flash at full strength first.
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
    // Retargeted even when the branch is the same, because a new hotkey symbol or text can change
    // the width of the capsule.
    m_expansionSpring->retarget(m_branch == Branch::collapsed ? 0.0 : 1.0);
    m_rectSpring->retarget(targetPillRect());
    // Lays out the page of the new branch in the present rectangle at once, without waiting for
    // the next step of the spring.
    applyRect(m_rect);
}

void PillView::showOnlyPage(QWidget* shown)
{
    // A hidden page's layout is off: rendering the view onto an overlay surface hands every child
    // its pending resize, and a hidden page laid out then would measure its texts, which loads the
    // font database into a program that has shown no text yet.
    for (QWidget* page : {m_idlePage, m_recordingPage, m_transcribingPage, m_errorPage}) {
        if (page == shown) {
            // The layout is switched on before the page is shown, so that it can place the
            // children for the coming display.
            page->layout()->setEnabled(true);
            page->show();
        } else {
            page->hide();
            page->layout()->setEnabled(false);
        }
    }
}

void PillView::applyRect(const QRectF& rect)
{
    m_rect = rect;
    // The content takes the smallest whole-pixel rectangle around the fractional shape, so no edge
    // of the pill is cut off.
    const QRect box = rect.toAlignedRect();
    m_content->setGeometry(box);
    if (QWidget* page = pageFor(m_branch)) {
        const QSize size = contentSizeFor(m_branch);
        // The page keeps its final size and stays centred while the box grows around it. In a
        // 40-pixel box a 372-pixel page starts at x = -166, so the animation uncovers it from the
        // middle instead of squeezing it.
        page->setGeometry((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
                          size.height());
    }
    update();
    emit shapeChanged();
}

QRegion PillView::paintedRegion() const
{
    // One pixel of margin covers the smoothed edge of the bar; with a shadow it is 8 on each side
    // and 3 more below. Any expansion above 0 counts, while paintEvent draws the shadow only above
    // 0.01, so the region is never too small for it.
    const qreal margin = m_expansion > 0 ? kShadowRadius : 1;
    QRectF r = m_rect.adjusted(-margin, -margin, margin, margin + (m_expansion > 0 ? kShadowOffsetY : 0));
    // The pill rests on the bottom edge, so the margin below it falls outside the widget and is
    // cut off here.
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
        // Opacity of one layer such that eight laid over each other give 20 %: 1 - 0.8^(1/8) is
        // about 0.0275, and 1 - (1 - 0.0275)^8 is 0.20 again. Further out fewer layers overlap,
        // which makes the soft edge.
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
    // Blends from 0.35 for the bar to 0.65 for the full capsule; halfway through the expansion it
    // is 0.5.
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
    // Entering the widget is not enough, because most of it can be transparent; the pointer must
    // be within 2 pixels of the drawn shape.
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
    // Each press overwrites the flag, so pressing another button during a left click cancels that
    // click.
    m_pressedInPill = event->button() == Qt::LeftButton && m_rect.contains(event->position());
    event->accept();
}

void PillView::mouseReleaseEvent(QMouseEvent* event)
{
    // The collapsed bar and the idle capsule are one button: a click starts a recording, but only
    // while the state is still idle when the click lands.
    const bool click = m_pressedInPill && event->button() == Qt::LeftButton && m_rect.contains(event->position());
    // Reset on each release, whether or not it was a click, so that one press can start at most
    // one recording.
    m_pressedInPill = false;
    if (click && (m_branch == Branch::collapsed || m_branch == Branch::idle) &&
        m_state.state().kind() == AppState::Kind::idle)
        emit startRecordingRequested();
    event->accept();
}

void PillView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once, so the state and the animations go on while the menu is open.
    contextMenu()->popup(event->globalPos());
    event->accept();
}

} // namespace dictra
