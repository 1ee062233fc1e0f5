// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/HotkeyActions.h"
#include "core/hotkey/KeyChord.h"
#include "platform/keyevents/KeyEventSource.h"
#include "platform/keyevents/shortcut/GlobalShortcut.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace dictra {

// The hotkey from the desktop's shortcut services instead of an observed keyboard. start() binds
// the hotkey given with setHotkey() through the first service; one that binds nothing hands
// over to the next; when none is left the compositor's key binding (`dictradesk start` / `stop`)
// is the way, and fellBackToBinding() says so once. A key the desktop gave to another action
// stops the search: the user has to choose another hotkey. The other hotkey actions given with
// setActions() are bound through the service that binds the hotkey, each as a shortcut of its
// own; one the service cannot bind is logged and left out, and the hotkey stays. The service's
// press and release of a shortcut reach the sink as the key events of its action's chord (its
// modifiers, then its key), so the hotkey manager's hold and toggle modes and its actions apply
// unchanged. Main thread only.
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
    // The hotkey actions besides dictation (dictation's own entry is left out: setHotkey() gives
    // its chord). Once bound, a change binds them all anew through the service that bound the
    // hotkey.
    void setActions(const QList<HotkeyAction>& actions);
    const QList<HotkeyAction>& actions() const { return m_actions; }

    // The request for a hotkey (Fn, which no desktop can bind, asks for Control + Space): its Qt
    // key combination for kglobalaccel and its trigger text for the portal; or why the services
    // cannot be asked for it.
    static ShortcutRequest requestFor(const KeyChord& chord);
    // The request for another action: its own id ("paste-last") and exactly its chord (the Fn
    // key, which no desktop binds, has no key combination and no trigger).
    static ShortcutRequest requestFor(const HotkeyAction& action);
    QString refusal(const KeyChord& chord) const override;

signals:
    void stateChanged();
    // No service bound the hotkey: only a key binding running `dictradesk` is left. reason is
    // the sentence to show.
    void fellBackToBinding(const QString& reason);

private:
    void tryService(std::size_t index);
    void bindCurrent();
    void onSkipped(const QString& id, const QString& detail);
    void onBound(const QString& trigger);
    void onFailed(ShortcutFailure failure, const QString& detail);
    void deliver(const QString& id, bool down);
    void releaseHeld();
    void setState(State state);

    std::vector<std::unique_ptr<GlobalShortcut>> m_services;
    std::size_t m_current = 0;
    KeyChord m_hotkey = HotkeyType::controlSpace;
    QList<HotkeyAction> m_actions;
    ShortcutRequest m_request;
    Sink m_sink;
    State m_state = State::idle;
    QString m_problem;
    // The ids of the shortcuts held down.
    QSet<QString> m_held;
};

} // namespace dictra
