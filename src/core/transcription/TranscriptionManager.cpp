// SPDX-License-Identifier: MIT
#include "TranscriptionManager.h"

#include "TranscriptionWorker.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace dictra {
namespace {

using Result = TranscriptionManager::Result;

using transcription_detail::failWith;

// Hands recordings to a worker on a thread of its own and supplies the functions that build the
// form and read the answer. start() claims m_busy, copies the settings of that moment into a Job
// and queues it on the worker, so the caller does not wait. interpretResponse() sorts an answer by
// status and leaves the body to readTranscript() on success, or to jsonError(), isModelGone() and
// excerpt() on failure. endpointFor() vets the base address before a path is added, and
// multipartFrame() lays out the form around the audio.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The shortest decimal form that reads back to the same double, always with a fraction: 45.0, 52.5.
QString secondsText(double seconds)
{
    if (!std::isfinite(seconds))
        return QString::number(seconds);
    // Fixed notation can need over 300 characters for the largest and smallest doubles, which this
    // holds.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(seconds, 'g', 17);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // std::to_chars writes 45.0 as "45", so the fraction is added by hand.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QByteArray mediaTypeOf(const QByteArray& contentTypeHeader)
{
    // "Application/JSON; charset=utf-8" becomes "application/json", so callers can compare with a
    // plain lowercase name.
    return contentTypeHeader.split(';').value(0).trimmed().toLower();
}

// The error document the service sends with its error answers:
// {"error": {"message": "...", "type": "...", "code": "..."}}.
struct JsonError {
    std::optional<QString> message; // shortened to an excerpt
    QString type;
    QString code;
};

// The fields stay empty when the body is not JSON or its "error" is not an object;
// interpretResponse() then falls back to an excerpt of the raw body.
JsonError jsonError(const QByteArray& body)
{
    JsonError result;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.isObject() ? document.object().value(QLatin1String("error")) : QJsonValue();
    if (!error.isObject())
        return result;
    const QJsonObject object = error.toObject();
    result.type = object.value(QLatin1String("type")).toString();
    result.code = object.value(QLatin1String("code")).toString();
    const QJsonValue message = object.value(QLatin1String("message"));
    // No content type is passed, so the message is treated as plain text: its whitespace is
    // collapsed and its length limited, but tags in it are kept.
    if (message.isString())
        result.message = TranscriptionManager::excerpt(message.toString().toUtf8(), QByteArray());
    return result;
}

// The answer to a request for a model the service does not offer (any more): 404 with the code
// "model_not_found", or 400 with that code or a message that says the model (named, or "the/this
// model has been") is deprecated or shut down. A 400 about a parameter that is deprecated for the
// model stays a server error.
bool isModelGone(int status, const JsonError& json, const QString& model)
{
    if (json.code == QLatin1String("model_not_found"))
        return status == 404 || status == 400;
    if (status != 400 || !json.message)
        return false;
    const QString message = json.message->toLower();
    // "This model has been shut down" counts without the model's name. "Parameter x is deprecated"
    // does not, since it neither names the model nor contains "model has been".
    const bool aboutTheModel =
        (!model.isEmpty() && message.contains(model.toLower())) || message.contains(QLatin1String("model has been"));
    return aboutTheModel &&
           (message.contains(QLatin1String("deprecated")) || message.contains(QLatin1String("shut down")) ||
            message.contains(QLatin1String("shutdown")));
}

// The audio's length from a JSON answer's usage: {"type": "duration", "seconds": 3.2}.
std::optional<double> durationOf(const QJsonObject& answer)
{
    // A missing usage becomes an empty object here, so its type does not match and no duration is
    // reported.
    const QJsonObject usage = answer.value(QLatin1String("usage")).toObject();
    const QJsonValue seconds = usage.value(QLatin1String("seconds"));
    if (usage.value(QLatin1String("type")).toString() != QLatin1String("duration") || !seconds.isDouble())
        return std::nullopt;
    const double value = seconds.toDouble();
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// A 200 answer: JSON ({"text": ..., "usage": ...}) or the plain text of a compatible server.
Result readTranscript(const QByteArray& body, const QByteArray& contentTypeHeader, const QString& model)
{
    // Checked before anything else, so bytes that are not valid UTF-8 are refused whether the
    // answer is JSON or plain text.
    const std::optional<QString> text = decodeUtf8(body);
    if (!text)
        return failWith(TranscriptionError::invalidResponse());
    Transcript transcript(*text, std::nullopt, model);
    const bool declaredJson = mediaTypeOf(contentTypeHeader) == "application/json";
    // A server that sends the JSON we asked for under another content type is read as JSON
    // too; a plain text that merely starts with a brace is kept as text.
    QJsonParseError parseError{};
    // Parsed whatever the content type says, because the test below needs to know if the body is
    // an object with a string "text".
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const bool jsonObject = parseError.error == QJsonParseError::NoError && document.isObject();
    if (declaredJson || (jsonObject && document.object().value(QLatin1String("text")).isString())) {
        // Declared JSON: the text is its string "text", or the answer is not one we asked for
        // (an error document, null, a number, an array) and nothing of it may be pasted.
        const QJsonValue value = jsonObject ? document.object().value(QLatin1String("text")) : QJsonValue();
        if (!value.isString())
            return failWith(TranscriptionError::invalidResponse());
        transcript.text = value.toString();
        transcript.audioSeconds = durationOf(document.object());
    }
    // Trimmed before the test for emptiness, so an answer of only spaces or line breaks is
    // reported as no speech.
    transcript.text = transcript.text.trimmed();
    if (transcript.text.isEmpty())
        return failWith(TranscriptionError::emptyTranscription());
    return transcript;
}

} // namespace

// The worker gets no parent, because an object with a parent cannot be moved to another thread. It
// is given m_busy, the flag start() claims.
TranscriptionManager::TranscriptionManager(KeyProvider keyProvider, QObject* parent)
    : QObject(parent), m_worker(new transcription_detail::Worker(std::move(keyProvider), m_busy))
{
    m_thread.setObjectName(QStringLiteral("TranscriptionManager"));
    m_worker->moveToThread(&m_thread);
    // Deleted on its own thread when the thread ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TranscriptionManager::~TranscriptionManager()
{
    // quit() lets the handler that is running return before the event loop ends, and wait() blocks
    // until then. Destroying a QThread that still runs would abort the program.
    m_thread.quit();
    m_thread.wait();
}

void TranscriptionManager::transcribe(const QString& audioPath, std::function<void(Result)> done,
                                      TranscriptionOptions options)
{
    start(audioPath, nullptr, std::move(done), std::move(options));
}

void TranscriptionManager::transcribeOpened(UniqueFd file, const QString& name, std::function<void(Result)> done,
                                            TranscriptionOptions options)
{
    // The caller gives up the descriptor, which travels with the job from here on; name stands
    // where transcribe() passes the path.
    start(name, std::make_shared<UniqueFd>(std::move(file)), std::move(done), std::move(options));
}

void TranscriptionManager::start(const QString& audioPath, std::shared_ptr<UniqueFd> file,
                                 std::function<void(Result)> done, TranscriptionOptions options)
{
    bool idle = false;
    // The exchange lets a single caller through even when several threads call at once. The others
    // get alreadyInProgress at once, on their own thread, before this method returns.
    if (!m_busy.compare_exchange_strong(idle, true)) {
        if (done)
            done(failWith(TranscriptionError::alreadyInProgress()));
        return;
    }
    // Timeouts and address are read now, so setTimeouts(), setIdleTimeout() or setServiceAddress()
    // called later affect the next job and not this one.
    transcription_detail::Job job{audioPath,           std::move(done),       m_baseTimeout.load(),
                                  m_maxTimeout.load(), m_timeoutPerMB.load(), m_idleTimeoutMs.load(),
                                  std::move(options),  std::move(file),       serviceAddress()};
    // The queued call makes run() execute on the worker's thread. The lambda is mutable so that
    // the job, with its callback and file, can be moved out of it.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, job = std::move(job)]() mutable { worker->run(std::move(job)); },
        Qt::QueuedConnection);
}

void TranscriptionManager::prepareConnection()
{
    // Does not touch m_busy, so it can be called while a transcription runs. The address is read
    // on the calling thread, as in start().
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, address = serviceAddress()] { worker->prepareConnection(address); },
        Qt::QueuedConnection);
}

