// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsWidgets.h"

#include "ui/common/Design.h"
#include "ui/common/Palette.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/TextLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace dictra {

namespace C = Design::Colors;

// Supplies the small building blocks of the settings interface: separator lines, key chips, a
// filled button, a permission row, and styling for scroll areas and key fields. The widgets take
// their colours when constructed, and an invalid divider colour falls back to the palette's
// hairline. The button and the permission row derive their look from a single state, enabled or
// granted, through one method each, which their constructors also call so that the first paint is
// right. The free functions configure Qt widgets; of these, only the scroll bar styling keeps
// listening for colour scheme changes.
Divider::Divider(Qt::Orientation orientation, QColor colour, QWidget* parent)
    : QWidget(parent), m_colour(colour.isValid() ? colour : Palette::instance().color(Token::hairline))
{
    // One pixel thick across the line and expanding along it, so a layout can stretch the divider
    // but never thicken it.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*)
{
    // The temporary painter is destroyed at the end of the statement, which ends painting before
    // the event handler returns, as Qt requires.
    QPainter(this).fillRect(rect(), m_colour);
}

KeyChip::KeyChip(const QString& text, const QColor& textColour, const QColor& fill, QWidget* parent)
    : KeyChip(text, Design::monospacedFont(12), textColour, fill, parent)
{}

KeyChip::KeyChip(const QString& text, const QFont& font, const QColor& textColour, const QColor& fill, QWidget* parent)
    : RoundedBox({fill, Qt::transparent, 4}, parent), m_label(new TextLabel(text, font, textColour))
{
    horizontal(8, 4, 0)->addWidget(m_label);
    // The fixed policy holds the chip to its size hint, so a wide row leaves it as large as its
    // text needs.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyChip::setText(const QString& text)
{
    m_label->setText(text);
}

PrimaryButton::PrimaryButton(const QString& text, const QColor& colour, const QFont& font, QWidget* parent)
    : ClickableBox({colour, Qt::transparent, 6}, parent), m_colour(colour)
{
    auto* layout = horizontal(16, 6, 0);
    auto* label = new TextLabel(text, font, Palette::instance().color(Token::white));
    Palette::keepColours(label);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    updateLook();
}

// Keeps 16 pixels at the left and right and takes only the vertical padding from the caller.
void PrimaryButton::setFullWidth(int padY)
{
    layout()->setContentsMargins(16, padY, 16, padY);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLook({m_colour, Qt::transparent, 8});
    // setLook has just put the full colour back, so the fill is worked out again; otherwise a
    // disabled button would lose its dimming.
    updateLook();
}

// Qt also sends EnabledChange when a parent is disabled, so the button dims with its surroundings
// and not only after its own setEnabled.
void PrimaryButton::changeEvent(QEvent* event)
{
    ClickableBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateLook();
}

// Both fills come from the untouched m_colour, so repeated calls do not add up. darker(112)
// divides the HSV value by 1.12: a value of 200 becomes about 179.
void PrimaryButton::updateLook()
{
    setFill(isEnabled() ? m_colour : withOpacity(m_colour, 0.35));
    setHoverFill(m_colour.darker(112));
}

// The label and the link are both created once, and setGranted switches between them. The symbol
// is stored because setSymbol needs it again with each colour change.
PermissionRow::PermissionRow(const QString& title, const QString& symbol, QWidget* parent)
    : RoundedBox({C::background(), Qt::transparent, 8}, parent), m_symbol(symbol),
      m_icon(new IconLabel(symbol, C::textTertiary(), 14, 20)),
      m_grantedLabel(new TextLabel(tr("Granted"), Design::font(12), C::success())),
      m_enable(new ClickableBox({Qt::transparent, Qt::transparent, 4}))
{
    auto* layout = horizontal(10, 8);
    layout->addWidget(m_icon);
    layout->addWidget(new TextLabel(title, Design::font(13), C::textPrimary()));
    layout->addStretch();
    layout->addWidget(m_grantedLabel);
    m_enable->setObjectName(QStringLiteral("enableButton"));
    m_enable->horizontal(4, 2, 0)->addWidget(new TextLabel(tr("Enable"), Design::font(12, QFont::Medium), C::accent()));
    m_enable->setHoverFill(withOpacity(C::accent(), 0.08));
    connect(m_enable, &ClickableBox::clicked, this, &PermissionRow::enableRequested);
    layout->addWidget(m_enable);
    setGranted(false);
}

void PermissionRow::setGranted(bool granted)
{
    m_granted = granted;
    m_icon->setSymbol(m_symbol, granted ? C::success() : C::textTertiary());
    m_grantedLabel->setVisible(granted);
    m_enable->setVisible(!granted);
}

// Give content its layout before calling this: the minimum size rule is applied only if a layout
// exists at that point, and QScrollArea expects it before setWidget. The area then owns content.
QScrollArea* makeScrollArea(QWidget* content, const QColor& background)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Tab moves through the content; the area itself is no stop (it follows the focus).
    area->setFocusPolicy(Qt::NoFocus);
    // Lets the content follow the viewport's width, which matters because the horizontal bar is
    // switched off.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Window, background);
    area->setPalette(pal);
    // The viewport is the widget behind the content, so it needs the background colour as well as
    // the area itself.
    area->viewport()->setAutoFillBackground(true);
    area->viewport()->setPalette(pal);
    content->setAutoFillBackground(false);
    // The content never shrinks below what its rows need (rows added later included): the
    // area scrolls instead.
    if (content->layout())
        content->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    area->setWidget(content);
    area->verticalScrollBar()->setSingleStep(20);
    styleScrollBar(area->verticalScrollBar());
    return area;
}

void styleScrollBar(QScrollBar* bar)
{
    // A slim overlay-style bar: a rounded thumb in the text colour on a clear track, no arrow
    // buttons; it follows the colour scheme.
    const auto apply = [bar] {
        const QColor& ink = Palette::instance().color(Token::textPrimary);
        // Three arguments fill the colour channels and leave %4 open for the opacity. An ink of
        // 20, 30, 40 gives "rgba(20, 30, 40, 0.16)" for the resting thumb and 0.3 in the last
        // place for hover.
        const QString thumb = QStringLiteral("rgba(%1, %2, %3, %4)").arg(ink.red()).arg(ink.green()).arg(ink.blue());
        bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                           " margin: 0 1px 0 1px; }"
                           "QScrollBar::handle:vertical:hover { background: %2; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                .arg(thumb.arg(0.16), thumb.arg(0.30)));
    };
    apply();
    // Passing bar as the context drops the connection when the bar is destroyed, so the lambda
    // cannot run with a dangling pointer. Each call adds a connection, so style a bar once.
    QObject::connect(&Palette::instance(), &Palette::schemeChanged, bar, apply);
}

void styleKeyField(QLineEdit* field, const QString& placeholder, const QColor& textColour,
                   const QColor& placeholderColour)
{
    field->setFrame(false);
    field->setFont(Design::monospacedFont(13));
    field->setPlaceholderText(placeholder);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field->palette();
    // A transparent base lets the row behind the field show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, textColour);
    pal.setColor(QPalette::PlaceholderText, placeholderColour);
    field->setPalette(pal);
    field->setAutoFillBackground(false);
    // Asks input methods not to store or predict the text and not to capitalise it, since a key
    // must arrive exactly as typed.
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

} // namespace dictra
