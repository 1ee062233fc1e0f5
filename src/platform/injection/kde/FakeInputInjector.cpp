// SPDX-License-Identifier: MIT
#include "platform/injection/kde/FakeInputInjector.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <wayland-client.h>

// Binds KWin's fake input once at construction and from then on turns key codes into requests on
// the shared connection. If the binding does not come about, m_fakeInput stays null, canPost() is
// false and the posting methods refuse. Requests only gather in the client's buffer, so each
// method that sends some ends with a flush.
Q_LOGGING_CATEGORY(lcFakeInput, "dictra.inject.fakeinput", QtInfoMsg)

namespace dictra {
namespace {

// keyboard_key arrived in version 4.
constexpr std::uint32_t kKeyboardVersion = 4;

} // namespace

FakeInputInjector::FakeInputInjector(wayland::WaylandConnection& connection, PasteChord chord)
    : m_connection(connection), m_chord(chord)
{
    if (!m_connection.isValid())
        return;
    // A version of 3, say, leaves the injector unbound, because sending keyboard_key to an object
    // older than 4 is a protocol error.
    if (m_connection.boundVersion(&org_kde_kwin_fake_input_interface, kKeyboardVersion) < kKeyboardVersion) {
        qCInfo(lcFakeInput) << "KWin offers no fake keyboard to this program";
        return;
    }
    m_fakeInput.reset(reinterpret_cast<org_kde_kwin_fake_input*>(
        m_connection.bind(&org_kde_kwin_fake_input_interface, kKeyboardVersion)));
    if (!m_fakeInput)
        return;
    // The temporary from toUtf8() lives until the end of this statement, long enough for the call
    // to copy the text into the request.
    org_kde_kwin_fake_input_authenticate(
        m_fakeInput.get(), "DictraDesk",
        QCoreApplication::translate("FakeInputInjector", "Paste the text you dictated").toUtf8().constData());
    m_connection.flush();
    qCInfo(lcFakeInput) << "KWin fake input ready";
}

FakeInputInjector::~FakeInputInjector()
{
    const bool had = m_fakeInput != nullptr;
    // Reset here rather than by the member's own destructor, so that the flush can follow and send
    // what the release queued.
    m_fakeInput.reset();
    if (had)
        m_connection.flush();
}

bool FakeInputInjector::canPost() const
{
    // Both are checked because the connection can break after a successful bind.
    return m_fakeInput != nullptr && m_connection.isValid();
}

bool FakeInputInjector::postKey(std::uint32_t key, bool pressed)
{
    if (!canPost())
        return false;
    org_kde_kwin_fake_input_keyboard_key(m_fakeInput.get(), key,
                                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    m_connection.flush();
    // Asked again after the flush, which may be what finds the connection broken.
    return m_connection.isValid();
}

PasteStep FakeInputInjector::beginPaste()
{
    if (!canPost()) {
        qCWarning(lcFakeInput) << "No fake input to paste with";
        return PasteStep::done(false);
    }
    const PasteChordKeys& keys = pasteChordKeys(m_chord);
    for (const std::uint32_t modifier : keys.modifiers())
        org_kde_kwin_fake_input_keyboard_key(m_fakeInput.get(), modifier, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(m_fakeInput.get(), keys.key, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(m_fakeInput.get(), keys.key, WL_KEYBOARD_KEY_STATE_RELEASED);
    // For Ctrl+Shift+V the order is Ctrl down, Shift down, V down, V up, Shift up, Ctrl up. The
    // two modifiers() calls return separate spans over the same static table, so their iterators
    // can be compared.
    for (auto it = keys.modifiers().rbegin(); it != keys.modifiers().rend(); ++it)
        org_kde_kwin_fake_input_keyboard_key(m_fakeInput.get(), *it, WL_KEYBOARD_KEY_STATE_RELEASED);
    m_connection.flush();
    qCDebug(lcFakeInput) << "Posted" << keys.displayName;
    // True means that the requests were made and the connection still holds, not that the
    // application has pasted.
    return PasteStep::done(m_connection.isValid());
}

} // namespace dictra
