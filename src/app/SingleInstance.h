#pragma once

#include <QObject>
#include <functional>

class QLocalServer;

namespace dictra {

// Keeps DictraDesk to one running instance per user. The first instance listens on a socket in
// the user's runtime folder (not reachable by other users); a later launch finds it, asks it to
// show itself, and exits.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when another instance answered and was asked to show itself.
    bool notifyRunningInstance();
    // Starts listening; onActivate runs (on the main thread) when a later launch asks.
    bool listen(std::function<void()> onActivate);

    static QString socketPath();

private:
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onActivate;
};

} // namespace dictra
