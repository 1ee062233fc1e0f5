// SPDX-License-Identifier: MIT
#include "platform/injection/wayland/VirtualKeyboardInjector.h"

#include "core/UniqueFd.h"

#include <QLoggingCategory>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace dictra {

namespace {

// Makes a virtual keyboard on the compositor's seat and replays the paste chord on it. The
// constructor does the whole setup: it binds the manager, creates the keyboard, and has
// uploadKeymap() hand over a compiled US keymap and work out the events of each chord into
// m_steps. beginPaste() then only walks the list of the current chord, so changing the chord needs
// no new keymap. If a setup step fails, m_keyboard stays null and canPost() answers false.
Q_LOGGING_CATEGORY(lcInject, "dictra.inject.wayland")

// xkbcommon objects, released with their own unref functions.
template <typename T, void (*Unref)(T*)> struct XkbUnref {
    void operator()(T* object) const { Unref(object); }
};
using XkbContext = std::unique_ptr<xkb_context, XkbUnref<xkb_context, xkb_context_unref>>;
using XkbKeymap = std::unique_ptr<xkb_keymap, XkbUnref<xkb_keymap, xkb_keymap_unref>>;
using XkbState = std::unique_ptr<xkb_state, XkbUnref<xkb_state, xkb_state_unref>>;

struct FreeDeleter {
    // xkbcommon allocates the keymap text with malloc, so it must go back through free, not
    // delete.
    void operator()(char* text) const { std::free(text); }
};

// evdev codes are X key codes less 8.
constexpr std::uint32_t kEvdevToXkb = 8;

// The US layout, whatever the user types with: the chord's key codes then always mean the keys
// of its name.
XkbKeymap usKeymap(xkb_context* context)
{
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = "us";
    names.variant = "";
    // Not left null, since xkbcommon would then take its default options, which the environment
    // can change.
    names.options = "";
    return XkbKeymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take only part of the data: if 60 of 100 bytes go out, the loop carries on at
        // byte 60 with 40 left. An interrupted call is repeated unchanged, and a result of 0 ends
        // the loop as a failure rather than spinning.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::uint32_t monotonicMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days of clock time.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

VirtualKeyboardInjector::VirtualKeyboardInjector(wayland::WaylandConnection& connection, PasteChord chord)
    : m_connection(connection), m_chord(chord)
{
    if (!m_connection.isValid() || m_connection.seat() == nullptr) {
        qCInfo(lcInject) << "No Wayland seat; no virtual keyboard";
        return;
    }
    m_manager.reset(reinterpret_cast<zwp_virtual_keyboard_manager_v1*>(
        m_connection.bind(&zwp_virtual_keyboard_manager_v1_interface, 1)));
    if (!m_manager) {
        qCInfo(lcInject) << "The compositor offers no virtual keyboards";
        return;
    }
    m_keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager.get(), m_connection.seat()));
    // The protocol forbids key events before a keymap is set, so a keyboard whose upload failed is
    // dropped at once.
    if (!m_keyboard || !uploadKeymap()) {
        m_keyboard.reset();
        return;
    }
    m_connection.flush();
    qCInfo(lcInject) << "Virtual keyboard ready on the seat";
}

VirtualKeyboardInjector::~VirtualKeyboardInjector()
{
    const bool hadKeyboard = m_keyboard != nullptr;
    // Reset by hand because the members' own destructors run after this body, too late for the
    // flush that sends the destroy requests.
    m_keyboard.reset();
    m_manager.reset();
    if (hadKeyboard)
        m_connection.flush();
}

bool VirtualKeyboardInjector::uploadKeymap()
{
    const XkbContext context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const XkbKeymap keymap = context ? usKeymap(context.get()) : XkbKeymap();
    if (!keymap) {
        qCWarning(lcInject) << "Cannot compile a US keymap (xkb-data missing?)";
        return false;
    }
    const std::unique_ptr<char, FreeDeleter> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
    if (!text)
        return false;
    // The compositor maps the file read-only; sealing it tells it nobody can change it underneath.
    const std::size_t size = std::strlen(text.get()) + 1;
    // Without MFD_ALLOW_SEALING the kernel would refuse the seals added below.
    const UniqueFd file(::memfd_create("dictra-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The order matters: F_SEAL_WRITE blocks further writes, so the text must be complete before
    // sealing.
    if (file.get() < 0 || !writeAll(file.get(), text.get(), size) ||
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) < 0) {
        qCWarning(lcInject) << "Cannot hand the keymap to the compositor:" << std::strerror(errno);
        return false;
    }
    // libwayland duplicates the descriptor when it queues the request, so file may close on
    // return, before the flush. The size includes the terminating null byte.
    zwp_virtual_keyboard_v1_keymap(m_keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.get(),
                                   static_cast<std::uint32_t>(size));

    // The modifier masks are the keymap's own: the state after each modifier key of a chord.
    for (const PasteChordKeys& keys : kPasteChords) {
        // A fresh state for each chord, so that it starts with no modifier down.
        const XkbState state(xkb_state_new(keymap.get()));
        if (!state)
            return false;
        // The chord's enum value is the index, so the values must stay below the size of
        // kPasteChords.
        std::vector<KeyStep>& steps = m_steps[static_cast<std::size_t>(keys.chord)];
        const auto step = [&](std::uint32_t key, bool pressed) {
            // The state is updated before it is read, so each step holds the mask after its own
            // event. For Ctrl+V the masks are 4, 4, 4, 0, as Control is bit 2; V is evdev code 47
            // and goes in as 55.
            xkb_state_update_key(state.get(), key + kEvdevToXkb, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
            const auto depressed =
                static_cast<std::uint32_t>(xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED));
            steps.push_back(KeyStep{key, pressed, depressed});
        };
        for (const std::uint32_t modifier : keys.modifiers())
            step(modifier, true);
        step(keys.key, true);
        step(keys.key, false);
        for (auto it = keys.modifiers().rbegin(); it != keys.modifiers().rend(); ++it)
            step(*it, false);
    }
    return true;
}

bool VirtualKeyboardInjector::canPost() const
{
    return m_keyboard != nullptr && m_connection.isValid();
}

PasteStep VirtualKeyboardInjector::beginPaste()
{
    if (!canPost()) {
        qCWarning(lcInject) << "No virtual keyboard to paste with";
        return PasteStep::done(false);
    }
    std::uint32_t modifiers = 0;
    for (const KeyStep& step : m_steps[static_cast<std::size_t>(m_chord)]) {
        zwp_virtual_keyboard_v1_key(m_keyboard.get(), monotonicMilliseconds(), step.key,
                                    step.pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // The client must report modifiers itself; key events alone do not set them. They are sent
        // only on a change: for Ctrl+V once after Ctrl goes down (0 to 4) and once after it comes
        // up (4 to 0).
        if (step.depressedModifiers != modifiers) {
            modifiers = step.depressedModifiers;
            zwp_virtual_keyboard_v1_modifiers(m_keyboard.get(), modifiers, 0, 0, 0);
        }
    }
    m_connection.flush();
    qCDebug(lcInject) << "Posted" << pasteChordKeys(m_chord).displayName;
    // Checked again after the flush, so a connection found broken by now is not reported as a
    // paste.
    return PasteStep::done(m_connection.isValid());
}

} // namespace dictra
