// SPDX-License-Identifier: MIT
#include "RecorderError.h"

namespace dictra {

// Turns the kind of a recorder failure into the sentence shown to the user. Only the compression
// and file creation texts carry the stored reason, and file creation leaves out the colon when
// that reason is empty. The empty string at the end is reached only by a value outside the
// enumerators.
QString RecorderError::errorDescription() const
{
    switch (m_kind) {
    case Kind::compressionFailed:
        return QStringLiteral("Audio compression failed: ") + m_reason;
    case Kind::permissionDenied:
        return QStringLiteral("Microphone permission denied");
    case Kind::engineSetupFailed:
        return QStringLiteral("Failed to setup audio engine");
    case Kind::recordingInProgress:
        return QStringLiteral("Recording already in progress");
    case Kind::notRecording:
        return QStringLiteral("No recording in progress");
    case Kind::fileCreationFailed:
        return m_reason.isEmpty() ? QStringLiteral("Failed to create audio file")
                                  : QStringLiteral("Failed to create audio file: ") + m_reason;
    }
    return {};
}

} // namespace dictra
