// SPDX-License-Identifier: MIT
#include "core/transcription/ServiceKind.h"

#include <QUrl>

namespace dictra::servicekind {

// Sorts a base address into OpenAI's own service or a compatible server, with the environment able
// to replace the address and force the OpenAI kind.
ServiceKind of(const QString& baseAddress, const QByteArray& override)
{
    if (override.trimmed().toLower() == "openai")
        return ServiceKind::openai;
    const QUrl url(baseAddress.trimmed(), QUrl::StrictMode);
    // Only https counts: the same host over plain http is compatible, as is an address that does
    // not parse.
    if (url.isValid() && url.scheme() == QLatin1String("https") &&
        url.host().compare(QLatin1String("api.openai.com"), Qt::CaseInsensitive) == 0)
        return ServiceKind::openai;
    return ServiceKind::compatible;
}

ServiceKind forAddress(const QString& configuredAddress)
{
    const QByteArray address = qgetenv("DICTRADESK_API_BASE_URL");
    return of(address.isEmpty() ? configuredAddress : QString::fromUtf8(address), qgetenv("DICTRADESK_SERVICE_KIND"));
}

} // namespace dictra::servicekind
