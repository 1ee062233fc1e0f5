// SPDX-License-Identifier: MIT
#include "CleanupClient.h"

#include "CleanupWorker.h"
#include "core/LogCategories.h"
#include "core/transcription/TranscriptionWorker.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

namespace dictra {
namespace cleanup_detail {
namespace {

using Result = CleanupClient::Result;

// Builds a failure without an answer or a rule. Refused edits carry both and are built in
// judgeEdit() instead.
Result fail(CleanupFailure::Kind kind, QString description)
{
    return unexpected(CleanupFailure{kind, std::move(description), {}, CleanupFailure::Rule::none});
}

// The system's proxy settings, except for loopback addresses, which are always reached directly.
class ProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (transcription_detail::isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// An explicit port in the URL wins. Otherwise the end of the scheme decides: "https" and
// "preconnect-https" both give 443, "http" gives 80.
quint16 portOf(const QUrl& url)
{
    // An early connection's reply names its scheme "preconnect-https".
    return quint16(url.port(url.scheme().endsWith(QLatin1String("https")) ? 443 : 80));
}

// The port is always written out, so an address with the default port spelled out and one without
// it give the same origin and do not cause a reconnect in prepareConnection().
QString originOf(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

// The request's small body goes out in more than one write: without this its later writes wait
// for the server's delayed acknowledgement of the first (Nagle's algorithm).
void disableNagle(const QUrl& url)
{
    transcription_detail::disableNagleForPeers({portOf(url)},
                                               QHostAddress(url.host()).isNull() ? QString() : url.host());
}

// Returns an empty URL when the address is rejected and puts the reason in error if the caller
// wants it. prepareConnection() ignores the reason, send() reports it.
QUrl endpointUrl(const QString& address, QString* error = nullptr)
{
    const auto endpoint = cleanup::endpointFor(address);
    if (!endpoint) {
        if (error)
            *error = endpoint.error();
        return {};
    }
    return QUrl(endpoint.value(), QUrl::StrictMode);
}

} // namespace

// The timer is a child of the worker so that moveToThread() takes it along; a timer has to be
// started and stopped in the thread it lives in. The precise type avoids the few percent of drift
// that Qt allows a coarse timer.
Worker::Worker(CleanupClient::KeyProvider keys) : m_keys(std::move(keys)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, &Worker::onDeadline);
}

Worker::~Worker()
{
    if (m_job)
        finish(fail(CleanupFailure::Kind::failed, QStringLiteral("Clean-up cancelled")));
    for (Job& job : m_queue)
        job.done(fail(CleanupFailure::Kind::failed, QStringLiteral("Clean-up cancelled")));
}

// The manager is created at first use, not in the constructor, because the constructor runs before
// the worker is moved and the manager must belong to the worker's thread. It takes ownership of
// the proxy factory.
QNetworkAccessManager* Worker::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxyFactory(new ProxyFactory);
        connect(m_network, &QNetworkAccessManager::finished, this, &Worker::onManagerFinished);
    }
    return m_network;
}

// Both values are read when a request is sent, not when it is queued, so jobs still waiting in
// m_queue go to the new service too.
void Worker::setService(const QString& address, const QString& model)
{
    m_address = address;
    m_model = model;
}

void Worker::prepareConnection()
{
    const QUrl url = endpointUrl(m_address);
    if (url.isEmpty())
        return; // the request reports the address
    const QString origin = originOf(url);
    // Deleting the manager also deletes its replies, so this is done only while no job is running.
    // With a job under way the old manager stays and the new connection is opened beside the old
    // one.
    if (m_network && !m_earlyOrigin.isEmpty() && origin != m_earlyOrigin && !m_job) {
        delete std::exchange(m_network, nullptr); // the address changed: the old connection is of no use
    }
    if (!transcription_detail::connectEarly(*network(), url))
        return;
    m_earlyOrigin = origin;
}

// Every reply ends here; the early connections' replies are ours to delete.
void Worker::onManagerFinished(QNetworkReply* reply)
{
    // The running request is left to onFinished(). An aborted one does get past this check,
    // because finish() clears m_reply before calling abort(); its OperationCanceledError then
    // keeps it out of the log, and a second deleteLater() does no harm.
    if (reply == m_reply)
        return;
    if (reply->error() == QNetworkReply::NoError && reply->url().isValid())
        disableNagle(reply->url());
    else if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError)
        qCInfo(lcCleanup) << "The early connection to" << m_earlyOrigin << "failed:" << reply->errorString();
    reply->deleteLater();
}

void Worker::enqueue(Job job)
{
    m_queue.push_back(std::move(job));
    startNext();
}

