// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace dictra::recordingfile {

// Whether the last component of a path may be a symbolic link to the file.
enum class Links { refuse, follow };

// Opens a file for reading the way every reader of a recording does: without blocking (a FIFO
// or a device put in its place never stalls the caller), without following a link (a link in
// the recordings folder would hand over whatever it points to), and only when it is a regular
// file. On failure the text says why, in words for the user. The descriptor is blocking again
// for reading.
Expected<UniqueFd, QString> openForReading(const QByteArray& nativePath, Links links = Links::refuse);
Expected<UniqueFd, QString> openForReading(const QString& path, Links links = Links::refuse);

} // namespace dictra::recordingfile
