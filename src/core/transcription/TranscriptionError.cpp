#include "TranscriptionError.h"

namespace dictra {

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
    }
    return {};
}

QString TranscriptionError::caseName() const
{
    switch (m_kind) {
    case Kind::networkError:
        return QStringLiteral("networkError");
    case Kind::serverError:
        return QStringLiteral("serverError");
    case Kind::alreadyInProgress:
        return QStringLiteral("alreadyInProgress");
    case Kind::timeout:
        return QStringLiteral("timeout");
    case Kind::invalidAPIKey:
        return QStringLiteral("invalidAPIKey");
    case Kind::noAPIKey:
        return QStringLiteral("noAPIKey");
    case Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    case Kind::emptyTranscription:
        return QStringLiteral("emptyTranscription");
    case Kind::fileNotFound:
        return QStringLiteral("fileNotFound");
    }
    return {};
}

} // namespace dictra