// Runs one job at a time, in the order of arrival. enqueue() calls this for a new job and finish()
// calls it after each ended one, so the queue keeps moving without a loop.
void Worker::startNext()
{
    if (m_job || m_queue.empty())
        return;
    m_job = std::move(m_queue.front());
    m_queue.pop_front();
    // The cast drops fractions of a millisecond: a job with 0.9 ms left counts as 0 and ends at
    // once without a request.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_job->deadline - CleanupClient::Clock::now());
    if (left.count() <= 0)
        return finish(fail(CleanupFailure::Kind::deadline, QStringLiteral("The deadline passed before the request")));
    // The timer takes an int of milliseconds, which a very distant deadline would overflow. The
    // cap of one day is 86,400,000 and fits.
    m_deadline->start(int(std::min<qint64>(left.count(), 24 * 3600 * 1000)));
    send();
}

// Each check that fails ends the job through finish(), which also stops the deadline timer and
// starts the next job. Nothing may touch m_job after such a call, as it may already hold another
// job.
void Worker::send()
{
    // The provider runs on this thread, and while it blocks the deadline timer cannot fire. That
    // is why the clock is read again below.
    const std::optional<QString> key = m_keys ? m_keys() : std::nullopt;
    if (!key || key->isEmpty())
        return finish(fail(CleanupFailure::Kind::failed, QStringLiteral("No API key")));
    // The keyring may have taken its time: past the deadline nothing is sent.
    if (CleanupClient::Clock::now() >= m_job->deadline)
        return finish(fail(CleanupFailure::Kind::deadline, QStringLiteral("The deadline passed before the request")));
    // A line break would end the header early and turn the rest of the key into a header of its
    // own.
    if (key->contains(QLatin1Char('\r')) || key->contains(QLatin1Char('\n')) || key->contains(QChar(u'\0')))
        return finish(fail(CleanupFailure::Kind::failed, QStringLiteral("The API key cannot be sent in a header")));
    QString addressError;
    const QUrl url = endpointUrl(m_address, &addressError);
    if (url.isEmpty())
        return finish(fail(CleanupFailure::Kind::failed, addressError));

    // Each request gets a fresh code, shared by the clean-up markers and the edit frames. Both are
    // kept as members because the answer has to be judged against the same code that was sent.
    m_delimiters = cleanup::Delimiters::random();
    m_frames = edit::Frames::withCode(m_delimiters.code);
    // For an edit, the job's transcript field holds the spoken instruction, and the style is not
    // used.
    const auto body = m_job->isEdit ? edit::requestBody(m_model, m_job->transcript, m_job->selection, m_frames)
                                    : cleanup::requestBody(m_model, m_job->transcript, m_delimiters, m_job->style);
    if (!body)
        return finish(fail(CleanupFailure::Kind::refused, body.error()));

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Setting this header by hand turns off Qt's automatic decompression. The body must therefore
    // arrive uncompressed, since onReadyRead() collects the bytes as they come and answerText()
    // parses them directly.
    request.setRawHeader("Accept-Encoding", "identity");
    // A redirect would carry the key to wherever it points; it fails the request instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    disableNagle(url);
    m_body.clear();
    m_reply = network()->post(request, body.value());
    connect(m_reply, &QNetworkReply::readyRead, this, &Worker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Worker::onFinished);
}

// Collects the body piece by piece, so an oversized answer is stopped while it is still arriving.
// The limit is 262,144 bytes: exactly that many still pass, one more ends the job.
void Worker::onReadyRead()
{
    if (!m_reply)
        return;
    m_body += m_reply->readAll();
    if (m_body.size() > CleanupClient::kMaxResponseBytes)
        finish(fail(CleanupFailure::Kind::failed, QStringLiteral("The chat service's answer is too large")));
}

void Worker::onFinished()
{
    if (!m_reply)
        return;
    // Fetches what arrived since the last readyRead. This can go over the size limit and end the
    // job, which clears m_reply, hence the second check.
    onReadyRead();
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    // Qt's error codes below 200 are connection and proxy errors, so a connection lost halfway
    // fails here even if status 200 had already come. Higher codes stem from the HTTP answer, for
    // example 204 for a 401 status, and go on to answerText(), which can quote the service's own
    // message.
    if (!status.isValid() || (error != QNetworkReply::NoError && error < 200))
        return finish(fail(CleanupFailure::Kind::failed, m_reply->errorString()));
    const auto text = cleanup::answerText(status.toInt(), m_body);
    if (!text)
        return finish(fail(CleanupFailure::Kind::failed, text.error()));
    if (m_job->isEdit)
        return judgeEdit(text.value());
    // The judge looks at the trimmed text, so the trimmed text is also what gets delivered.
    switch (cleanup::judge(m_job->transcript, text.value(), m_delimiters)) {
    case cleanup::Verdict::accepted:
        return finish(text.value().trimmed());
    case cleanup::Verdict::empty:
        return finish(fail(CleanupFailure::Kind::refused, QStringLiteral("The tidied text is empty")));
    case cleanup::Verdict::tooLong:
        return finish(fail(CleanupFailure::Kind::refused, QStringLiteral("The tidied text is far longer than the "
                                                                         "dictation")));
    case cleanup::Verdict::holdsDelimiter:
        return finish(fail(CleanupFailure::Kind::refused, QStringLiteral("The tidied text holds the request's "
                                                                         "markers")));
    }
}

