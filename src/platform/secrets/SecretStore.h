#pragma once

#include <QByteArray>
#include <QString>

namespace dictra {

// A secure credential store (the Secret Service on Linux). Calls are synchronous, may be made
// from any thread, and always return within a time limit: a store that does not answer in
// time counts as a failure.
class SecretStore {
public:
    enum class Status { ok, notFound, failed };

    struct ReadResult {
        Status status = Status::failed;
        QByteArray secret; // set when status is ok
        QString error;     // a description when status is failed
    };

    struct WriteResult {
        bool ok = false;
        QString error;
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Creates the item or replaces its secret.
    virtual WriteResult write(const QString& service, const QString& account, const QByteArray& secret) = 0;
};

} // namespace dictra