void TranscriptionManager::setServiceAddress(const QString& baseAddress)
{
    std::lock_guard lock(m_addressMutex);
    m_serviceAddress = baseAddress;
}

QString TranscriptionManager::serviceAddress() const
{
    // The environment wins over the configured address whenever it is not empty.
    // servicekind::forAddress() applies the same rule, and the two must agree or the service kind
    // would be judged for a different server.
    const QByteArray env = qgetenv("DICTRADESK_API_BASE_URL");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    // setServiceAddress() may run on another thread; the copy to return is made while the lock is
    // held.
    std::lock_guard lock(m_addressMutex);
    return m_serviceAddress;
}

void TranscriptionManager::setTimeouts(double base, double max, double perMB)
{
    m_baseTimeout.store(base);
    m_maxTimeout.store(max);
    m_timeoutPerMB.store(perMB);
}

void TranscriptionManager::setIdleTimeout(std::chrono::milliseconds idle)
{
    m_idleTimeoutMs.store(idle.count());
}

double TranscriptionManager::calculateTimeout(qint64 bytes)
{
    return calculateTimeout(bytes, 45.0, 180.0, 15.0);
}

double TranscriptionManager::calculateTimeout(qint64 bytes, double base, double max, double perMB)
{
    const double sizeMB = static_cast<double>(bytes) / 1048576.0;
    // With base 45, max 180 and 15 per MB, a file of 2,097,152 bytes is 2 MB and gets 45 + 30 = 75
    // s; from 9 MB on it stays at 180 s. The upper limit is applied last, so max wins if it is
    // smaller than base.
    const double deadline = std::min(std::max(base + sizeMB * perMB, base), max);
    qCInfo(lcTranscription).noquote() << QStringLiteral("[TranscriptionManager] File size: ") + QString::number(bytes) +
                                             QStringLiteral(" bytes (") + QString::asprintf("%.2f", sizeMB) +
                                             QStringLiteral(" MB), timeout: ") + secondsText(deadline) +
                                             QStringLiteral("s");
    return deadline;
}

