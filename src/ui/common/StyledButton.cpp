// SPDX-License-Identifier: MIT
#include "StyledButton.h"

#include "AccessibleControl.h"
#include "Icons.h"
#include "Spinner.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace dictra {
namespace {

// Paints a button made of an optional spinner, symbol and text on an optional shaped fill, and
// exposes it to assistive technology. The setters store the look and ask for a new layout or a
// repaint; contentSize measures the parts for both sizeHint and paintEvent, so the two must agree
// on order, widths and spacing. Hover, press and keyboard focus only alter how the stored colours
// are drawn. When the colour scheme changes, recolour() replaces the stored colours themselves.
constexpr int kSpinnerSide = 16;

// Derives the fill to draw without touching the stored colour. A fully transparent fill stays so.
// A channel of 100 goes to about 116 on hover and to 88 while pressed, and pressed wins when both
// apply.
QColor adjusted(const QColor& c, bool hovered, bool pressed)
{
    if (c.alpha() == 0)
        return c;
    // Light fills on dark ground and dark fills alike: mix toward white on hover, toward black
    // while pressed, keeping the opacity.
    const auto mix = [](const QColor& from, const QColor& to, qreal t) {
        return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                                static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                                static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t), from.alphaF());
    };
    if (pressed)
        return mix(c, QColor(0, 0, 0), 0.12);
    if (hovered) {
        QColor h = mix(c, QColor(255, 255, 255), 0.1);
        // A faint fill hardly shows a change of hue, so it also gains opacity: 10 % becomes 15 %.
        if (c.alphaF() < 0.5f)
            h.setAlphaF(std::min(1.0f, c.alphaF() * 1.5f));
        return h;
    }
    return c;
}

// Qt offers each class name in an object's hierarchy to the factory. Null for any other name lets
// Qt go on to its other factories and base classes.
QAccessibleInterface* accessibleButton(const QString& key, QObject* object)
{
    auto* button = qobject_cast<StyledButton*>(object);
    if (!button || key != QLatin1String(StyledButton::staticMetaObject.className()))
        return nullptr;
    return new AccessibleControl(button, [](QWidget* widget) {
        auto* b = static_cast<StyledButton*>(widget);
        // Evaluated each time the face is asked for, so a button made transparent for the mouse
        // later on is still reported as a graphic.
        const bool decoration = b->testAttribute(Qt::WA_TransparentForMouseEvents);
        AccessibleControl::Face face;
        face.role = decoration ? QAccessible::Graphic : QAccessible::Button;
        face.text = b->text();
        face.interactive = !decoration;
        face.checkable = b->isCheckable();
        face.checked = b->isChecked();
        // Goes through click(), so assistive technology triggers the same signals as the mouse and
        // a disabled button does nothing.
        face.press = [b] { b->click(); };
        return face;
    });
}

} // namespace

