// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/KeyChord.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace dictra {

class Permissions;

// Where the desktop gives no global keys to observe (Wayland), the lines that bind the hotkey in
// the compositor to `dictradesk start` / `stop`, with a button that copies them; and, one line
// each, what else this desktop lacks. Hidden where nothing needs doing (X11).
class KeyBindingPanel final : public QWidget {
    Q_OBJECT

public:
    explicit KeyBindingPanel(const Permissions& permissions, QWidget* parent = nullptr);

    // Shows the lines for this hotkey, or why the compositor cannot bind it.
    void setHotkey(const KeyChord& chord);
    QString bindingText() const { return m_bindingText; }
    // Whether the panel has anything to say on this desktop.
    bool isNeeded() const;

    // The command a binding should run: "dictradesk" when that is this program on the PATH,
    // else this program's absolute path.
    static QString programForBindings();

signals:
    void copied();

private:
    const Permissions& m_permissions;
    QLabel* m_title = nullptr;
    QLabel* m_lines = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_missing = nullptr;
    QString m_bindingText;
};

} // namespace dictra
