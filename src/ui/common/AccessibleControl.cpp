// SPDX-License-Identifier: MIT
#include "AccessibleControl.h"

#include <QLabel>

namespace dictra {

// Presents a custom-drawn widget to assistive technology as a button-like control. Role, text,
// state and actions are worked out from face() at each query, so nothing here needs refreshing
// when the widget changes; what face() does not cover is left to QAccessibleWidget.
AccessibleControl::AccessibleControl(QWidget* widget, FaceReader reader)
    : QAccessibleWidget(widget, QAccessible::Button), m_reader(std::move(reader))
{}

QAccessible::Role AccessibleControl::role() const
{
    return face().role;
}

// The name comes from the first source that has one: the explicit accessible name, the shown text
// with its white space collapsed, then the tooltip.
QString AccessibleControl::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
    const QString shown = face().text.simplified();
    return shown.isEmpty() ? widget()->toolTip() : shown;
}

QAccessible::State AccessibleControl::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const Face f = face();
    if (f.checkable) {
        s.checkable = true;
        s.checked = f.checked;
        s.selectable = true;
        s.selected = f.checked;
    }
    return s;
}

QStringList AccessibleControl::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (face().interactive && widget()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void AccessibleControl::doAction(const QString& actionName)
{
    const Face f = face();
    // Repeats the conditions of actionNames(), as a client may ask for an action that is no longer
    // offered.
    if (actionName == pressAction() && f.interactive && f.press && widget()->isEnabled()) {
        f.press();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList AccessibleControl::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

QString labelTexts(const QWidget* widget)
{
    QStringList parts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        // isHidden() is false for a label whose window is not shown yet, so its text still counts.
        // Rich text is left out because text() would return its markup.
        if (!label->isHidden() && !label->text().isEmpty() && label->textFormat() != Qt::RichText)
            parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
}

void notifyCheckedChanged(QWidget* widget)
{
    // The flags name the states that changed, not their new values, so both are true after
    // unchecking too.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace dictra
