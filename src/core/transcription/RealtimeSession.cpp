// SPDX-License-Identifier: MIT
#include "RealtimeSession.h"

#include "core/LogCategories.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionWorker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace dictra {

namespace {

// Runs one live transcription over a WebSocket as a state machine: start() derives the address and
// asks for the key, open() connects, connected() configures the session, and messageReceived()
// turns the service's events into signals. Audio from appendAudio() gathers in m_queued and leaves
// through sendQueued(); a commit() made too early waits in m_commitWanted until the socket is
// open. m_phase decides what a call may still do, while m_generation voids callbacks left over
// from an earlier start(). Success and failure both pass through finish(), which returns the
// object to idle before the outcome is signalled.
QByteArray eventBytes(const QJsonObject& event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

} // namespace

RealtimeSession::RealtimeSession(KeyProvider keys, QObject* parent)
    : QObject(parent), m_keys(std::move(keys)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no transcript within %1 ms of the end").arg(completedTimeoutFor(m_bytesGiven).count()));
    });
}

RealtimeSession::~RealtimeSession()
{
    cancel();
}

Expected<QUrl, QString> RealtimeSession::endpointFor(const QString& baseAddress)
{
    const Expected<QString, QString> files = TranscriptionManager::endpointFor(baseAddress);
    if (!files)
        return unexpected(files.error());
    // The file endpoint is the checked base plus its own path, so cutting that path off leaves the
    // base. An https base with the prefix /x becomes wss with the path /x/v1/realtime and the
    // query intent=transcription.
    QString base = files.value();
    base.chop(int(qstrlen(TranscriptionManager::kPath)));
    QUrl url(base + QLatin1String(kPath));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("intent"), QStringLiteral("transcription"));
    url.setQuery(query);
    return url;
}

QByteArray RealtimeSession::sessionUpdate(const TranscriptionOptions& options)
{
    // The model is fixed to kModel; options.model is not read here. Empty hints are left out
    // instead of being sent as empty values.
    QJsonObject transcription{{QStringLiteral("model"), QLatin1String(kModel)}};
    if (options.language)
        transcription.insert(QStringLiteral("language"), *options.language);
    if (!options.languages.isEmpty())
        transcription.insert(QStringLiteral("languages"), QJsonArray::fromStringList(options.languages));
    if (!options.prompt.isEmpty())
        transcription.insert(QStringLiteral("prompt"), options.prompt);
    if (!options.keywords.isEmpty())
        transcription.insert(QStringLiteral("keywords"), QJsonArray::fromStringList(options.keywords));
    // Turn detection is sent as an explicit null, so the commit event ends the turn and not a
    // pause in the speech.
    const QJsonObject input{
        {QStringLiteral("format"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("audio/pcm")}, {QStringLiteral("rate"), kSampleRate}}},
        {QStringLiteral("transcription"), transcription},
        {QStringLiteral("turn_detection"), QJsonValue::Null},
    };
    const QJsonObject session{{QStringLiteral("type"), QStringLiteral("transcription")},
                              {QStringLiteral("audio"), QJsonObject{{QStringLiteral("input"), input}}}};
    return eventBytes(
        {{QStringLiteral("type"), QStringLiteral("session.update")}, {QStringLiteral("session"), session}});
}

TranscriptionOptions RealtimeSession::optionsFor(const QString& language, const QString& vocabulary, ServiceKind kind)
{
    return transcriptionoptions::fromSettings(language, vocabulary, QLatin1String(kModel), kind);
}