// Applies the edit rules in place of the clean-up rules. A refusal here keeps the untrimmed answer
// and the rule that was broken.
void Worker::judgeEdit(const QString& answer)
{
    using Rule = CleanupFailure::Rule;
    const auto refuse = [&](Rule rule, const QString& why) {
        finish(unexpected(CleanupFailure{CleanupFailure::Kind::refused, why, answer, rule}));
    };
    switch (edit::judge(m_job->selection, answer, m_frames)) {
    case edit::Verdict::accepted:
        return finish(answer.trimmed());
    case edit::Verdict::empty:
        return refuse(Rule::empty, QStringLiteral("The answer is empty"));
    case edit::Verdict::tooLong:
        return refuse(Rule::tooLong, QStringLiteral("The answer is far longer than the text"));
    case edit::Verdict::holdsDelimiter:
        return refuse(Rule::markers, QStringLiteral("The answer holds the request's markers"));
    }
}

// The job ends here even if part of the answer has arrived; finish() aborts the reply and discards
// the bytes collected so far.
void Worker::onDeadline()
{
    finish(fail(CleanupFailure::Kind::deadline, QStringLiteral("No answer before the deadline")));
}

// Every job that was started ends here, whatever its outcome. The timer, the reply, the body and
// m_job are all reset before the callback runs, so nothing of this job leaks into the next one.
void Worker::finish(Result result)
{
    m_deadline->stop();
    if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
        // abort() emits finished right away. Disconnecting first keeps that signal from entering
        // onFinished() in the middle of this clean-up.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_body.clear();
    std::optional<Job> job = std::exchange(m_job, std::nullopt);
    if (!result)
        qCInfo(lcCleanup) << "Clean-up not used:" << result.error().description;
    if (job && job->done)
        job->done(std::move(result));
    // The next job starts after the callback has returned, which keeps the answers in order. A
    // slow callback therefore uses up time from the deadlines of the jobs waiting behind it.
    startNext();
}

} // namespace cleanup_detail

// The worker has no parent, because Qt does not move an object with a parent to another thread. It
// is deleted through the thread's finished signal instead, which destroys it and its network
// manager in the thread they live in.
CleanupClient::CleanupClient(KeyProvider keyProvider, QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("cleanup"));
    m_worker = new cleanup_detail::Worker(std::move(keyProvider));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

// quit() takes effect once the worker returns to its event loop, so a key provider that blocks
// holds up this destructor. The wait is needed because a QThread must not be destroyed while it
// runs.
CleanupClient::~CleanupClient()
{
    m_thread.quit();
    m_thread.wait();
}

// The job holds its own copies of the texts and is handed to the worker's event loop. The call is
// queued even when made from the worker's thread, so done never runs before this method returns.
void CleanupClient::cleanUp(const QString& transcript, const cleanup::StyleChoice& style, Clock::time_point deadline,
                            std::function<void(Result)> done)
{
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, job = cleanup_detail::Job{transcript, false, std::nullopt, style, deadline,
                                                      std::move(done)}]() mutable { worker->enqueue(std::move(job)); },
        Qt::QueuedConnection);
}

void CleanupClient::edit(const QString& instruction, const std::optional<QString>& selection,
                         Clock::time_point deadline, std::function<void(Result)> done)
{
    // The instruction takes the place of the transcript, and isEdit makes send() and onFinished()
    // choose the edit rules. The empty style is a placeholder that an edit does not read.
    cleanup_detail::Job job{instruction, true, selection, {}, deadline, std::move(done)};
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, job = std::move(job)]() mutable { worker->enqueue(std::move(job)); },
        Qt::QueuedConnection);
}

void CleanupClient::setService(const QString& address, const QString& model)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, address, model] { worker->setService(address, model); }, Qt::QueuedConnection);
}

void CleanupClient::prepareConnection()
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->prepareConnection(); }, Qt::QueuedConnection);
}

} // namespace dictra