// Escapes the characters that would break a part's header: a quote would end the filename early,
// and a line break would start a new header line. The name a"b.wav becomes a%22b.wav; a percent
// sign already in the text is left as it is.
QString TranscriptionManager::headerSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            safe += QStringLiteral("%22");
            break;
        case u'\\':
            safe += QStringLiteral("%5C");
            break;
        case u'\r':
            safe += QStringLiteral("%0D");
            break;
        case u'\n':
            safe += QStringLiteral("%0A");
            break;
        default:
            safe += c;
        }
    }
    return safe;
}

QList<QPair<QByteArray, QByteArray>> TranscriptionManager::formFields(const TranscriptionOptions& options)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    // An empty model means kModel, the same default interpretResponse() uses when it names the
    // model in an error.
    fields.append({QByteArrayLiteral("model"), options.model.isEmpty() ? QByteArray(kModel) : options.model.toUtf8()});
    // JSON for every model: OpenAI's current and retired models and the compatible servers take
    // it, and only its answer carries the audio's duration.
    fields.append({QByteArrayLiteral("response_format"), QByteArrayLiteral("json")});
    if (options.language)
        fields.append({QByteArrayLiteral("language"), options.language->toUtf8()});
    // A list goes as one part per entry, its name with "[]" (as OpenAI's reference sends
    // include[] and its SDKs send every array of a form).
    for (const QString& code : options.languages)
        fields.append({QByteArrayLiteral("languages[]"), code.toUtf8()});
    if (!options.prompt.isEmpty())
        fields.append({QByteArrayLiteral("prompt"), options.prompt.toUtf8()});
    for (const QString& keyword : options.keywords)
        fields.append({QByteArrayLiteral("keywords[]"), keyword.toUtf8()});
    return fields;
}

