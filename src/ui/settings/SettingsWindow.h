// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace dictra {

class HotkeyManager;
class Permissions;
class SettingsModel;
class SettingsView;

// The stand-alone settings window: 480 x 560, "Dictra Settings", closable only (neither
// resizable nor minimisable). Closing hides it; the owner keeps it for the next opening.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(HotkeyManager& hotkeys, SettingsModel& model, Permissions& permissions, QWidget* parent = nullptr);

    SettingsView* view() const { return m_view; }

    // Shows the window centred on the screen under the pointer the first time, then in place,
    // raised and active.
    void present();

private:
    SettingsView* m_view;
    bool m_placed = false;
};

} // namespace dictra
