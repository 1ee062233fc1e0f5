// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/RoundedBox.h"

#include <QWidget>

class QLineEdit;
class QScrollArea;
class QScrollBar;

namespace dictra {

class IconLabel;
class TextLabel;

// A one-pixel line between panes (horizontal unless vertical is set).
class Divider final : public QWidget, public Recolourable {
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QColor colour = {}, QWidget* parent = nullptr);
    void recolour(const ColourMap& map) override { m_colour = map(m_colour); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

// A short monospaced key text on a tinted rounded chip ("Ctrl Space").
class KeyChip final : public RoundedBox {
public:
    KeyChip(const QString& text, const QColor& textColour, const QColor& fill, QWidget* parent = nullptr);
    KeyChip(const QString& text, const QFont& font, const QColor& textColour, const QColor& fill,
            QWidget* parent = nullptr);
    void setText(const QString& text);

private:
    TextLabel* m_label;
};

// The prominent filled button (white label on a colour); dimmed while disabled.
class PrimaryButton final : public ClickableBox {
public:
    PrimaryButton(const QString& text, const QColor& colour, const QFont& font, QWidget* parent = nullptr);
    // Stretches across its row with the label centred.
    void setFullWidth(int padY);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateLook();
    QColor m_colour;
};

// A permission row of the settings window: symbol, title, then "Granted" or an "Enable" link.
class PermissionRow final : public RoundedBox {
    Q_OBJECT

public:
    PermissionRow(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool isGranted() const { return m_granted; }

signals:
    // The "Enable" link was pressed.
    void enableRequested();

private:
    QString m_symbol;
    IconLabel* m_icon;
    TextLabel* m_grantedLabel;
    ClickableBox* m_enable;
    bool m_granted = false;
};

// A frameless vertical scroll area over background, holding content (resized to its width).
QScrollArea* makeScrollArea(QWidget* content, const QColor& background);

// The slim vertical scroll bar of every DictraDesk list.
void styleScrollBar(QScrollBar* bar);

// Borderless, monospaced size 13, with the placeholder in placeholderColour; Return does nothing.
void styleKeyField(QLineEdit* field, const QString& placeholder, const QColor& textColour,
                   const QColor& placeholderColour);

} // namespace dictra
