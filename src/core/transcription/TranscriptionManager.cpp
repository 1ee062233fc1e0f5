// SPDX-License-Identifier: MIT
#include "TranscriptionManager.h"

#include "TranscriptionWorker.h"
#include "core/DebugLog.h"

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
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(seconds, 'g', 17);
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QByteArray mediaTypeOf(const QByteArray& contentTypeHeader)
{
    return contentTypeHeader.split(';').value(0).trimmed().toLower();
}

// The error document the service sends with its error answers:
// {"error": {"message": "...", "type": "...", "code": "..."}}.
struct JsonError {
    std::optional<QString> message; // shortened to an excerpt
    QString type;
    QString code;
};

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
    if (message.isString())
        result.message = TranscriptionManager::excerpt(message.toString().toUtf8(), QByteArray());
    return result;
}

} // namespace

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
    m_thread.quit();
    m_thread.wait();
}

void TranscriptionManager::transcribe(const QString& audioPath, std::function<void(Result)> done,
                                      TranscriptionOptions options)
{
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true)) {
        if (done)
            done(failWith(TranscriptionError::alreadyInProgress()));
        return;
    }
    transcription_detail::Job job{audioPath,           std::move(done),       m_baseTimeout.load(),
                                  m_maxTimeout.load(), m_timeoutPerMB.load(), m_idleTimeoutMs.load(),
                                  std::move(options),  serviceAddress()};
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, job = std::move(job)]() mutable { worker->run(std::move(job)); },
        Qt::QueuedConnection);
}

void TranscriptionManager::prepareConnection()
{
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
    const QByteArray env = qgetenv("DICTRADESK_API_BASE_URL");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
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
    const double deadline = std::min(std::max(base + sizeMB * perMB, base), max);
    logToFile(QStringLiteral("[TranscriptionManager] File size: ") + QString::number(bytes) +
              QStringLiteral(" bytes (") + QString::asprintf("%.2f", sizeMB) + QStringLiteral(" MB), timeout: ") +
              secondsText(deadline) + QStringLiteral("s"));
    return deadline;
}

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

std::pair<QByteArray, QByteArray> TranscriptionManager::multipartFrame(const QString& boundary, const QString& fileName,
                                                                       const QString& contentType,
                                                                       const TranscriptionOptions& options)
{
    const QByteArray delimiter = QByteArrayLiteral("--") + boundary.toUtf8() + QByteArrayLiteral("\r\n");
    QByteArray head;
    const auto part = [&](const char* name, const QByteArray& value) {
        head += delimiter;
        head += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n";
        head += value;
        head += "\r\n";
    };
    part("model", options.model.isEmpty() ? QByteArray(kModel) : options.model.toUtf8());
    part("response_format", "text");
    if (options.language)
        part("language", options.language->toUtf8());
    if (!options.prompt.isEmpty())
        part("prompt", options.prompt.toUtf8());
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + headerSafe(fileName).toUtf8() + "\"\r\n";
    head += "Content-Type: " + headerSafe(contentType).toUtf8() + "\r\n\r\n";
    QByteArray tail = "\r\n" + QByteArrayLiteral("--") + boundary.toUtf8() + QByteArrayLiteral("--\r\n");
    return {std::move(head), std::move(tail)};
}

QByteArray TranscriptionManager::multipartBody(const QString& boundary, const QString& fileName,
                                               const QString& contentType, const QByteArray& audio,
                                               const TranscriptionOptions& options)
{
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
    return QStringLiteral("audio/") + extension;
}

std::optional<QString> TranscriptionManager::excerpt(const QByteArray& body, const QByteArray& contentTypeHeader)
{
    // Only the beginning matters; a cut inside a UTF-8 sequence is not an encoding error.
    QByteArray head = body.left(64 * 1024);
    if (head.size() < body.size()) {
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
        text->remove(hidden);
        text->replace(tag, QStringLiteral(" "));
    }
    QString shown;
    bool space = false;
    for (const QChar c : std::as_const(*text)) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            space = !shown.isEmpty();
            continue;
        }
        if (space)
            shown += QLatin1Char(' ');
        space = false;
        shown += c;
        if (shown.size() > kExcerptChars)
            break;
    }
    if (shown.size() > kExcerptChars || head.size() < body.size()) {
        shown.truncate(kExcerptChars);
        if (shown.size() && shown.back().isHighSurrogate())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    return shown;
}

TranscriptionManager::Result TranscriptionManager::interpretResponse(int status, const QByteArray& body,
                                                                     const QByteArray& contentTypeHeader)
{
    if (status == 200) {
        const std::optional<QString> text = decodeUtf8(body);
        if (!text)
            return failWith(TranscriptionError::invalidResponse());
        QString transcript = *text;
        if (mediaTypeOf(contentTypeHeader) == "application/json") {
            // Declared JSON: the text is its string "text", or the answer is not one we asked for
            // (an error document, null, a number, an array) and nothing of it may be pasted.
            const QJsonDocument document = QJsonDocument::fromJson(body);
            const QJsonValue value =
                document.isObject() ? document.object().value(QLatin1String("text")) : QJsonValue();
            if (!value.isString())
                return failWith(TranscriptionError::invalidResponse());
            transcript = value.toString();
        }
        transcript = transcript.trimmed();
        if (transcript.isEmpty())
            return failWith(TranscriptionError::emptyTranscription());
        return transcript;
    }
    if (status == 401)
        return failWith(TranscriptionError::invalidAPIKey());
    const JsonError json = jsonError(body);
    if (status == 429) {
        if (json.code == QLatin1String("insufficient_quota") || json.type == QLatin1String("insufficient_quota")) {
            QString message = QStringLiteral("Insufficient quota: the API key's account has no credit left; check "
                                             "its plan and billing details");
            return failWith(TranscriptionError::serverError(429, message));
        }
        return failWith(TranscriptionError::serverError(429, QStringLiteral("Rate limit exceeded")));
    }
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
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!url.userInfo().isEmpty())
        return refuse(shown, QStringLiteral("user credentials are not allowed in the address"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(shown, QStringLiteral("the address may not have a query or a fragment"));
    if (url.scheme() == QLatin1String("http") && !transcription_detail::isLoopbackHost(url.host()))
        return refuse(shown, QStringLiteral("plain http would send the API key unencrypted; use https (plain http is "
                                            "allowed only for localhost)"));
    QString endpoint = url.toString(QUrl::FullyEncoded);
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return endpoint + QLatin1String(kPath);
}

} // namespace dictra
