// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace dictra {

// A secure credential store (the Secret Service on Linux). Calls are synchronous, may be made
// from any thread, and always return within a time limit: a store that does not answer in
// time counts as a failure.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound,
        locked,      // the collection that holds the item is locked; the item may exist
        unavailable, // no Secret Service on the session bus, and none can be started
        failed,      // any other error, or no answer in time
    };

    struct ReadResult {
        Status status = Status::failed;
        QByteArray secret; // set when status is ok
        QString error;     // a description when status is locked, unavailable or failed
    };

    struct WriteResult {
        bool ok = false;
        QString error;
        Status failure = Status::failed; // why a write failed: locked, unavailable or failed
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Creates the item or replaces its secret.
    virtual WriteResult write(const QString& service, const QString& account, const QByteArray& secret) = 0;
};

} // namespace dictra
