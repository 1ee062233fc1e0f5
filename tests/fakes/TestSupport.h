// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace dictra::test {

// Removes every DictraDesk preference (the test environment points XDG_CONFIG_HOME at a
// temporary folder, so this never touches a user's settings).
void clearPreferences();

// Lines of the debug log written since the last call of clearDebugLog().
QStringList debugLogLines();
void clearDebugLog();

// Refuses to run when the preferences or the debug log would land in a user's real folders.
void requireIsolatedEnvironment();

} // namespace dictra::test
