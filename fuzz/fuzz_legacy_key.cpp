// SPDX-License-Identifier: MIT
// The API key kept by older versions as base64 text: whatever is accepted must be exactly the
// input once encoded again, and every canonical base64 of UTF-8 text must be accepted.
#include "FuzzSupport.h"
#include "core/APIKeyStore.h"

#include <QStringDecoder>

using namespace dictra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString stored = QString::fromLatin1(bytes);
    const std::optional<QString> key = APIKeyStore::decodeLegacy(stored);
    if (key) {
        const QByteArray again = key->toUtf8().toBase64();
        fuzz::check(again == bytes, "base64 of the decoded key is the stored text",
                    stored + QStringLiteral(" -> ") + QString::fromLatin1(again));
        return 0;
    }

    // Refused: then it must not be the canonical base64 of valid UTF-8.
    const QByteArray decoded = QByteArray::fromBase64(bytes);
    if (decoded.toBase64() != bytes)
        return 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(decoded);
    fuzz::check(decoder.hasError(), "canonical base64 of UTF-8 text is accepted",
                stored + QStringLiteral(" -> ") + text);
    return 0;
}