StyledButton::StyledButton(QWidget* parent) : QAbstractButton(parent)
{
    // The static initialiser installs the factory once, with the first button, however many
    // follow.
    static const bool accessible = [] {
        QAccessible::installFactory(&accessibleButton);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void StyledButton::setSymbol(const QString& name, qreal pointSize)
{
    m_symbol = name;
    m_symbolSize = pointSize;
    updateGeometry();
    update();
}

void StyledButton::setLabel(const QString& text, const QFont& f)
{
    setText(text);
    // The label has its own font, apart from the widget's. Measuring and painting both use m_font,
    // so a change through setFont() does not affect the label.
    m_font = f;
    updateGeometry();
    update();
}

void StyledButton::setForeground(const QColor& colour)
{
    m_foreground = colour;
    m_fixedForeground = false;
    update();
}

void StyledButton::setFixedForeground(const QColor& colour)
{
    // setForeground() clears the fixed flag, so the flag has to be set after it.
    setForeground(colour);
    m_fixedForeground = true;
}

void StyledButton::setSymbolColour(const QColor& colour)
{
    m_symbolColour = colour;
    update();
}

void StyledButton::setBackground(const QColor& colour, Shape shape, qreal cornerRadius)
{
    m_background = colour;
    m_shape = shape;
    m_radius = cornerRadius;
    update();
}

// Called from Palette::recolour, which repaints the widget afterwards, so no update() is needed
// here.
void StyledButton::recolour(const ColourMap& map)
{
    // An opaque fill that the map leaves alone, such as the accent, keeps its ink: white text on
    // it must not turn into the dark surface colour. A chip fill does change, F3F4F6 to 2E2E33, so
    // its text changes along with it. Must be worked out before m_background is overwritten.
    const bool fixedFill = m_background.alpha() == 255 && map(m_background) == m_background;
    m_background = map(m_background);
    if (!fixedFill && !m_fixedForeground)
        m_foreground = map(m_foreground);
    if (!fixedFill)
        m_symbolColour = map(m_symbolColour);
}

void StyledButton::setPadding(const QMargins& padding)
{
    m_padding = padding;
    updateGeometry();
}

void StyledButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
}

void StyledButton::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void StyledButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The spinner is made on first use and then kept as a child, shown or hidden with the busy
    // state.
    if (busy && !m_spinner) {
        m_spinner = new Spinner(this, kSpinnerSide);
        m_spinner->setColour(m_foreground);
    }
    if (m_spinner)
        m_spinner->setVisible(busy);
    updateGeometry();
    update();
}

qreal StyledButton::symbolBox() const
{
    // The square reserved for the symbol, a little larger than its point size: 12 gives 15.6,
    // rounded up to 16.
    return m_symbol.isEmpty() ? 0 : std::ceil(m_symbolSize * 1.3);
}

QSizeF StyledButton::contentSize() const
{
    qreal w = 0;
    qreal h = 0;
    int parts = 0;
    if (m_busy) {
        w += kSpinnerSide;
        h = kSpinnerSide;
        ++parts;
    }
    if (!m_symbol.isEmpty()) {
        w += symbolBox();
        h = std::max(h, symbolBox());
        ++parts;
    }
    if (!text().isEmpty()) {
        const QFontMetricsF fm(m_font);
        w += fm.horizontalAdvance(text());
        h = std::max(h, fm.height());
        ++parts;
    }
    // Spacing goes only between parts. Spinner 16, symbol box 16 and text 40 with a spacing of 6
    // make 72 + 12 = 84.
    if (parts > 1)
        w += m_spacing * (parts - 1);
    return {w, h};
}

QSize StyledButton::sizeHint() const
{
    const QSizeF c = contentSize();
    QSize s(static_cast<int>(std::ceil(c.width())) + m_padding.left() + m_padding.right(),
            static_cast<int>(std::ceil(c.height())) + m_padding.top() + m_padding.bottom());
    // A circle takes the longer side both ways, so that the content fits and the shape stays
    // round.
    if (m_shape == Shape::circle) {
        const int side = std::max(s.width(), s.height());
        s = QSize(side, side);
    }
    return s;
}

