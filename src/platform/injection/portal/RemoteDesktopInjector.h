// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteChord.h"
#include "platform/portal/RestoreTokenStore.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace dictra {

// Posts the paste chord through org.freedesktop.portal.RemoteDesktop (GNOME, Plasma 6): a
// session asking for the keyboard is made at construction (CreateSession, SelectDevices, Start);
// the desktop asks the user once per session. Where the portal is version 2 or later the grant is
// kept (persist_mode) and the restore token stored, so the question does not come back at each
// start. Keys are evdev codes sent with NotifyKeyboardKeycode. Nothing waits: until the session
// runs, canPost() is false and the text stays on the clipboard. Main thread only.
class RemoteDesktopInjector final : public QObject, public KeystrokeInjector {
    Q_OBJECT

public:
    enum class State { starting, ready, refused, unavailable };

    // tokens (may be null: the dialog then comes at each start) must outlive the injector.
    explicit RemoteDesktopInjector(portal::RestoreTokenStore* tokens = nullptr,
                                   QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~RemoteDesktopInjector() override;

    bool canPost() const override { return m_state == State::ready; }
    PasteStep beginPaste() override;
    void setPasteChord(PasteChord chord) override { m_chord = chord; }

    State state() const { return m_state; }

signals:
    void stateChanged();

private:
    void createSession(uint version);
    void selectDevices(uint version);
    void startSession();
    void fail(State state, const QString& why);
    void sendKey(std::uint32_t key, bool pressed);

    portal::RestoreTokenStore* m_tokens;
    QDBusConnection m_bus;
    PasteChord m_chord = PasteChord::ctrlV;
    State m_state = State::starting;
    QString m_session;
};

} // namespace dictra
