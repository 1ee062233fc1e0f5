// SPDX-License-Identifier: MIT
#include "core/transcription/ServiceKind.h"

#include "core/Preferences.h"

#include <QUrl>

namespace dictra::servicekind {

ServiceKind of(const QString& baseAddress, const QByteArray& override)
{
    if (override.trimmed().toLower() == "openai")
        return ServiceKind::openai;
    const QUrl url(baseAddress.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") &&
        url.host().compare(QLatin1String("api.openai.com"), Qt::CaseInsensitive) == 0)
        return ServiceKind::openai;
    return ServiceKind::compatible;
}

ServiceKind current()
{
    return of(prefs::apiBaseUrl(), qgetenv("DICTRADESK_SERVICE_KIND"));
}

} // namespace dictra::servicekind
