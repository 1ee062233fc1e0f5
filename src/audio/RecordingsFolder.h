// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"

#include <QString>

namespace dictra {

// Why the recordings folder cannot be used: a sentence for the user.
struct RecordingsFolderError {
    QString description;
};

// The folder that holds recordings ("<data>/DictraDesk/recordings") and the names of the files
// the recorder puts there. The folder and the DictraDesk folder holding it must be real folders
// of the user's own, never symbolic links: the recorder and the recovery at start delete, offer
// and upload files there, and must never reach into a folder the user keeps other files in.
// The folders above them may be links (/home is one on some systems).
namespace recordingsfolder {

// Creates what is missing (0700) and makes the folder private; refuses a link or a folder of
// another user and then changes nothing. Returns the folder.
Expected<QString, RecordingsFolderError> prepare(const QString& folder);
// The same checks without creating or changing anything, for a folder that should already exist.
Expected<QString, RecordingsFolderError> check(const QString& folder);

// A name the recorder makes: "<UUID>_<seconds>" followed by ".wav", ".m4a", ".m4a.part" or
// ".m4a.<8 hex digits>.tmp".
bool isRecorderFileName(const QString& fileName);

} // namespace recordingsfolder
} // namespace dictra
