// SPDX-License-Identifier: MIT
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"

#include "core/hotkey/CompositorBinding.h"

#include <QLoggingCategory>
#include <algorithm>

// Turns the press and release signals of desktop shortcut services into the key events a sink
// expects. start() builds the hotkey's request, and tryService() walks the services by index until
// one has no objection. bindCurrent() then hands that service the hotkey and the other actions it
// can take. The answer comes back as signals: onBound() completes the binding, while onFailed()
// either moves on to the next service or ends the search. In State::bound, deliver() translates
// shortcut ids into chords, with m_held recording which ids are down.
Q_LOGGING_CATEGORY(lcShortcuts, "dictra.keys.shortcut", QtInfoMsg)

namespace dictra {

ShortcutKeyEventSource::ShortcutKeyEventSource(std::vector<std::unique_ptr<GlobalShortcut>> services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // The connections last as long as the services do, so the handlers compare the sender with the
    // service at m_current: a late signal from one already given up is ignored. The index stays
    // valid because tryService() steps back to the last service when the list runs out.
    for (const auto& service : m_services) {
        GlobalShortcut* raw = service.get();
        connect(raw, &GlobalShortcut::bound, this, [this, raw](const QString& trigger) {
            if (raw == m_services[m_current].get())
                onBound(trigger);
        });
        connect(raw, &GlobalShortcut::failed, this, [this, raw](ShortcutFailure failure, const QString& detail) {
            if (raw == m_services[m_current].get())
                onFailed(failure, detail);
        });
        connect(raw, &GlobalShortcut::skipped, this, [this, raw](const QString& id, const QString& detail) {
            if (raw == m_services[m_current].get())
                onSkipped(id, detail);
        });
        connect(raw, &GlobalShortcut::pressed, this, [this, raw](const QString& id) {
            if (m_state == State::bound && raw == m_services[m_current].get())
                deliver(id, true);
        });
        connect(raw, &GlobalShortcut::released, this, [this, raw](const QString& id) {
            if (m_state == State::bound && raw == m_services[m_current].get())
                deliver(id, false);
        });
    }
}

ShortcutKeyEventSource::~ShortcutKeyEventSource()
{
    // Runs while m_services still exists, so the current service can unbind before it is
    // destroyed.
    stop();
}

void ShortcutKeyEventSource::setHotkey(const KeyChord& chord)
{
    // Choosing the same chord again changes nothing, so it does not restart a search that ended in
    // taken or fellBack.
    if (chord == m_hotkey)
        return;
    m_hotkey = chord;
    // A chord the desktop had given to another action (taken) is the usual reason to choose
    // another: that one is tried at once too.
    if (m_state == State::idle || !m_sink)
        return;
    qCInfo(lcShortcuts).noquote() << "Hotkey changed to" << chord.displayName() << "- binding it anew";
    // The sink has to be moved out first, because stop() clears m_sink. start() then begins at the
    // first service again, not at m_current.
    Sink sink = std::move(m_sink);
    stop();
    start(std::move(sink));
}

void ShortcutKeyEventSource::setActions(const QList<HotkeyAction>& actions)
{
    QList<HotkeyAction> others = actions;
    others.removeIf([](const HotkeyAction& action) { return action.name == QLatin1String(HotkeyActions::kDictate); });
    // Only names and chords are bound: another mode (held or toggled) is the hotkey manager's.
    const auto sameKeys = [](const QList<HotkeyAction>& a, const QList<HotkeyAction>& b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const HotkeyAction& x, const HotkeyAction& y) {
            return x.name == y.name && x.chord == y.chord;
        });
    };
    // Compared before m_actions is overwritten. The new list is stored even when names and chords
    // match, since labels or modes may differ. The comparison respects order, so the same actions
    // in another order are bound anew.
    const bool unchanged = sameKeys(others, m_actions);
    m_actions = others;
    if (unchanged)
        return;
    // In the other states no service is being used; the stored list is read by the next
    // bindCurrent().
    if (m_state != State::binding && m_state != State::bound)
        return;
    qCInfo(lcShortcuts) << "Hotkey actions changed - binding them anew through" << m_services[m_current]->name();
    bindCurrent();
}

ShortcutRequest ShortcutKeyEventSource::requestFor(const HotkeyAction& action)
{
    ShortcutRequest request;
    if (action.name == QLatin1String(HotkeyActions::kPasteLast)) {
        request.id = QStringLiteral("paste-last");
        request.description = tr("Paste the last transcription again (DictraDesk)");
    } else if (action.name == QLatin1String(HotkeyActions::kEditSelection)) {
        request.id = QStringLiteral("edit-selection");
        request.description = tr("Edit the selected text by voice (DictraDesk)");
    } else {
        // deliver() calls this method again to find the action behind an id, so the id must depend
        // on nothing but the action.
        request.id = action.name;
        request.description = tr("%1 (DictraDesk)").arg(action.label.isEmpty() ? action.name : action.label);
    }
    request.displayName = action.chord.displayName();
    // Leaves before qtKeys and portalTrigger are filled in. The display name is already set,
    // because bindCurrent() logs it when a service refuses.
    if (action.chord.isFn()) {
        request.noTrigger = tr("The Fn key cannot be bound as a shortcut");
        return request;
    }
    request.qtKeys = action.chord.combined();
    // A chord without a portal trigger keeps its qtKeys; noTrigger then says why the text is
    // absent.
    if (const Expected<QString, QString> trigger = hotkey::portalTrigger(action.chord))
        request.portalTrigger = trigger.value();
    else
        request.noTrigger = trigger.error();
    return request;
}

