// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/ServiceKind.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace dictra::transcriptionmodels {

// The model when none is stored: on OpenAI's service, and on a compatible server (the name
// every earlier version sent).
inline constexpr auto kOpenAiModel = "gpt-transcribe";
// The model of live dictations (streamed while the user speaks).
inline constexpr auto kOpenAiLiveModel = "gpt-live-transcribe";
inline constexpr auto kCompatibleModel = "gpt-4o-transcribe";

// The model sent when none is stored: gpt-transcribe on OpenAI's service, gpt-4o-transcribe
// (what every earlier version sent) on a compatible server.
QString defaultFor(ServiceKind kind);
// The stored model, or the default for the service.
QString effective(const QString& stored, ServiceKind kind);

// OpenAI's retired transcription models (whisper-1, gpt-4o-transcribe, gpt-4o-mini-transcribe)
// and their dated snapshots ("gpt-4o-mini-transcribe-2025-12-15"), compared in lower case.
bool isRetired(const QString& model);
// The model that takes over from a retired one on OpenAI's service; nothing for any other.
std::optional<QString> replacementFor(const QString& model);
// gpt-transcribe or the live gpt-live-transcribe (or a snapshot of either) on OpenAI's service:
// the models that take `keywords` and `languages` besides `prompt` and `language`.
bool takesHints(const QString& model, ServiceKind kind);

// The names the model list offers, gpt-transcribe first; any other name can be typed.
QStringList offered();

// A stored retired model moved to its replacement.
struct Migration {
    QString from;
    QString to;
};

// On OpenAI's service, the move of a stored retired model to its replacement, once per profile
// (migratedBefore: a marker remembers it; a retired name typed in later is the user's choice and
// stays). Writes one log line when there is a move; nothing for a compatible server or when no
// model is stored. The settings make the move (Settings::migrateRetiredModel).
std::optional<Migration> migrationFor(const QString& stored, bool migratedBefore, ServiceKind kind);

} // namespace dictra::transcriptionmodels
