// SPDX-License-Identifier: MIT
#include "core/transcription/ModelLifecycle.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/settings/file/SettingsFile.h"
#include "core/transcription/TranscriptionManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace dictra {
namespace modellifecycle {
namespace {

// The checker's own records in the preferences file: the last check of the model (which model,
// at which address, when, in ISO 8601 UTC), the shutdown date the service gave ("YYYY-MM-DD",
// empty for none), and when the user was last told of it. They are no settings: nobody edits
// them, and nothing else reads them.
constexpr auto kModelCheckModel = "modelCheckModel";
constexpr auto kModelCheckAddress = "modelCheckAddress";
constexpr auto kModelCheckedAt = "modelCheckedAt";
constexpr auto kModelShutdownDate = "modelShutdownDate";
constexpr auto kModelShutdownNotifiedAt = "modelShutdownNotifiedAt";

// The slot is appended as it is: "modelCheckedAt" with the slot "Cleanup" gives
// "modelCheckedAtCleanup", so two checkers with different slots do not overwrite each other's
// record.
QString key(const char* name, const QString& slot = {})
{
    return QString::fromLatin1(name) + slot;
}

// A value of another type counts as absent rather than being converted, so callers handle a
// missing and a malformed record alike.
std::optional<QString> readText(const QString& name)
{
    const QVariant value = settingsfile::read(name);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The address as it is compared: trimmed, without trailing slashes.
QString normalised(const QString& baseAddress)
{
    QString base = baseAddress.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The model must match exactly, the address only after normalising, so a trailing slash added in
// the settings does not count as a new service. A missing record reads as empty text.
bool isLastChecked(const QString& baseAddress, const QString& model, const QString& slot)
{
    return readText(key(kModelCheckModel, slot)).value_or(QString()) == model &&
           readText(key(kModelCheckAddress, slot)).value_or(QString()) == normalised(baseAddress);
}

std::optional<QDateTime> storedTime(const char* name, const QString& slot)
{
    const QDateTime time = QDateTime::fromString(readText(key(name, slot)).value_or(QString()), Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

} // namespace

// Normalising first avoids a double slash before "v1". The encoding also covers slashes in the
// name: "org/name" becomes "org%2Fname" and stays one path segment.
QString modelUrl(const QString& baseAddress, const QString& model)
{
    return normalised(baseAddress) + QStringLiteral("/v1/models/") +
           QString::fromLatin1(QUrl::toPercentEncoding(model));
}

std::optional<QDate> shutdownDateOf(const QByteArray& body)
{
    // Text that is not JSON gives a null document, which is no object either, so the one test
    // covers both.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(QLatin1String("shutdown_date"));
    if (!value.isString())
        return std::nullopt;
    const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

bool isDue(const QString& baseAddress, const QString& model, const QDateTime& now, const QString& slot)
{
    if (!isLastChecked(baseAddress, model, slot))
        return true;
    const std::optional<QDateTime> checked = storedTime(kModelCheckedAt, slot);
    // A check dated in the future would otherwise keep the model from being asked about until the
    // clock caught up.
    if (!checked || *checked > now)
        return true;
    // Exactly 24 hours is enough: after a check at 09:00:00 the model is due again at 09:00:00 the
    // next day, but not at 08:59:59.
    return checked->secsTo(now) >= kCheckIntervalSeconds;
}

void record(const QString& baseAddress, const QString& model, const QDateTime& now, std::optional<QDate> shutdown,
            const QString& slot)
{
    // Has to come before the writes below, which make this model the last one checked. Without it,
    // the time of a notice about the previous model would hold back the first notice about this
    // one.
    if (!isLastChecked(baseAddress, model, slot))
        settingsfile::remove(key(kModelShutdownNotifiedAt, slot));
    settingsfile::write(key(kModelCheckModel, slot), model);
    settingsfile::write(key(kModelCheckAddress, slot), normalised(baseAddress));
    settingsfile::write(key(kModelCheckedAt, slot), now.toUTC().toString(Qt::ISODate));
    // Written even without a date, as empty text, so a date the service has withdrawn does not
    // linger; knownShutdown() reads the empty text as no date.
    settingsfile::write(key(kModelShutdownDate, slot),
                        shutdown ? shutdown->toString(QStringLiteral("yyyy-MM-dd")) : QString());
}

std::optional<QDate> knownShutdown(const QString& baseAddress, const QString& model, const QString& slot)
{
    // An empty model is refused on its own because a missing record also reads as empty text and
    // could seem to match it.
    if (model.isEmpty() || !isLastChecked(baseAddress, model, slot))
        return std::nullopt;
    const QDate date =
        QDate::fromString(readText(key(kModelShutdownDate, slot)).value_or(QString()), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString noticeText(const QString& model, const QDate& shutdown, const QDate& today)
{
    const QString date = QLocale().toString(shutdown, QStringLiteral("d MMMM yyyy"));
    // A model past its date may still be listed by the service: the date is what counts.
    if (today.isValid() && today >= shutdown)
        return QCoreApplication::translate("dictra::ModelLifecycle", "%1 stopped working on %2").arg(model, date);
    return QCoreApplication::translate("dictra::ModelLifecycle", "%1 stops working on %2").arg(model, date);
}

bool notificationDue(const QDate& shutdown, const QDateTime& now, const QString& slot)
{
    // Counts calendar days, in the time zone `now` carries. For a shutdown on 31 March the result
    // is 30 on 1 March, the first day a notice is due, 0 on the day itself, which still counts,
    // and -1 on 1 April.
    const qint64 daysLeft = now.date().daysTo(shutdown);
    if (daysLeft < 0 || daysLeft > kNotifyWithinDays)
        return false;
    const std::optional<QDateTime> last = storedTime(kModelShutdownNotifiedAt, slot);
    // Calendar days again, not full periods of 24 hours: a notice late on 1 March allows the next
    // one early on 8 March. A stored time in the future counts as due, as in isDue().
    return !last || *last > now || last->daysTo(now) >= kNotifyIntervalDays;
}

// notificationDue() only reads, so without this call the notice stays due.
void recordNotified(const QDateTime& now, const QString& slot)
{
    settingsfile::write(key(kModelShutdownNotifiedAt, slot), now.toUTC().toString(Qt::ISODate));
}

} // namespace modellifecycle

namespace lifecycle_detail {

constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// Lives on the checker's thread: one GET at a time, its answer reported back by a queued call.
class CheckWorker final : public QObject {
public:
    explicit CheckWorker(ModelLifecycleChecker::KeyProvider keys) : m_keys(std::move(keys)) {}

    // Calls done with false when no request could be made, and with true once a request has ended,
    // even in failure. An invalid date means that none is known. done runs on the worker's thread.
    void check(const QString& baseAddress, const QString& model, const std::function<void(bool, QDate)>& done)
    {
        const auto skip = [&](const QString& why) {
            qCInfo(lcModels).noquote() << QStringLiteral("[ModelLifecycle] No shutdown date for ") + model +
                                              QStringLiteral(": ") + why;
            done(false, QDate());
        };
        const auto endpoint = TranscriptionManager::endpointFor(baseAddress);
        if (!endpoint)
            return skip(endpoint.error());
        // Fetched anew for each request, so a changed key is picked up by the next one.
        const std::optional<QString> apiKey = m_keys ? m_keys() : std::nullopt;
        if (!apiKey || apiKey->isEmpty())
            return skip(QStringLiteral("no API key"));
        // Made on first use because that happens on the worker's thread; the constructor runs on
        // the thread that creates the checker.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkRequest request{QUrl(modellifecycle::modelUrl(baseAddress, model))};
        request.setRawHeader("Authorization", "Bearer " + apiKey->toUtf8());
        // In milliseconds. A stalled transfer is aborted after this time, which still ends in
        // finished() and so in a call to done.
        request.setTransferTimeout(30000);
        // Redirects are not followed, so the key goes to the configured address only; a 3xx answer
        // then fails the test for 200 below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network->get(request);
        // A model object is a few hundred bytes: a longer answer is not one and is not held. Qt
        // reads no more than this ahead of us, and what we read is cut off at the limit.
        reply->setReadBufferSize(kMaxAnswerBytes);
        // Shared by the two handlers below, which run after this function has returned.
        auto body = std::make_shared<QByteArray>();
        auto tooLong = std::make_shared<bool>(false);
        const auto readSome = [reply, body, tooLong] {
            while (reply->bytesAvailable() > 0 && !*tooLong) {
                *body += reply->read(kMaxAnswerBytes);
                // The flag is set before abort() because abort() can emit finished() before it
                // returns: the handler must already see it, to stop reading and to log the right
                // reason. A body of exactly the limit passes; one byte more does not.
                if (body->size() > kMaxAnswerBytes) {
                    *tooLong = true;
                    reply->abort();
                }
            }
        };
        connect(reply, &QNetworkReply::readyRead, this, readSome);
        connect(reply, &QNetworkReply::finished, this, [reply, model, done, body, tooLong, readSome] {
            // Deferred because the reply is still emitting this signal, and may be inside abort()
            // further up the stack.
            reply->deleteLater();
            // Takes what is still in the buffer before the body is parsed; after an overlong
            // answer the flag makes it do nothing.
            readSome();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Tested before the reply's error, since our own abort() also sets one and would be
            // logged as a failed request.
            if (*tooLong) {
                qCInfo(lcModels).noquote() << QStringLiteral("[ModelLifecycle] No shutdown date for ") + model +
                                                  QStringLiteral(": the answer is longer than a model object");
                return done(true, QDate());
            }
            // The status is 0 when no HTTP answer came at all, such as a refused connection; the
            // log then shows the network error instead.
            if (reply->error() != QNetworkReply::NoError || status != 200) {
                qCInfo(lcModels).noquote() << (QStringLiteral("[ModelLifecycle] No shutdown date for ") + model +
                                               QStringLiteral(": the service answered ") +
                                               (status != 0 ? QString::number(status) : reply->errorString()));
                // Asked all the same: not again before the day is over.
                return done(true, QDate());
            }
            const std::optional<QDate> date = modellifecycle::shutdownDateOf(*body);
            if (!date)
                qCInfo(lcModels).noquote() << QStringLiteral("[ModelLifecycle] No shutdown date for ") + model;
            done(true, date.value_or(QDate()));
        });
    }

private:
    ModelLifecycleChecker::KeyProvider m_keys;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace lifecycle_detail

// The worker is made without a parent, because an object that has one cannot be moved to another
// thread.
ModelLifecycleChecker::ModelLifecycleChecker(KeyProvider keyProvider, QObject* parent, QString slot)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); }), m_slot(std::move(slot)),
      m_worker(new lifecycle_detail::CheckWorker(std::move(keyProvider)))
{
    m_thread.setObjectName(QStringLiteral("ModelLifecycle"));
    m_worker->moveToThread(&m_thread);
    // The worker is deleted as its thread ends, and its network manager, a child, goes with it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

// quit() lets the event being handled finish, so a running call of the key provider is waited for,
// but an open request is not. The wait is needed because a QThread must not be destroyed while it
// runs.
ModelLifecycleChecker::~ModelLifecycleChecker()
{
    m_thread.quit();
    m_thread.wait();
}

// The pending test comes on top of isDue() because the record is written only when the answer
// arrives: until then, repeated calls for the same model would each send a request.
void ModelLifecycleChecker::checkIfDue(const QString& baseAddress, const QString& model)
{
    if (model.isEmpty() || model == m_pending || !modellifecycle::isDue(baseAddress, model, m_clock(), m_slot))
        return;
    m_pending = model;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, self = QPointer<ModelLifecycleChecker>(this), baseAddress, model] {
            worker->check(baseAddress, model, [self, baseAddress, model](bool answered, QDate date) {
                if (!self)
                    return;
                // The callback runs on the worker's thread. This second queued call brings the
                // result back to the checker's own thread, where m_pending, the record and
                // checked() are handled.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, baseAddress, model, answered, date] {
                        if (!self)
                            return;
                        // When nothing was asked, for want of a valid address or a key, nothing is
                        // recorded, so the next checkIfDue() may try again at once.
                        if (answered)
                            self->onAnswer(baseAddress, model,
                                           date.isValid() ? std::optional<QDate>(date) : std::nullopt);
                        else if (self->m_pending == model)
                            self->m_pending.clear();
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void ModelLifecycleChecker::onAnswer(const QString& baseAddress, const QString& model, std::optional<QDate> shutdown)
{
    // Another model may have been asked about in the meantime; its mark has to stay.
    if (m_pending == model)
        m_pending.clear();
    // Stored before the signal, so a slot that calls knownShutdown() already finds the new date.
    // The time is that of the answer, not of the request.
    modellifecycle::record(baseAddress, model, m_clock(), shutdown, m_slot);
    emit checked(model, shutdown);
}

} // namespace dictra
