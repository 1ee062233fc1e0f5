// SPDX-License-Identifier: MIT
#include "RecordingError.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace dictra {

// Tells which kinds carry text in m_message. The list matches the factories in the header that
// take a QString; the other factories leave m_message empty. A kind newly given a message must be
// added here too, or operator== will treat two errors with different messages as equal.
bool RecordingError::hasMessage() const
{
    return m_kind == Kind::recordingFailed || m_kind == Kind::recordingInterrupted ||
           m_kind == Kind::transcriptionFailed || m_kind == Kind::networkError || m_kind == Kind::modelUnavailable ||
           m_kind == Kind::editNotApplied;
}

// Three kinds put a fixed prefix before their message, so networkError("Host not found") reads
// "Network error: Host not found". Kinds without a message return a fixed sentence.
QString RecordingError::errorDescription() const
{
    switch (m_kind) {
    case Kind::microphonePermissionDenied:
        return QStringLiteral("Microphone access denied");
    case Kind::microphoneUnavailable:
        return QStringLiteral("Microphone unavailable");
    case Kind::recordingFailed:
        return QStringLiteral("Recording failed: ") + m_message;
    // The message is shown without a prefix, so whoever creates this error has to pass a complete
    // sentence for the user.
    case Kind::recordingInterrupted:
        return m_message;
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed: ") + m_message;
    case Kind::transcriptionTimeout:
        return QStringLiteral("Transcription timed out");
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_message;
    case Kind::invalidAPIKey:
        return QStringLiteral("Invalid API key");
    case Kind::noAPIKey:
        return QStringLiteral("No API key configured");
    case Kind::keyringLocked:
        return QCoreApplication::translate(
            "RecordingError", "Your keyring is locked. Unlock it when asked, then press the hotkey again.");
    case Kind::keyringUnavailable:
        return QCoreApplication::translate("RecordingError", "No keyring service is running. Start one (for example "
                                                             "gnome-keyring or KWallet) so that DictraDesk can read "
                                                             "your API key.");
    case Kind::emptyTranscription:
        return QStringLiteral("No speech detected");
    // The model name is filled in after translation, which lets a translated sentence place %1
    // wherever its grammar needs it.
    case Kind::modelUnavailable:
        return QCoreApplication::translate("RecordingError",
                                           "The service does not offer the model %1 to this key (it may have been "
                                           "retired, or your project has no access to it). Choose another model in "
                                           "Settings.")
            .arg(m_message);
    case Kind::nothingHeard:
        return QCoreApplication::translate("RecordingError", "Nothing was heard");
    case Kind::editNotApplied:
        return m_message;
    }
    return {};
}

// Decides from the kind alone; the message has no influence. A new kind must be placed in one of
// the two groups, since otherwise it falls through to the final false and offers no retry.
bool RecordingError::isRetryable() const
{
    switch (m_kind) {
    case Kind::microphonePermissionDenied:
    case Kind::microphoneUnavailable:
    case Kind::invalidAPIKey:
    case Kind::noAPIKey:
    case Kind::keyringLocked:
    case Kind::keyringUnavailable:
    // Sending the same request again cannot help: another model must be chosen.
    case Kind::modelUnavailable:
    // The recording waits in the unsent list, whose Send anyway uploads it.
    case Kind::nothingHeard:
    // Nothing was recorded that a retry could send: the user starts a new recording instead.
    case Kind::recordingFailed:
    // The selection is as it was; the user says the instruction again.
    case Kind::editNotApplied:
        return false;
    case Kind::recordingInterrupted:
    case Kind::transcriptionFailed:
    case Kind::transcriptionTimeout:
    case Kind::networkError:
    case Kind::emptyTranscription:
        return true;
    }
    return false;
}

QString RecordingError::caseName() const
{
    // Q_ENUM in the header makes the enumerator names available at run time, so renaming an
    // enumerator also changes the text returned here. For a value that is no enumerator,
    // valueToKey gives null and the result is a null string.
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(static_cast<int>(m_kind)));
}

bool RecordingError::operator==(const RecordingError& other) const
{
    // Errors of different kinds are never equal, even with the same message.
    if (m_kind != other.m_kind)
        return false;
    // Messages are compared code unit by code unit, with no normalisation.
    return !hasMessage() || m_message == other.m_message;
}

} // namespace dictra