ShortcutRequest ShortcutKeyEventSource::requestFor(const KeyChord& chord)
{
    // The whole request describes the chord that is really bound, display name included. With Fn
    // as the hotkey it reads Control + Space, while m_hotkey stays Fn and is what deliver()
    // reports.
    const KeyChord bound = hotkey::boundChord(chord);
    ShortcutRequest request;
    request.id = QStringLiteral("push-to-talk");
    request.description = tr("Push to talk (DictraDesk)");
    request.qtKeys = bound.combined();
    if (const Expected<QString, QString> trigger = hotkey::portalTrigger(bound))
        request.portalTrigger = trigger.value();
    else
        request.noTrigger = trigger.error();
    request.displayName = bound.displayName();
    return request;
}

QString ShortcutKeyEventSource::refusal(const KeyChord& chord) const
{
    if (chord.isEmpty())
        return tr("No hotkey is chosen");
    const ShortcutRequest request = requestFor(chord);
    QStringList reasons;
    // One service without an objection is enough and ends the search with an empty result.
    // Otherwise the objections are joined, as in "portal: reason; kglobalaccel: reason".
    for (const auto& service : m_services) {
        const QString reason = service->refusal(request);
        if (reason.isEmpty())
            return {};
        reasons << QStringLiteral("%1: %2").arg(service->name(), reason);
    }
    return reasons.join(QLatin1String("; "));
}

bool ShortcutKeyEventSource::start(Sink sink)
{
    if (m_services.empty())
        return false;
    // A second start() gives up the earlier binding before the new sink and request are stored.
    stop();
    m_sink = std::move(sink);
    m_request = requestFor(m_hotkey);
    m_problem.clear();
    tryService(0);
    // True means that the search has begun, not that the hotkey is bound: if all the services
    // refuse the request, the state is already fellBack here.
    return true;
}

void ShortcutKeyEventSource::stop()
{
    if (m_state == State::idle)
        return;
    // No release reaches the sink: the hotkey manager returns to idle on its own.
    m_held.clear();
    // The states taken and fellBack get here too. After the last service fails, onFailed() has
    // already unbound it, so unbind() may be called twice in a row.
    if (m_current < m_services.size())
        m_services[m_current]->unbind();
    m_sink = nullptr;
    setState(State::idle);
}

QString ShortcutKeyEventSource::boundBy() const
{
    return m_state == State::bound ? m_services[m_current]->name() : QString();
}

void ShortcutKeyEventSource::tryService(std::size_t index)
{
    m_current = index;
    if (m_current >= m_services.size()) {
        // Keeps m_current usable as an index. With two services, index 2 becomes 1, so the signal
        // handlers and stop() still find a service.
        m_current = m_services.size() - 1;
        m_problem = tr("The desktop bound no global shortcut for DictraDesk: add a keyboard shortcut in your "
                       "desktop's settings that runs 'dictradesk toggle' (or 'dictradesk start' on press and "
                       "'dictradesk stop' on release).");
        qCWarning(lcShortcuts) << "No shortcut service bound the hotkey; the compositor's key binding is left";
        // m_problem is set before the state changes, so a slot on stateChanged() can already read
        // problem(). The sink is kept, which lets setHotkey() search again with another chord.
        setState(State::fellBack);
        emit fellBackToBinding(m_problem);
        return;
    }
    // An objection known beforehand skips bind() altogether. The recursion goes no deeper than the
    // number of services.
    if (const QString reason = m_services[m_current]->refusal(m_request); !reason.isEmpty()) {
        qCWarning(lcShortcuts).noquote() << m_services[m_current]->name() << "cannot bind" << m_request.displayName
                                         << "-" << reason;
        tryService(m_current + 1);
        return;
    }
    bindCurrent();
}

void ShortcutKeyEventSource::bindCurrent()
{
    GlobalShortcut& service = *m_services[m_current];
    // Has to come before the state becomes binding: in that state the handlers drop the service's
    // own release signals.
    releaseHeld();
    // The hotkey goes first and is not checked again, since tryService() has already asked this
    // service about it.
    QList<ShortcutRequest> requests{m_request};
    for (const HotkeyAction& action : std::as_const(m_actions)) {
        const ShortcutRequest request = requestFor(action);
        QString reason = service.refusal(request);
        // The hotkey wins over an action on the same keys. The comparison uses the bound chord, so
        // with Fn as the hotkey an action on Control + Space is left out.
        if (reason.isEmpty() && request.qtKeys == m_request.qtKeys)
            reason = QStringLiteral("the hotkey is bound to that key");
        if (!reason.isEmpty()) {
            qCWarning(lcShortcuts).noquote()
                << service.name() << "cannot bind" << request.displayName << "for" << action.name << "-" << reason;
            continue;
        }
        requests.append(request);
    }
    QStringList names;
    for (const ShortcutRequest& request : std::as_const(requests))
        names << QStringLiteral("%1 (%2)").arg(request.displayName, request.id);
    qCInfo(lcShortcuts).noquote() << "Binding" << names.join(QLatin1String(", ")) << "through" << service.name();
    // Set before bind(), so that a service answering from inside that call passes the state check
    // in onBound().
    setState(State::binding);
    service.bind(requests);
}

