// SPDX-License-Identifier: MIT
#include "TranscriptionError.h"

#include <QMetaEnum>
namespace dictra {

// Turns a failure into text: errorDescription() gives the sentence for the user, caseName() the
// enum's own name. A serverError with status 429 and the message "Rate limit exceeded" reads
// "Server error (429): Rate limit exceeded".
QString TranscriptionError::errorDescription() const
{
    switch (m_kind) {
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_message;
    case Kind::serverError:
        return QStringLiteral("Server error (") + QString::number(m_statusCode) + QStringLiteral("): ") + m_message;
    case Kind::alreadyInProgress:
        return QStringLiteral("Transcription already in progress");
    case Kind::timeout:
        return QStringLiteral("Transcription timed out");
    case Kind::invalidAPIKey:
        return QStringLiteral("Invalid API key");
    case Kind::noAPIKey:
        return QStringLiteral("No API key configured");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::emptyTranscription:
        return QStringLiteral("No speech detected");
    case Kind::fileNotFound:
        return QStringLiteral("Audio file not found");
    case Kind::modelNotFound:
        return QStringLiteral("The service does not offer the model %1 to this key (it may have been retired, or "
                              "your project has no access to it). Choose another model in Settings.")
            .arg(m_message);
    }
    // Reached only by a value outside the enum; a new Kind needs its own case above, or its
    // description is empty.
    return {};
}

QString TranscriptionError::caseName() const
{
    // The name comes from the meta-object, so it follows the enumerator's spelling: renaming a
    // Kind changes the trace lines.
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(static_cast<int>(m_kind)));
}

} // namespace dictra
