// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <functional>

namespace dictra {

// What a screen reader learns about one of DictraDesk's hand-drawn controls: a role, a name
// (the accessible name, else the visible text, else the tooltip), the checked state of a
// checkable one and the press action. Interactive controls get the press action (and the
// focus action of every focusable widget); decorations none.
class AccessibleControl : public QAccessibleWidget {
public:
    struct Face {
        QAccessible::Role role = QAccessible::Button;
        QString text;            // what the control shows
        bool interactive = true; // offers the press action
        bool checkable = false;  // a choice among others (tab, segment)
        bool checked = false;
        std::function<void()> press; // what the press action does
    };
    using FaceReader = std::function<Face(QWidget*)>;

    AccessibleControl(QWidget* widget, FaceReader reader);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    Face face() const { return m_reader(widget()); }

    FaceReader m_reader;
};

// The visible texts of the labels inside widget, in layout order, joined by spaces.
QString labelTexts(const QWidget* widget);

// Tells assistive technology that widget's checked state changed.
void notifyCheckedChanged(QWidget* widget);

} // namespace dictra
