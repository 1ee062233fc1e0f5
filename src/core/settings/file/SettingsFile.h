// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The preferences file itself: QSettings (organisation and application "DictraDesk"), one process
// lock for readers and writers, every write synced before it returns. Safe from any thread. The
// settings go through Settings; the history keeps its records here under a key of its own.
namespace dictra::settingsfile {

// The stored value as it is, of whatever type the file gives it; invalid when there is none.
QVariant read(const QString& key);
// False when the value did not reach the file (a read-only or full settings folder).
bool write(const QString& key, const QVariant& value);
void remove(const QString& key);
// The file that holds the preferences (for backups kept beside it, and for tests).
QString path();

} // namespace dictra::settingsfile
