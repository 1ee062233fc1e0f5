// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/ServiceKind.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>

namespace dictra {

namespace modellifecycle {

// How often the service is asked about one model, and when and how often the user is told.
inline constexpr qint64 kCheckIntervalSeconds = 24 * 60 * 60;
inline constexpr qint64 kNotifyWithinDays = 30;
inline constexpr qint64 kNotifyIntervalDays = 7;
// The checks of one model keep their record under keys of their own: the transcription model's
// under the plain names, the clean-up's chat model's under the names followed by this slot.
inline constexpr auto kCleanupSlot = "Cleanup";

// GET {base}/v1/models/{model}, the model's name percent-encoded as one path segment.
QString modelUrl(const QString& baseAddress, const QString& model);
// The shutdown_date of a model object ("YYYY-MM-DD"); nothing for null, a missing field or
// anything that is not such a date.
std::optional<QDate> shutdownDateOf(const QByteArray& body);

// Whether the model at the service address is to be checked now: never checked, another model or
// address checked last, or the last check a day or more ago (or dated in the future: the clock
// was changed).
bool isDue(const QString& baseAddress, const QString& model, const QDateTime& now, const QString& slot = {});
// Stores the check's outcome for the model at the address.
void record(const QString& baseAddress, const QString& model, const QDateTime& now, std::optional<QDate> shutdown,
            const QString& slot = {});
// The shutdown date last heard for this model at this address; nothing when none was, or another
// model or address was checked.
std::optional<QDate> knownShutdown(const QString& baseAddress, const QString& model, const QString& slot = {});

// "gpt-4o-transcribe stops working on 26 February 2027"; from that day on "stopped working".
QString noticeText(const QString& model, const QDate& shutdown, const QDate& today = QDate::currentDate());
// The weekly notification: due from 30 days before the date up to the date, once in 7 days.
bool notificationDue(const QDate& shutdown, const QDateTime& now, const QString& slot = {});
void recordNotified(const QDateTime& now, const QString& slot = {});

} // namespace modellifecycle

namespace lifecycle_detail {
class CheckWorker;
}

// Asks the service in the background when a model shuts down. The request runs on a thread of
// its own with its own network access manager; nothing waits for it, and a dictation never
// waits on it. checked() reports the answer in the checker's own thread; a missing endpoint, a
// missing field and any error report no date and write one debug-log line (and count as the
// day's check).
class ModelLifecycleChecker final : public QObject {
    Q_OBJECT
public:
    using KeyProvider = std::function<std::optional<QString>()>;
    using Clock = std::function<QDateTime()>;

    // keyProvider is called on the checker's thread, once per request. slot: where the record of
    // the checks is kept (see kCleanupSlot).
    explicit ModelLifecycleChecker(KeyProvider keyProvider, QObject* parent = nullptr, QString slot = {});
    ~ModelLifecycleChecker() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Asks about the model at the base address unless it was asked about in the last day.
    // Returns at once.
    void checkIfDue(const QString& baseAddress, const QString& model);

    // The thread the requests run on (for tests).
    QThread* workerThread() { return &m_thread; }

signals:
    // shutdown is empty when the service named no date. Also stored (modellifecycle::record).
    void checked(const QString& model, std::optional<QDate> shutdown);

private:
    void onAnswer(const QString& baseAddress, const QString& model, std::optional<QDate> shutdown);

    Clock m_clock;
    QString m_slot;
    QThread m_thread;
    lifecycle_detail::CheckWorker* m_worker = nullptr;
    QString m_pending; // the model asked about and not answered yet
};

} // namespace dictra