// Returns what goes before and after the audio, so the file's bytes need not be copied to build
// the frame. The boundary must not occur in the field values or the audio, since nothing here
// checks for it.
std::pair<QByteArray, QByteArray> TranscriptionManager::multipartFrame(const QString& boundary, const QString& fileName,
                                                                       const QString& contentType,
                                                                       const TranscriptionOptions& options)
{
    const QByteArray delimiter = QByteArrayLiteral("--") + boundary.toUtf8() + QByteArrayLiteral("\r\n");
    QByteArray head;
    const auto part = [&](const QByteArray& name, const QByteArray& value) {
        head += delimiter;
        head += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        head += value;
        head += "\r\n";
    };
    for (const auto& [name, value] : formFields(options))
        part(name, value);
    // The file comes last: head ends with the blank line after its headers, and the audio must
    // follow directly.
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + headerSafe(fileName).toUtf8() + "\"\r\n";
    head += "Content-Type: " + headerSafe(contentType).toUtf8() + "\r\n\r\n";
    // The leading line break belongs to the closing delimiter and not to the audio, so the file
    // arrives with its exact length.
    QByteArray tail = "\r\n" + QByteArrayLiteral("--") + boundary.toUtf8() + QByteArrayLiteral("--\r\n");
    return {std::move(head), std::move(tail)};
}

QByteArray TranscriptionManager::multipartBody(const QString& boundary, const QString& fileName,
                                               const QString& contentType, const QByteArray& audio,
                                               const TranscriptionOptions& options)
{
    // Uses the same frame as multipartFrame() gives, so the layout is defined in one place; the
    // whole audio is copied into the result.
    const auto [head, tail] = multipartFrame(boundary, fileName, contentType, options);
    QByteArray body;
    body.reserve(head.size() + audio.size() + tail.size());
    body += head;
    body += audio;
    body += tail;
    return body;
}

QString TranscriptionManager::contentTypeFor(const QString& path)
{
    // The directory part is dropped first, so a dot in a folder's name is not taken for the start
    // of an extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension.
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension == QLatin1String("m4a"))
        return QStringLiteral("audio/mp4");
    if (extension == QLatin1String("mp3"))
        return QStringLiteral("audio/mpeg");
    if (extension == QLatin1String("wav"))
        return QStringLiteral("audio/wav");
    // Other extensions become the subtype in lower case: "take.FLAC" gives "audio/flac".
    return QStringLiteral("audio/") + extension;
}

std::optional<QString> TranscriptionManager::excerpt(const QByteArray& body, const QByteArray& contentTypeHeader)
{
    // Only the beginning matters; a cut inside a UTF-8 sequence is not an encoding error.
    QByteArray head = body.left(64 * 1024);
    if (head.size() < body.size()) {
        // Takes off the continuation bytes at the cut and then their lead byte. A three-byte
        // character cut after E2 82 loses 82 and then E2. A character that was complete at the cut
        // goes too, which an excerpt can spare.
        while (!head.isEmpty() && (quint8(head.back()) & 0xC0) == 0x80)
            head.chop(1);
        if (!head.isEmpty() && quint8(head.back()) >= 0xC0)
            head.chop(1);
    }
    std::optional<QString> text = decodeUtf8(head);
    if (!text)
        return std::nullopt;
    if (mediaTypeOf(contentTypeHeader) == "text/html") {
        static const QRegularExpression hidden(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        // Scripts and styles go first, together with their content; removing only the tags would
        // leave their code in the text. The other tags become spaces so that words on either side
        // do not run together.
        text->remove(hidden);
        text->replace(tag, QStringLiteral(" "));
    }
    QString shown;
    bool space = false;
    for (const QChar c : std::as_const(*text)) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            // A space is only noted here and written before the next visible character. Runs
            // shrink to one space, and none appears at either end: "  a\r\n\tb " becomes "a b".
            space = !shown.isEmpty();
            continue;
        }
        if (space)
            shown += QLatin1Char(' ');
        space = false;
        shown += c;
        // Stops just past the limit and not at it, so the test below can tell a text that fits
        // exactly from one that was cut.
        if (shown.size() > kExcerptChars)
            break;
    }
    // A body over 64 KB gets the ellipsis even if little visible text was found in its beginning.
    // The ellipsis comes on top of kExcerptChars.
    if (shown.size() > kExcerptChars || head.size() < body.size()) {
        shown.truncate(kExcerptChars);
        // The cut can fall between the two halves of a surrogate pair, and a lone first half is
        // not a valid character.
        if (shown.size() && shown.back().isHighSurrogate())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    return shown;
}

