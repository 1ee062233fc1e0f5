// SPDX-License-Identifier: MIT
#include "KeychainSecretStore.h"

#include "SecretServiceProbe.h"
#include "platform/secrets/keychain/KeychainLog.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <future>
#include <mutex>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "dictra.secrets.keychain")

namespace dictra {

// QtKeychain runs every job of the process through one executor object that belongs to the
// thread in which the first job started, and it is not thread-safe. So all stores share one
// worker thread: it runs while at least one store exists and is started again for the next
// store. The QThread object itself is kept for the life of the process, because the
// executor stays bound to it.
class KeychainSecretStore::Worker final {
public:
    static std::shared_ptr<Worker> acquire()
    {
        std::lock_guard lock(mutex());
        if (std::shared_ptr<Worker> running = current().lock())
            return running;
        Threads& t = threads();
        if (!t.thread) {
            t.thread = new QThread;
            t.thread->setObjectName(QStringLiteral("KeychainWorker"));
            t.context = new QObject;
            t.context->moveToThread(t.thread);
        }
        t.thread->start();
        std::shared_ptr<Worker> worker(new Worker(t.context), [](Worker* w) { stop(w); });
        current() = worker;
        return worker;
    }

    // Runs fn(context) on the worker thread, where QtKeychain jobs are created and started.
    template <typename Fn> void post(Fn fn) const
    {
        QObject* context = m_context;
        QMetaObject::invokeMethod(
            context, [context, fn = std::move(fn)]() mutable { fn(context); }, Qt::QueuedConnection);
    }

private:
    struct Threads {
        QThread* thread = nullptr;
        QObject* context = nullptr; // lives in thread; parent of the jobs under way
    };

    explicit Worker(QObject* context) : m_context(context) {}

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::weak_ptr<Worker>& current()
    {
        static std::weak_ptr<Worker> w;
        return w;
    }
    static Threads& threads()
    {
        static Threads t;
        return t;
    }

    static void stop(Worker* worker)
    {
        std::lock_guard lock(mutex());
        Threads& t = threads();
        // A job that never answered (a keyring waiting to be unlocked) is dropped here; its
        // callback could only arrive through this run's event loop, which ends now.
        QMetaObject::invokeMethod(
            t.context,
            [context = t.context] {
                const auto jobs = context->findChildren<QKeychain::Job*>(Qt::FindDirectChildrenOnly);
                for (QKeychain::Job* job : jobs)
                    delete job;
            },
            Qt::BlockingQueuedConnection);
        t.thread->quit();
        t.thread->wait();
        delete worker;
    }

