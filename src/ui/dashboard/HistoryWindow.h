// SPDX-License-Identifier: MIT
#pragma once

#include "ui/dashboard/HistoryView.h"

namespace dictra {

// The dashboard window: 850 x 600 (at least 700 x 500), "Dictra", resizable, minimisable and
// closable. Closing hides it; the owner keeps it, so the view keeps its tab and state.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    HistoryWindow(HistoryStore& history, HotkeyManager& hotkeys, SettingsModel& settings, Permissions& permissions,
                  Clipboard& clipboard, QWidget* parent = nullptr);

    HistoryView* view() const { return m_view; }

    // Shows the window centred on the screen under the pointer the first time, then where the
    // user left it, raised and active.
    void present();

private:
    HistoryView* m_view;
    bool m_placed = false;
};

} // namespace dictra
