// SPDX-License-Identifier: MIT
#include "core/transcription/TranscriptionModels.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QRegularExpression>

namespace dictra::transcriptionmodels {
namespace {

// Chooses the transcription model name for a kind of service and recognises retired names. Names
// are compared through isSnapshotOf: isRetired and takesHints ask it, replacementFor builds on
// isRetired, and migrationFor builds on replacementFor. Nothing is stored here, so the caller of
// migrationFor has to save the new name and remember that the move was made.
constexpr const char* kRetired[] = {"whisper-1", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"};

// The name itself or a dated snapshot of it: "<base>-YYYY-MM-DD".
bool isSnapshotOf(const QString& model, const char* base)
{
    const QString name = model.trimmed().toLower();
    const QString stem = QString::fromLatin1(base);
    if (name == stem)
        return true;
    // Matched against what follows the base name. For the base gpt-4o-transcribe, the name
    // gpt-4o-transcribe-2025-03-20 leaves -2025-03-20 and matches, while gpt-4o-transcribe-test
    // leaves -test and does not. Only the digit pattern counts, not whether the date exists.
    static const QRegularExpression dated(QStringLiteral("^-\\d{4}-\\d{2}-\\d{2}$"));
    return name.startsWith(stem) && dated.match(name.mid(stem.size())).hasMatch();
}

} // namespace

QString defaultFor(ServiceKind kind)
{
    return QString::fromLatin1(kind == ServiceKind::openai ? kOpenAiModel : kCompatibleModel);
}

QString effective(const QString& stored, ServiceKind kind)
{
    const QString name = stored.trimmed();
    return name.isEmpty() ? defaultFor(kind) : name;
}

bool isRetired(const QString& model)
{
    for (const char* base : kRetired) {
        if (isSnapshotOf(model, base))
            return true;
    }
    return false;
}

std::optional<QString> replacementFor(const QString& model)
{
    if (!isRetired(model))
        return std::nullopt;
    return QString::fromLatin1(kOpenAiModel);
}

bool takesHints(const QString& model, ServiceKind kind)
{
    return kind == ServiceKind::openai && (isSnapshotOf(model, kOpenAiModel) || isSnapshotOf(model, kOpenAiLiveModel));
}

QStringList offered()
{
    return {QString::fromLatin1(kOpenAiModel), QStringLiteral("gpt-4o-transcribe"),
            QStringLiteral("gpt-4o-mini-transcribe"), QStringLiteral("whisper-1")};
}

std::optional<Migration> migrationFor(const QString& stored, bool migratedBefore, ServiceKind kind)
{
    if (kind != ServiceKind::openai || migratedBefore)
        return std::nullopt;
    const std::optional<QString> replacement = replacementFor(stored);
    if (!replacement)
        return std::nullopt;
    qCInfo(lcModels).noquote() << QStringLiteral("[TranscriptionManager] Model ") + stored.trimmed() +
                                      QStringLiteral(" is retired by OpenAI on 26 "
                                                     "February 2027; switched to ") +
                                      *replacement;
    // The old name is trimmed but keeps its case: a stored " Whisper-1 " is reported as a move
    // from Whisper-1 to gpt-transcribe.
    return Migration{stored.trimmed(), *replacement};
}

} // namespace dictra::transcriptionmodels
