// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace dictra {

// Asks the Secret Service to unlock its default collection (org.freedesktop.Secret.Service.Unlock;
// QtKeychain has no call for it) and follows the prompt the service returns. Never blocks: the
// calls are asynchronous, and finished() reports the end. One request at a time; a request
// while one is under way joins it.
class SecretServiceUnlock final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.secrets";
    static constexpr auto kDefaultCollection = "/org/freedesktop/secrets/aliases/default";

    enum class Outcome {
        unlocked,
        dismissed,   // the user closed the prompt
        unavailable, // no Secret Service, or it refused the request
    };
    Q_ENUM(Outcome)

    explicit SecretServiceUnlock(QObject* parent = nullptr);

    void request();
    bool isBusy() const { return m_busy; }

signals:
    void finished(dictra::SecretServiceUnlock::Outcome outcome, const QString& detail);

private slots:
    // Connected by name: QtDBus delivers bus signals only to slots.
    void onPromptCompleted(bool dismissed, const QDBusVariant& result);

private:
    void onUnlockReplied(QDBusPendingCallWatcher* watcher);
    void onPromptReplied(QDBusPendingCallWatcher* watcher);
    void finish(Outcome outcome, const QString& detail);
    void disconnectPrompt();

    bool m_busy = false;
    QString m_promptPath;
};

} // namespace dictra