    QObject* m_context;
};

namespace {

QString timeoutText(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    const QString amount = ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("The system keyring did not answer within %1 (it may be locked)").arg(amount);
}

QString describe(const QKeychain::Job* job)
{
    if (!job->errorString().isEmpty())
        return job->errorString();
    return QStringLiteral("System keyring error %1").arg(static_cast<int>(job->error()));
}

bool isStorableText(const QByteArray& secret)
{
    if (secret.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    [[maybe_unused]] const QString text = decoder(secret);
    return !decoder.hasError();
}

// The outcome of a job that changes the item; `alsoDone` is an error that counts as success.
SecretStore::WriteResult changeResult(const QKeychain::Job* done, QKeychain::Error alsoDone = QKeychain::NoError)
{
    SecretStore::WriteResult result;
    result.ok = done->error() == QKeychain::NoError || done->error() == alsoDone;
    if (!result.ok)
        result.error = describe(done);
    return result;
}

// A job for the item, deleted when it ends, that never falls back to a plain-text store.
template <typename Job> Job* newJob(const QString& service, const QString& account, QObject* context)
{
    auto* job = new Job(service, context);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Waits for the worker's answer at most `timeout`. The promise is shared with the job, so a
// job that answers late writes into a promise that nobody reads any more.
template <typename Result> Result await(std::future<Result>& future, std::chrono::milliseconds timeout, Result timedOut)
{
    if (future.wait_for(timeout) != std::future_status::ready) {
        qCWarning(lcSecrets) << timedOut.error;
        return timedOut;
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        timedOut.error = QStringLiteral("The system keyring request was abandoned");
        return timedOut;
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout), m_worker(Worker::acquire())
{}

KeychainSecretStore::~KeychainSecretStore() = default;

SecretStore::Status KeychainSecretStore::probe(bool timedOut) const
{
    if (!timedOut)
        return SecretServiceProbe::check(m_timeout, SecretServiceProbe::Question::lockedOrMissing);
    // A service that let the job run out of time (waiting on its unlock prompt, say) gets a
    // short second chance only.
    return SecretServiceProbe::check(std::min(m_timeout, std::chrono::milliseconds(500)),
                                     SecretServiceProbe::Question::lockedOnly);
}

SecretStore::ReadResult KeychainSecretStore::read(const QString& service, const QString& account)
{
    auto promise = std::make_shared<std::promise<ReadResult>>();
    std::future<ReadResult> future = promise->get_future();
    m_worker->post([promise, service, account](QObject* context) {
        auto* job = newJob<QKeychain::ReadPasswordJob>(service, account, context);
        QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* done) {
            const auto* readJob = static_cast<const QKeychain::ReadPasswordJob*>(done);
            qCDebug(lcSecrets) << "Read ended with QtKeychain error" << done->error() << done->errorString();
            ReadResult result;
            switch (done->error()) {
            case QKeychain::NoError:
                result.status = Status::ok;
                result.secret = readJob->binaryData();
                break;
            case QKeychain::EntryNotFound:
                result.status = Status::notFound;
                break;
            default:
                result.status = Status::failed;
                result.error = describe(done);
                break;
            }
            promise->set_value(std::move(result));
        });
        job->start();
    });
    const ReadResult timedOut{Status::failed, {}, timeoutText(m_timeout)};
    ReadResult result = await(future, m_timeout, timedOut);
    if (result.status == Status::ok)
        return result;
    // QtKeychain reports a locked collection as a missing item (or waits on its unlock prompt)
    // and a missing service as some error: ask the bus which it is.
    const Status cause = probe(result.error == timedOut.error);
    if (cause == Status::locked || cause == Status::unavailable) {
        result.status = cause;
        result.secret.clear();
        if (result.error.isEmpty())
            result.error = cause == Status::locked ? QStringLiteral("The system keyring is locked")
                                                   : QStringLiteral("No Secret Service is running");
    }
    return result;
}

SecretStore::WriteResult KeychainSecretStore::write(const QString& service, const QString& account,
                                                    const QByteArray& secret)
{
    if (!isStorableText(secret))
        return {false, QStringLiteral("The secret is not UTF-8 text and cannot be stored")};

    auto promise = std::make_shared<std::promise<WriteResult>>();
    std::future<WriteResult> future = promise->get_future();
    m_worker->post([promise, service, account, secret](QObject* context) {
        auto* job = newJob<QKeychain::WritePasswordJob>(service, account, context);
        // Stored as text, so the item holds the key's UTF-8 bytes exactly as given.
        job->setTextData(QString::fromUtf8(secret));
        QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* done) {
            qCDebug(lcSecrets) << "Write ended with QtKeychain error" << done->error() << done->errorString();
            promise->set_value(changeResult(done));
        });
        job->start();
    });
    const WriteResult timedOut{false, timeoutText(m_timeout)};
    WriteResult result = await(future, m_timeout, timedOut);
    if (result.ok)
        return result;
    const Status cause = probe(result.error == timedOut.error);
    if (cause == Status::locked || cause == Status::unavailable)
        result.failure = cause;
    return result;
}

SecretStore::WriteResult KeychainSecretStore::remove(const QString& service, const QString& account)
{
    auto promise = std::make_shared<std::promise<WriteResult>>();
    std::future<WriteResult> future = promise->get_future();
    m_worker->post([promise, service, account](QObject* context) {
        auto* job = newJob<QKeychain::DeletePasswordJob>(service, account, context);
        QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* done) {
            promise->set_value(changeResult(done, QKeychain::EntryNotFound));
        });
        job->start();
    });
    return await(future, m_timeout, WriteResult{false, timeoutText(m_timeout)});
}

} // namespace dictra
