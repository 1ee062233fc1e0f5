// SPDX-License-Identifier: MIT
// Answers of the speech-to-text service. Input layout: byte 0 chooses the HTTP status, byte 1
// the Content-Type header (0xFF: the header is the body's first line), the rest is the body.
#include "FuzzSupport.h"
#include "core/transcription/TranscriptionManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <climits>
#include <cmath>

using namespace dictra;

namespace {

// The table has exactly 16 entries because it is indexed with the low four bits of byte 0 and no
// range check. Adding or dropping one means changing the mask in step. Beside real HTTP codes it
// holds values that are none, such as 0, -1 and INT_MIN.
constexpr int kStatuses[] = {200, 401, 429, 500, 400, 403, 404, 503, 0, -1, 201, 204, 299, 600, 999, INT_MIN};
// Eight entries, to match the mask of 7. They vary case, spaces, parameters and near misses:
// "APPLICATION/JSON ; x=1" must count as JSON, "application/jsonx" must not.
constexpr const char* kContentTypes[] = {
    "application/json",          "application/json; charset=utf-8",
    "text/plain; charset=utf-8", "",
    "APPLICATION/JSON ; x=1",    " application/json ",
    "application/jsonx",         "text/json",
};

// Gives the text only when the whole array is well-formed UTF-8. An empty array gives an empty
// string, not nullopt.
std::optional<QString> utf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding runs when the result is turned into a QString, so hasError() means something
    // only after this line. With auto here the error would be asked for too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without both choosing bytes there is no body, and size - 2 would wrap around to a huge
    // length.
    if (size < 2)
        return 0;
    // The high bit decides whether the table is used at all, so half of the first bytes lead to
    // status 200, where the body matters most. For example 0x06 gives 200, while 0x86 gives entry
    // 6, which is 404.
    const int status = (data[0] & 0x80) ? kStatuses[data[0] & 15] : 200;
    QByteArray body = fuzz::bytesOf(data + 2, size - 2);
    QByteArray contentType;
    if (data[1] == 0xFF) {
        // "text/json\n{}" gives the header "text/json" and the body "{}". Without a newline
        // everything is header and the body is empty.
        const qsizetype newline = body.indexOf('\n');
        contentType = body.left(newline < 0 ? body.size() : newline);
        body = newline < 0 ? QByteArray() : body.mid(newline + 1);
    } else {
        contentType = kContentTypes[data[1] & 7];
    }

    const TranscriptionManager::Result result = TranscriptionManager::interpretResponse(status, body, contentType);
    const std::optional<QString> bodyText = utf8(body);
    if (result) {
        fuzz::check(status == 200, "only status 200 gives a transcript", QString::number(status));
        const QString& transcript = result.value().text;
        fuzz::check(!transcript.isEmpty() && transcript == transcript.trimmed(), "a transcript is trimmed, not empty",
                    transcript);
        fuzz::check(bodyText.has_value(), "a transcript comes from UTF-8 text");
        const QJsonDocument answer = QJsonDocument::fromJson(body);
        const bool readAsJson = answer.isObject() && answer.object().value(QLatin1String("text")).isString();
        // Neither declared as JSON nor readable as an object with a string "text": then the
        // transcript can only be the body itself, trimmed. A JSON answer under a wrong header is
        // left out of this check.
        if (contentType.split(';').value(0).trimmed().toLower() != "application/json" && !readAsJson)
            fuzz::check(transcript == bodyText->trimmed(), "a plain answer is the transcript", transcript);
        // The length is optional, so a transcript without one passes. Zero is accepted; negative,
        // infinite and NaN values are not.
        if (const std::optional<double> seconds = result.value().audioSeconds)
            fuzz::check(readAsJson && std::isfinite(*seconds) && *seconds >= 0,
                        "the audio's seconds come from a JSON answer and are a length", QString::number(*seconds));
        return 0;
    }

    // A 200 answer declared JSON is only read through a string "text" (failing that, it is invalid).
    const bool declaredJson = contentType.split(';').value(0).trimmed().toLower() == "application/json";
    // A body that cannot be parsed gives a null document, for which isObject() is false. It
    // therefore counts as having no text, like an array or a number "text".
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const bool jsonText = document.isObject() && document.object().value(QLatin1String("text")).isString();
    const TranscriptionFailure& failure = result.error();
    fuzz::check(failure.error.has_value() && !failure.description.isEmpty(), "a refused answer says why");
    const TranscriptionError& error = *failure.error;
    switch (status) {
    case 200:
        fuzz::check(error.kind() == TranscriptionError::Kind::invalidResponse ||
                        error.kind() == TranscriptionError::Kind::emptyTranscription,
                    "status 200 fails only for an unreadable or empty answer", error.caseName());
        // Comparing the two conditions checks both directions. Declared as JSON, "[]" must give
        // invalidResponse and {"text":""} must not; the check above then leaves only
        // emptyTranscription for it.
        fuzz::check(
            (error.kind() == TranscriptionError::Kind::invalidResponse) == (!bodyText || (declaredJson && !jsonText)),
            "invalidResponse exactly for a body that is not UTF-8 or a JSON answer without a text", error.caseName());
        break;
    case 401:
        fuzz::check(error.kind() == TranscriptionError::Kind::invalidAPIKey, "401 is an invalid key", error.caseName());
        break;
    default:
        // A 404 or 400 may also be a plain server error; then it goes on to the checks below.
        if (error.kind() == TranscriptionError::Kind::modelNotFound) {
            fuzz::check(status == 404 || status == 400, "only 404 and 400 say the model is gone", error.caseName());
            fuzz::check(error.message() == QLatin1String(TranscriptionManager::kModel),
                        "the missing model is the one asked for", error.message());
            break;
        }
        // The status must come back unchanged, including 0 and INT_MIN. 201 and 204 land here too,
        // since no status but 200 counts as success.
        fuzz::check(error.kind() == TranscriptionError::Kind::serverError && error.statusCode() == status,
                    "other statuses are server errors with their status", error.caseName());
        // An excerpt of the answer (or its JSON error.message): short, one line, no controls.
        fuzz::check(error.message().size() <= TranscriptionManager::kExcerptChars + 1,
                    "a server error's message is a short excerpt", error.message());
        // Newlines and tabs belong to this category, so this also keeps the message on one line.
        for (const QChar c : error.message())
            fuzz::check(c.category() != QChar::Other_Control, "a server error's message has no control characters",
                        error.message());
        // The 429 test comes first because its message has fixed forms whatever the body holds. A
        // body of the single byte 0xFF must give "Unknown error" with status 500, but not with
        // 429.
        if (status == 429)
            fuzz::check(error.message() == QLatin1String("Rate limit exceeded") ||
                            error.message().startsWith(QLatin1String("Insufficient quota: ")),
                        "429 is a rate limit or a quota", error.message());
        else if (!bodyText)
            fuzz::check(error.message() == QLatin1String("Unknown error"), "a body that is not UTF-8 is unknown",
                        error.message());
        break;
    }
    return 0;
}