void ShortcutKeyEventSource::onSkipped(const QString& id, const QString& detail)
{
    if (m_state != State::binding && m_state != State::bound)
        return;
    qCWarning(lcShortcuts).noquote() << m_services[m_current]->name() << "did not bind the shortcut" << id << "-"
                                     << detail;
    // A shortcut the service has dropped may send no release any more, so a held one is let go
    // here.
    if (m_held.contains(id))
        deliver(id, false);
}

void ShortcutKeyEventSource::onBound(const QString& trigger)
{
    // Accepts the first answer to a bind(); a repeated one, or one after stop(), has no effect.
    if (m_state != State::binding)
        return;
    qCInfo(lcShortcuts).noquote() << "Hotkey bound through" << m_services[m_current]->name() << "as"
                                  << (trigger.isEmpty() ? m_request.displayName : trigger);
    setState(State::bound);
}

void ShortcutKeyEventSource::onFailed(ShortcutFailure failure, const QString& detail)
{
    // A failure counts in State::bound as well: a binding lost later sends the search on to the
    // next service.
    if (m_state != State::binding && m_state != State::bound)
        return;
    releaseHeld();
    const QString service = m_services[m_current]->name();
    // A taken key ends the search even if services are left. This service is not unbound here but
    // by the next stop(), which setHotkey() calls when another chord is chosen.
    if (failure == ShortcutFailure::taken) {
        qCWarning(lcShortcuts).noquote() << service << "gave" << m_request.displayName
                                         << "to another action:" << detail;
        m_problem = tr("%1 is already taken by another shortcut on this desktop: choose another hotkey in "
                       "DictraDesk's settings.")
                        .arg(m_request.displayName);
        setState(State::taken);
        emit fellBackToBinding(m_problem);
        return;
    }
    qCWarning(lcShortcuts).noquote() << QStringLiteral("%1 bound no shortcut%2: %3")
                                            .arg(service,
                                                 failure == ShortcutFailure::refused ? QStringLiteral(" (refused)")
                                                                                     : QString(),
                                                 detail);
    // Must precede tryService(), which moves m_current away from this service.
    m_services[m_current]->unbind();
    tryService(m_current + 1);
}

void ShortcutKeyEventSource::releaseHeld()
{
    // A copy, because deliver() removes ids from m_held while the loop runs.
    const QSet<QString> held = m_held;
    for (const QString& id : held)
        deliver(id, false);
}

void ShortcutKeyEventSource::deliver(const QString& id, bool down)
{
    // Lets presses and releases of an id through in turn only: press, press, release reaches the
    // sink as one press and one release.
    if (down == m_held.contains(id) || !m_sink)
        return;
    KeyChord chord;
    // Uses the chosen chord rather than the bound one: an Fn hotkey bound as Control + Space is
    // reported as Fn.
    if (id == m_request.id) {
        chord = m_hotkey;
    } else {
        for (const HotkeyAction& action : std::as_const(m_actions)) {
            if (requestFor(action).id == id)
                chord = action.chord;
        }
    }
    if (chord.isEmpty())
        return;
    // Updated before the sink runs, so a call back into this source sees the new state.
    if (down)
        m_held.insert(id);
    else
        m_held.remove(id);
    // Copied: the sink may stop this source.
    const Sink sink = m_sink;
    // Exactly the chord's modifiers: the hotkey manager matches them exactly.
    const Qt::KeyboardModifiers modifiers = chord.modifiers();
    const bool fn = chord.isFn();
    // For Control + Space a press sends flagsChanged with Control, then keyDown for Space. A
    // release sends keyUp for Space, still with Control, then flagsChanged with no modifiers. Fn
    // has no key of its own and sends just the flagsChanged events.
    if (down) {
        sink(KeyEvent{KeyEventType::flagsChanged, 0, modifiers, fn});
        if (!fn)
            sink(KeyEvent{KeyEventType::keyDown, chord.key(), modifiers, fn});
    } else {
        if (!fn)
            sink(KeyEvent{KeyEventType::keyUp, chord.key(), modifiers, fn});
        sink(KeyEvent{KeyEventType::flagsChanged, 0, {}, false});
    }
}

void ShortcutKeyEventSource::setState(State state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so slots reading state() see the new value.
    m_state = state;
    emit stateChanged();
}

} // namespace dictra
