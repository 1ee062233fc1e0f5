// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/KeyChord.h"
#include "platform/keyevents/KeyEventSource.h"
#include "platform/keyevents/shortcut/GlobalShortcut.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace dictra {

// The hotkey from the desktop's shortcut services instead of an observed keyboard. start() binds
// the hotkey given with setHotkey() through the first service; one that binds nothing hands
// over to the next; when none is left the compositor's key binding (`dictradesk start` / `stop`)
// is the way, and fellBackToBinding() says so once. A key the desktop gave to another action
// stops the search: the user has to choose another hotkey. The service's press and release reach
// the sink as the key events of the hotkey given (its modifiers, then its key), so the hotkey
// manager's hold and toggle modes apply unchanged. Main thread only.
class ShortcutKeyEventSource final : public QObject, public KeyEventSource {
    Q_OBJECT

public:
    enum class State { idle, binding, bound, taken, fellBack };

    // Tried in the order given; the source owns them.
    explicit ShortcutKeyEventSource(std::vector<std::unique_ptr<GlobalShortcut>> services, QObject* parent = nullptr);
    ~ShortcutKeyEventSource() override;

    bool canObserve() const override { return !m_services.empty(); }
    bool start(Sink sink) override;
    void stop() override;
    bool isRunning() const override { return m_state == State::binding || m_state == State::bound; }

    State state() const { return m_state; }
    // The service that bound the hotkey ("portal", "kglobalaccel"); empty before.
    QString boundBy() const;
    // What the user should know about the hotkey, one sentence; empty while all is well.
    QString problem() const { return m_problem; }

    // The hotkey to bind (Control + Space until set). Once started (bound, binding, or refused
    // because the desktop gave the chord to another action), the old chord is given up and the
    // new one bound at once, through the same chain of services.
    void setHotkey(const KeyChord& chord);
    const KeyChord& hotkey() const { return m_hotkey; }

    // The request for a hotkey (Fn, which no desktop can bind, asks for Control + Space): its Qt
    // key combination for kglobalaccel and its trigger text for the portal; or why the services
    // cannot be asked for it.
    static ShortcutRequest requestFor(const KeyChord& chord);
    QString refusal(const KeyChord& chord) const override;

signals:
    void stateChanged();
    // No service bound the hotkey: only a key binding running `dictradesk` is left. reason is
    // the sentence to show.
    void fellBackToBinding(const QString& reason);

private:
    void tryService(std::size_t index);
    void onBound(const QString& trigger);
    void onFailed(ShortcutFailure failure, const QString& detail);
    void deliver(bool down);
    void setState(State state);

    std::vector<std::unique_ptr<GlobalShortcut>> m_services;
    std::size_t m_current = 0;
    KeyChord m_hotkey = HotkeyType::controlSpace;
    ShortcutRequest m_request;
    Sink m_sink;
    State m_state = State::idle;
    QString m_problem;
    bool m_held = false;
};

} // namespace dictra