TranscriptionManager::Result TranscriptionManager::interpretResponse(int status, const QByteArray& body,
                                                                     const QByteArray& contentTypeHeader,
                                                                     const QString& model)
{
    // Only 200 is a success; another 2xx status ends as a server error further down.
    if (status == 200)
        return readTranscript(body, contentTypeHeader, model);
    if (status == 401)
        return failWith(TranscriptionError::invalidAPIKey());
    const JsonError json = jsonError(body);
    const QString asked = model.isEmpty() ? QString::fromLatin1(kModel) : model;
    // Tested ahead of the general cases, so a retired model is reported as modelNotFound and not
    // as a plain 400 or 404.
    if (isModelGone(status, json, asked))
        return failWith(TranscriptionError::modelNotFound(asked));
    // The service's own wording is replaced in both cases. An exhausted quota is told apart by its
    // code or type, because waiting helps against a rate limit but not against missing credit.
    if (status == 429) {
        if (json.code == QLatin1String("insufficient_quota") || json.type == QLatin1String("insufficient_quota")) {
            QString message = QStringLiteral("Insufficient quota: the API key's account has no credit left; check "
                                             "its plan and billing details");
            return failWith(TranscriptionError::serverError(429, message));
        }
        return failWith(TranscriptionError::serverError(429, QStringLiteral("Rate limit exceeded")));
    }
    // The message of a JSON error is preferred; otherwise the body itself is quoted, and "Unknown
    // error" stands in when it is not valid UTF-8.
    if (json.message)
        return failWith(TranscriptionError::serverError(status, *json.message));
    return failWith(TranscriptionError::serverError(
        status, excerpt(body, contentTypeHeader).value_or(QStringLiteral("Unknown error"))));
}

Expected<QString, QString> TranscriptionManager::endpointFor(const QString& baseAddress)
{
    const QUrl url(baseAddress, QUrl::StrictMode);
    const auto refuse = [](const QString& shown, const QString& why) {
        return unexpected(QStringLiteral("Invalid API base address \"") + shown + QStringLiteral("\": ") + why);
    };
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return refuse(baseAddress, QStringLiteral("not a valid http(s) URL"));
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return refuse(baseAddress, QStringLiteral("not a valid http(s) URL"));
    // The refusals from here on quote the address without its user name and password, so these do
    // not end up in the error text.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!url.userInfo().isEmpty())
        return refuse(shown, QStringLiteral("user credentials are not allowed in the address"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(shown, QStringLiteral("the address may not have a query or a fragment"));
    // The key travels in a request header, so an unencrypted connection is accepted only where it
    // does not leave this machine.
    if (url.scheme() == QLatin1String("http") && !transcription_detail::isLoopbackHost(url.host()))
        return refuse(shown, QStringLiteral("plain http would send the API key unencrypted; use https (plain http is "
                                            "allowed only for localhost)"));
    QString endpoint = url.toString(QUrl::FullyEncoded);
    // A base ending in "/x//" becomes "/x" before the path is added, which avoids doubled slashes.
    // RealtimeSession::endpointFor() cuts kPath off again, so the result has to end with exactly
    // that.
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return endpoint + QLatin1String(kPath);
}

} // namespace dictra
