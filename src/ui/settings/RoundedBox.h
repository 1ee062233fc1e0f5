// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/Palette.h"

#include <QAccessible>
#include <QColor>
#include <QWidget>

class QBoxLayout;

namespace dictra {

// How a RoundedBox is painted.
struct BoxLook {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    qreal radius = 0;
    qreal borderWidth = 1;
};

// A panel painted as a rounded rectangle: fill, optional 1-pixel border, corner radius. Its
// children are laid out by the layout given at construction (margins = the box's padding).
class RoundedBox : public QWidget, public Recolourable {
    Q_OBJECT

public:
    using Look = BoxLook;

    explicit RoundedBox(Look look = {}, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(const Look& look);
    void setFill(const QColor& fill);
    void setBorder(const QColor& border);
    void recolour(const ColourMap& map) override;

    // Convenience: gives the box a vertical or horizontal layout with this padding and spacing.
    QBoxLayout* vertical(int padding, int spacing);
    QBoxLayout* horizontal(int padding, int spacing);
    QBoxLayout* horizontal(int padX, int padY, int spacing);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints look over the whole widget.
    void paintLook(const Look& look);

private:
    Look m_look;
};

// A plain button: a RoundedBox that acts on click (and on Space/Return when it has focus),
// drawn only by its content. hoverFill, when set, replaces the fill while the pointer is over it.
// Children never take the mouse, so the whole box is one target. Screen readers hear it as a
// button named by its labels (or its accessible name); a tab or a segment says so through its
// role and checked state.
class ClickableBox : public RoundedBox {
    Q_OBJECT

public:
    explicit ClickableBox(Look look = {}, QWidget* parent = nullptr);

    void setHoverFill(const QColor& fill);
    void recolour(const ColourMap& map) override;
    bool isHovered() const { return m_hovered; }

    // What the box is to assistive technology (QAccessible::Button unless set).
    void setAccessibleRole(QAccessible::Role role) { m_role = role; }
    QAccessible::Role accessibleRole() const { return m_role; }
    // The chosen one of a group (tab, segment); a box with a checked state is checkable.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    bool isCheckable() const { return m_checkable; }
    // Acts as a click does (nothing while disabled).
    void click();

signals:
    void clicked();

protected:
    void childEvent(QChildEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QColor m_hoverFill;
    QAccessible::Role m_role = QAccessible::Button;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_keyboardFocus = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace dictra
