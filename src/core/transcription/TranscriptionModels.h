// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/ServiceKind.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace dictra::transcriptionmodels {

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

// On OpenAI's service, moves a stored retired model to its replacement, once per profile (a
// marker remembers it; a retired name typed in later is the user's choice and stays). Writes
// one log line when it moves. Nothing is written for a compatible server or when no model is
// stored.
std::optional<Migration> migrateStored(ServiceKind kind);

} // namespace dictra::transcriptionmodels
