// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsWindow.h"

#include "ui/common/Palette.h"
#include "ui/common/WindowPlacement.h"
#include "ui/settings/SettingsView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace dictra {

// Hosts a SettingsView in a fixed-size top-level window that its owner shows through present().
// The view's closeRequested ends in QWidget::close, as the title bar's button does, and the window
// is hidden, not deleted.
SettingsWindow::SettingsWindow(HotkeyManager& hotkeys, SettingsModel& model, Permissions& permissions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(new SettingsView(hotkeys, model, permissions))
{
    setWindowTitle(tr("Dictra Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(480, 560);
    connect(m_view, &SettingsView::closeRequested, this, &QWidget::close);
    Palette::instance().follow(this);
}

void SettingsWindow::present()
{
    // Later calls leave the window where the user moved it.
    if (!m_placed) {
        centreOnScreenUnderPointer(this);
        m_placed = true;
    }
    // Unlike show(), this also undoes a minimised state.
    showNormal();
    raise();
    activateWindow();
}

} // namespace dictra
