// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryWindow.h"

#include "ui/common/Palette.h"
#include "ui/common/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace dictra {

HistoryWindow::HistoryWindow(HistoryStore& history, HotkeyManager& hotkeys, SettingsModel& settings,
                             Permissions& permissions, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint),
      m_view(new HistoryView(history, hotkeys, settings, permissions, clipboard))
{
    setWindowTitle(QStringLiteral("Dictra"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setMinimumSize(700, 500);
    resize(850, 600);
    Palette::instance().follow(this);
}

void HistoryWindow::present()
{
    if (!m_placed) {
        centreOnScreenUnderPointer(this);
        m_placed = true;
    }
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace dictra