void RealtimeSession::start(const QString& baseAddress, const TranscriptionOptions& options)
{
    cancel();
    // The callbacks below capture this number; a later start() or cancel() changes m_generation,
    // and their results are then dropped.
    const quint64 generation = ++m_generation;
    m_options = options;
    const Expected<QUrl, QString> url = endpointFor(baseAddress);
    if (!url) {
        // fail() does nothing while idle, so the queued report needs another phase to get through.
        m_phase = Phase::connecting;
        // Reported after the caller's start() has returned, like every other outcome.
        QMetaObject::invokeMethod(
            this,
            [this, generation, why = url.error()] {
                if (generation == m_generation)
                    fail(why);
            },
            Qt::QueuedConnection);
        return;
    }
    m_url = url.value();
    m_phase = Phase::waitingForKey;
    // The callback needs both checks: cancel() changes the generation, but fail() only sets the
    // phase to idle, for example when too much audio queued up before the key came.
    m_keys().then(this, [this, generation](std::optional<QString> key) {
        if (generation == m_generation && m_phase == Phase::waitingForKey)
            open(key);
    });
}

void RealtimeSession::open(const std::optional<QString>& key)
{
    if (!key || key->isEmpty()) {
        fail(QStringLiteral("no API key"));
        return;
    }
    m_phase = Phase::connecting;
    m_key = *key;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeSession::connected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSession::messageReceived);
    // The close code and reason are read before fail() runs, because finish() sets m_socket to
    // null.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        fail(QStringLiteral("the connection closed (%1 %2)")
                 .arg(int(m_socket->closeCode()))
                 .arg(m_socket->closeReason().left(200)));
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { fail(m_socket->errorString()); });
    QNetworkRequest request(m_url);
    request.setRawHeader("Authorization", "Bearer " + key->toUtf8());
    qCInfo(lcLive) << "Opening a live session at" << m_url.toDisplayString();
    m_socket->open(request);
}

void RealtimeSession::connected()
{
    qCInfo(lcLive) << "Live session open";
    m_phase = Phase::open;
    // The settings go out ahead of the audio, so the service knows the model and format when the
    // first samples arrive.
    m_socket->sendTextMessage(QString::fromUtf8(sessionUpdate(m_options)));
    sendQueued();
    if (m_commitWanted)
        sendCommit();
}

void RealtimeSession::appendAudio(const QByteArray& pcm)
{
    // Audio after commit() is dropped even if the socket is still opening, so m_bytesGiven stays
    // the amount the minimum length and the deadline were judged by.
    if (m_phase == Phase::idle || m_phase == Phase::committed || m_commitWanted || pcm.isEmpty())
        return;
    m_bytesGiven += pcm.size();
    m_queued += pcm;
    if (m_phase == Phase::open) {
        sendQueued();
    } else if (m_queued.size() > kMaxQueuedBytes) {
        // The limit is checked after appending: 24000 * 2 * 30 = 1,440,000 bytes may wait, and
        // anything beyond that ends the session.
        fail(QStringLiteral("the session did not open while %1 s of audio waited")
                 .arg(kMaxQueuedBytes / 2 / kSampleRate));
    }
}

void RealtimeSession::sendQueued()
{
    // Whole messages of about 100 ms while the user speaks; the rest goes with the commit.
    qsizetype sent = 0;
    // With 10000 bytes queued, 9600 go out as two messages of 4800 and 400 stay behind; once the
    // commit is wanted, those 400 follow as a shorter message.
    const qsizetype whole = m_commitWanted ? m_queued.size() : m_queued.size() - m_queued.size() % kMessageBytes;
    while (sent < whole) {
        const qsizetype n = std::min(kMessageBytes, whole - sent);
        const QJsonObject event{{QStringLiteral("type"), QStringLiteral("input_audio_buffer.append")},
                                {QStringLiteral("audio"), QString::fromLatin1(m_queued.mid(sent, n).toBase64())}};
        m_socket->sendTextMessage(QString::fromUtf8(eventBytes(event)));
        sent += n;
    }
    m_queued.remove(0, sent);
}

void RealtimeSession::commit()
{
    if (m_phase == Phase::idle || m_commitWanted)
        return;
    // Stops further audio, turns a second commit() into a no-op and makes sendQueued() include the
    // incomplete last message.
    m_commitWanted = true;
    if (m_bytesGiven < kMinCommitBytes) {
        fail(QStringLiteral("less than 100 ms of audio"));
        return;
    }
    // Counted from this call and not from the sending, so a connection that is still opening uses
    // up the same time.
    m_deadline->start(completedTimeoutFor(m_bytesGiven));
    if (m_phase == Phase::open)
        sendCommit();
}

