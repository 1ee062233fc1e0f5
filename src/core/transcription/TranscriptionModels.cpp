// SPDX-License-Identifier: MIT
#include "core/transcription/TranscriptionModels.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/Preferences.h"

#include <QRegularExpression>

namespace dictra::transcriptionmodels {
namespace {

constexpr const char* kRetired[] = {"whisper-1", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"};

// The name itself or a dated snapshot of it: "<base>-YYYY-MM-DD".
bool isSnapshotOf(const QString& model, const char* base)
{
    const QString name = model.trimmed().toLower();
    const QString stem = QString::fromLatin1(base);
    if (name == stem)
        return true;
    static const QRegularExpression dated(QStringLiteral("^-\\d{4}-\\d{2}-\\d{2}$"));
    return name.startsWith(stem) && dated.match(name.mid(stem.size())).hasMatch();
}

} // namespace

QString defaultFor(ServiceKind kind)
{
    return QString::fromLatin1(kind == ServiceKind::openai ? prefs::kOpenAiTranscriptionModel
                                                           : prefs::kCompatibleTranscriptionModel);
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
    return QString::fromLatin1(prefs::kOpenAiTranscriptionModel);
}

bool takesHints(const QString& model, ServiceKind kind)
{
    return kind == ServiceKind::openai && (isSnapshotOf(model, prefs::kOpenAiTranscriptionModel) ||
                                           isSnapshotOf(model, prefs::kOpenAiLiveTranscriptionModel));
}

QStringList offered()
{
    return {QString::fromLatin1(prefs::kOpenAiTranscriptionModel), QStringLiteral("gpt-4o-transcribe"),
            QStringLiteral("gpt-4o-mini-transcribe"), QStringLiteral("whisper-1")};
}

std::optional<Migration> migrateStored(ServiceKind kind)
{
    if (kind != ServiceKind::openai)
        return std::nullopt;
    const QString marker = QString::fromLatin1(prefs::kTranscriptionModelMigratedFrom);
    if (prefs::readText(marker).has_value())
        return std::nullopt;
    const QString stored = prefs::transcriptionModel();
    const std::optional<QString> replacement = replacementFor(stored);
    if (!replacement)
        return std::nullopt;
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), *replacement);
    prefs::writeText(marker, stored);
    qCInfo(lcModels).noquote() << QStringLiteral("[TranscriptionManager] Model ") + stored +
                                      QStringLiteral(" is retired by OpenAI on 26 "
                                                     "February 2027; switched to ") +
                                      *replacement;
    return Migration{stored, *replacement};
}

} // namespace dictra::transcriptionmodels
