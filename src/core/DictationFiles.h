// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace dictra {

// The one owner of a dictation's files in the recordings folder. A dictation is known by its
// recording, "<UUID>_<seconds>.wav"; beside it live the twin encoded while recording
// ("<name>.m4a.part"), the compressed copy ("<name>.m4a"), a compression in progress
// ("<name>.m4a.<8 hex>.tmp") and the segments cut for a pipelined upload ("<name>.seg<N>.m4a").
// Every path of these kinds is built here and nowhere else, and only this class deletes them.
class DictationFiles {
public:
    enum class Kind { recording, twin, compressed, temporary, segment };

    // A new recording's path in a folder: a fresh UUID and the current time in seconds.
    static QString newRecordingPath(const QString& folder);

    static QString twinPath(const QString& recording);
    static QString compressedPath(const QString& recording);
    // A unique name for an encoding that is renamed into compressedPath() once complete.
    static QString temporaryPath(const QString& recording);
    // The index-th segment (from 0) of a recording cut at its pauses.
    static QString segmentPath(const QString& recording, int index);

    // What a file name in the recordings folder is, when the recorder made it.
    static std::optional<Kind> kindOf(const QString& fileName);
    // The recording a file of any kind belongs to; empty when the name is not one of ours.
    static QString recordingOf(const QString& path);
    // Whether a file left behind is an encoding that never finished (its WAV holds the audio).
    static bool isUnfinishedEncoding(const QString& fileName);

    // The file that holds the dictation's audio now: the recording, or else its compressed copy;
    // empty when neither exists.
    static QString audioFileOf(const QString& recording);
    // When the dictation was recorded, in seconds since the epoch, from its name.
    static std::optional<qint64> recordedAtSecs(const QString& recording);

    // Every file that belongs to the dictation, that exists now.
    static QStringList filesOf(const QString& recording);
    // Deletes the encoded copies (twin, compressed, temporary, segments) and keeps the recording.
    static void removeEncodedCopies(const QString& recording);
    // Deletes all of the dictation's files. A link is removed itself; its target is left alone.
    static void removeAll(const QString& recording);
    // Deletes one file of ours without following a link; true when it is gone.
    static bool removeFile(const QString& path);
};

} // namespace dictra