std::chrono::milliseconds RealtimeSession::completedTimeoutFor(qint64 audioBytes) const
{
    // A minute of audio is 24000 * 2 * 60 = 2,880,000 bytes and adds 1000 ms. Five minutes give
    // 4000 + 5000 = 9000 ms with the default base; from eleven minutes on the extra stays at 11000
    // ms.
    const qint64 extra = audioBytes * 1000 / (qint64(kSampleRate) * 2 * 60);
    return m_completedTimeout + std::chrono::milliseconds(std::min<qint64>(extra, kMaxExtraTimeout.count()));
}

void RealtimeSession::sendCommit()
{
    // The rest of the audio has to leave before the commit event, or it would miss the turn being
    // committed.
    sendQueued();
    m_socket->sendTextMessage(QStringLiteral(R"({"type":"input_audio_buffer.commit"})"));
    m_phase = Phase::committed;
    qCInfo(lcLive) << "Committed" << m_bytesGiven / 2 << "samples";
}

void RealtimeSession::messageReceived(const QString& message)
{
    // A message that is not a JSON object yields an empty type, matches no branch and is ignored.
    const QJsonObject event = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("conversation.item.input_audio_transcription.delta")) {
        m_text += event.value(QStringLiteral("delta")).toString();
        emit textChanged(m_text);
    } else if (type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        if (m_phase != Phase::committed)
            return; // only the turn this session commits counts
        const QJsonValue transcript = event.value(QStringLiteral("transcript"));
        if (!transcript.isString()) {
            fail(QStringLiteral("a completed event without a transcript"));
            return;
        }
        // The final text comes from this event alone; the deltas in m_text only feed
        // textChanged().
        const Transcript result(transcript.toString().trimmed(), std::nullopt, QLatin1String(kModel));
        if (result.text.isEmpty()) {
            fail(QStringLiteral("an empty transcript"));
            return;
        }
        qCInfo(lcLive) << "Live transcript complete:" << result.text.size() << "characters";
        // Idle before the signal, so a slot may call start() at once without this cleanup tearing
        // down the new session.
        finish();
        emit completed(result);
    } else if (type == QLatin1String("conversation.item.input_audio_transcription.failed")) {
        fail(QStringLiteral("the transcription failed: ") +
             event.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().left(200));
    } else if (type == QLatin1String("error")) {
        const QJsonObject error = event.value(QStringLiteral("error")).toObject();
        fail(QStringLiteral("the service reported an error: ") + error.value(QStringLiteral("code")).toString() +
             QStringLiteral(" ") + error.value(QStringLiteral("message")).toString().left(200));
    }
}

void RealtimeSession::fail(const QString& why)
{
    // The first failure wins: a later socket error or close finds the phase idle and stays silent.
    if (m_phase == Phase::idle)
        return;
    QString reason = why;
    // Has to happen before finish(), which clears m_key.
    if (!m_key.isEmpty())
        reason.replace(m_key, QStringLiteral("[API key]"));
    qCWarning(lcLive) << "Live session failed:" << reason;
    finish();
    emit failed(reason);
}

// Leaves m_bytesGiven and m_text as they are, so audioBytesGiven() still answers after the session
// has ended; cancel() resets them.
void RealtimeSession::finish()
{
    m_phase = Phase::idle;
    m_deadline->stop();
    m_queued.clear();
    m_commitWanted = false;
    m_key.clear();
    if (m_socket) {
        // The signals are cut before close(), so the socket's own disconnected signal cannot reach
        // the handler that reads the now null m_socket. Deletion is deferred because this can run
        // inside one of the socket's signals.
        QWebSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

void RealtimeSession::cancel()
{
    // Voids a key or a refused address still on its way here, which finish() alone does not do.
    ++m_generation;
    finish();
    m_text.clear();
    m_bytesGiven = 0;
}

} // namespace dictra
