// SPDX-License-Identifier: MIT
#pragma once

#include "Palette.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>

namespace dictra {

// A flat button drawn entirely by hand: an optional symbol (Icons.h name) and an optional text,
// side by side, on an optional filled shape. It brightens a little under the pointer and dims
// while pressed. Tab reaches it (a click never moves the focus onto it); Space, Return and Enter
// press it, and a ring shows where the keyboard focus is. Screen readers hear its text, else its
// tooltip; one made transparent for the mouse is a picture, not a button.
class StyledButton final : public QAbstractButton, public Recolourable {
    Q_OBJECT

public:
    enum class Shape { none, roundedRect, capsule, circle };

    explicit StyledButton(QWidget* parent = nullptr);

    void setSymbol(const QString& name, qreal pointSize);
    void setLabel(const QString& text, const QFont& font);
    void setForeground(const QColor& colour);
    // A foreground that stays as it is whatever the colour scheme (white on a filled button whose
    // fill may be a scheme colour: light surface and white are the same value).
    void setFixedForeground(const QColor& colour);
    // Colour of the symbol alone (defaults to the foreground).
    void setSymbolColour(const QColor& colour);
    void setBackground(const QColor& colour, Shape shape, qreal cornerRadius = 0);
    void setPadding(const QMargins& padding);
    void setSpacing(int spacing);
    // Content alignment inside a button stretched wider than its content.
    void setContentAlignment(Qt::Alignment alignment);
    // Draw a small spinner before the text.
    void setBusy(bool busy);

    const QString& symbol() const { return m_symbol; }
    const QColor& background() const { return m_background; }
    const QColor& foreground() const { return m_foreground; }
    const QColor& symbolColour() const { return m_symbolColour.isValid() ? m_symbolColour : m_foreground; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // White text on a fixed fill (the accent) and a fixed foreground stay as they are; everything
    // else follows the scheme.
    void recolour(const ColourMap& map) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSizeF contentSize() const;
    qreal symbolBox() const;

    QString m_symbol;
    qreal m_symbolSize = 12;
    QFont m_font;
    QColor m_foreground = Qt::white;
    bool m_fixedForeground = false;
    QColor m_symbolColour;
    QColor m_background = Qt::transparent;
    Shape m_shape = Shape::none;
    qreal m_radius = 0;
    QMargins m_padding;
    int m_spacing = 6;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_hovered = false;
    bool m_busy = false;
    bool m_keyboardFocus = false;
    class Spinner* m_spinner = nullptr;
};

} // namespace dictra
