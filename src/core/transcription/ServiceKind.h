// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace dictra {

// Whose speech-to-text service a base address reaches. OpenAI's own service takes the current
// models and their hints; any other server that speaks the same API (a local whisper server,
// another provider) gets exactly the request it has always got.
enum class ServiceKind { openai, compatible };

namespace servicekind {

// OpenAI's when the base address's host is api.openai.com, or when override is "openai" (the
// value of DICTRADESK_SERVICE_KIND, for tests and benchmarks against loopback fakes); every
// other address is a compatible server.
ServiceKind of(const QString& baseAddress, const QByteArray& override);
// The same for a configured address as a request uses it (DICTRADESK_API_BASE_URL overrides it)
// and DICTRADESK_SERVICE_KIND.
ServiceKind forAddress(const QString& configuredAddress);

} // namespace servicekind
} // namespace dictra