QSize StyledButton::minimumSizeHint() const
{
    // Layouts may not squeeze the button below its full content; the text is elided only if a
    // smaller size is forced on it.
    return sizeHint();
}

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool pressed = isDown();
    const bool hovered = m_hovered && isEnabled();
    const QRectF r = rect();

    if (m_shape != Shape::none && m_background.alpha() > 0) {
        QPainterPath path;
        switch (m_shape) {
        case Shape::circle: {
            const qreal side = std::min(r.width(), r.height());
            path.addEllipse(QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
            break;
        }
        case Shape::capsule:
            path.addRoundedRect(r, r.height() / 2, r.height() / 2);
            break;
        default:
            path.addRoundedRect(r, m_radius, m_radius);
            break;
        }
        p.fillPath(path, adjusted(m_background, hovered, pressed));
    }

    QColor fg = m_foreground;
    QColor symbolFg = symbolColour();
    // Without a fill there is nothing to tint, so the opacity of text and symbol changes instead:
    // down to 70 % while pressed, up by 35 % on hover and capped at opaque. Ink that is already
    // opaque therefore looks the same on hover.
    if (m_shape == Shape::none && (hovered || pressed)) {
        // Chromeless buttons answer the pointer through their ink.
        const float boost = pressed ? 0.7f : 1.35f;
        fg.setAlphaF(std::min(1.0f, fg.alphaF() * boost));
        symbolFg.setAlphaF(std::min(1.0f, symbolFg.alphaF() * boost));
    }

    const QRectF inner = r.marginsRemoved(QMarginsF(m_padding));
    const QSizeF content = contentSize();
    qreal x = inner.left();
    // Circles centre their content whatever the alignment; with neither centre nor right alignment
    // it starts at the left padding.
    if (m_alignment & Qt::AlignHCenter || m_shape == Shape::circle)
        x = r.left() + (r.width() - content.width()) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = inner.right() - content.width();
    const qreal cy = r.top() + m_padding.top() + (r.height() - m_padding.top() - m_padding.bottom()) / 2;
    if (m_shape == Shape::circle)
        x = r.left() + (r.width() - content.width()) / 2;

    if (m_busy && m_spinner) {
        // The spinner is a child widget and paints itself; here it is only put in its place, as
        // the first part of the row.
        m_spinner->move(static_cast<int>(x), static_cast<int>(cy - kSpinnerSide / 2.0));
        x += kSpinnerSide + m_spacing;
    }
    if (!m_symbol.isEmpty()) {
        const qreal box = symbolBox();
        // In a circle the symbol sits on the true centre, even if the top and bottom padding
        // differ.
        const qreal symbolCy = m_shape == Shape::circle ? r.center().y() : cy;
        Icons::paint(p, QRectF(x, symbolCy - box / 2, box, box), m_symbol, symbolFg, m_symbolSize);
        x += box + m_spacing;
    }
    if (!text().isEmpty()) {
        p.setFont(m_font);
        p.setPen(fg);
        const QFontMetricsF fm(m_font);
        // The text gets what the parts before it leave over; the lower bound keeps the width from
        // going negative in a very narrow button.
        const qreal available = std::max<qreal>(0, r.right() - m_padding.right() - x + 1);
        const QString shown = fm.elidedText(text(), Qt::ElideRight, available);
        p.drawText(QRectF(x, cy - fm.height() / 2, available, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.8f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The ring's pen is 2 wide and centred on its path, so an inset of 1 keeps it from being
        // cut off at the widget's edge.
        const QRectF inset = r.adjusted(1, 1, -1, -1);
        // Shapes other than the rounded rectangle get fully rounded ends, which on a square button
        // makes the ring a circle.
        const qreal radius = m_shape == Shape::roundedRect ? m_radius : std::min(inset.width(), inset.height()) / 2;
        p.drawRoundedRect(inset, radius, radius);
    }
}

void StyledButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool StyledButton::event(QEvent* event)
{
    // A decoration (transparent for the mouse) is no stop for Tab either.
    if (event->type() == QEvent::Polish && testAttribute(Qt::WA_TransparentForMouseEvents))
        setFocusPolicy(Qt::NoFocus);
    return QAbstractButton::event(event);
}

void StyledButton::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton handles Space itself; this adds Return, without modifiers.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            click();
        // An accepted key does not travel on to the parent, where a dialog could press its default
        // button as well.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void StyledButton::focusInEvent(QFocusEvent* event)
{
    // The ring is for keyboard users; a click or window activation shows none.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void StyledButton::focusOutEvent(QFocusEvent* event)
{
    // Cleared on leaving, so that the next focusInEvent decides afresh from its own reason.
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace dictra
