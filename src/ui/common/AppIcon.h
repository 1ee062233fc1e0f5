// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace dictra {

// The application's icon: the installed theme icon "org.dictradesk.DictraDesk" when there is one,
// otherwise the copy built into the program.
QIcon appIcon();
// The tray's small mark (drawn for 16 to 24 pixels).
QIcon trayIcon();

// Makes sure the resources of the common UI library are registered (needed once per process
// when the library is linked statically; every entry point of this library calls it).
void initCommonResources();

} // namespace dictra
