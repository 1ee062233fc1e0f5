// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace dictra::test {

// Removes every DictraDesk preference and the history database (the test environment points
// XDG_CONFIG_HOME and XDG_DATA_HOME at temporary folders, so this never touches a user's data).
void clearPreferences();
// Removes the history database alone (its next store starts from the preferences again).
void removeHistoryDatabase();

// Lines of the debug log written since the last call of clearDebugLog().
QStringList debugLogLines();
void clearDebugLog();

// Refuses to run when the preferences or the debug log would land in a user's real folders.
void requireIsolatedEnvironment();

} // namespace dictra::test
