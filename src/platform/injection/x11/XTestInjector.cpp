// SPDX-License-Identifier: MIT
#include "platform/injection/x11/XTestInjector.h"

#include "platform/injection/PasteTimings.h"
#include "platform/injection/x11/FocusedApplication.h"
#include "platform/injection/x11/X11ErrorTrap.h"

#include <QLoggingCategory>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace dictra {

namespace {

Q_LOGGING_CATEGORY(lcInject, "dictra.inject.x11")

using namespace std::chrono_literals;
using pastetimings::kBorrowedKeyHold;
using pastetimings::kModifierPoll;
using pastetimings::kModifierWait;

struct XFreeDeleter {
    void operator()(KeySym* keysyms) const { XFree(keysyms); }
};
struct ModifierMapDeleter {
    void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

// A snapshot of the core keyboard mapping, read fresh for every paste so that a layout switched
// since the last one is honoured.
class KeyboardMapping {
public:
    explicit KeyboardMapping(Display* display)
    {
        XDisplayKeycodes(display, &m_minKeycode, &m_maxKeycode);
        m_keysyms.reset(XGetKeyboardMapping(display, static_cast<KeyCode>(m_minKeycode),
                                            m_maxKeycode - m_minKeycode + 1, &m_perKeycode));
    }

    bool isValid() const { return m_keysyms != nullptr && m_perKeycode > 0; }

    KeySym keysym(int keycode, int column) const
    {
        if (keycode < m_minKeycode || keycode > m_maxKeycode || column < 0 || column >= m_perKeycode)
            return NoSymbol;
        return m_keysyms.get()[(keycode - m_minKeycode) * m_perKeycode + column];
    }

    // The keycode that gives keysym in the active group; otherwise any keycode that gives it.
    std::optional<int> keycodeFor(KeySym wanted, int activeGroup) const
    {
        // Core columns: 0 and 1 hold group 1, 2 and 3 group 2.
        const int firstColumn = activeGroup == 1 ? 2 : 0;
        for (int column = firstColumn; column < firstColumn + 2; ++column) {
            for (int code = m_minKeycode; code <= m_maxKeycode; ++code) {
                if (keysym(code, column) == wanted)
                    return code;
            }
        }
        for (int column = 0; column < m_perKeycode; ++column) {
            for (int code = m_minKeycode; code <= m_maxKeycode; ++code) {
                if (keysym(code, column) == wanted)
                    return code;
            }
        }
        return std::nullopt;
    }

    // A keycode that the layout leaves without any symbol.
    std::optional<int> spareKeycode() const
    {
        for (int code = m_maxKeycode; code >= m_minKeycode; --code) {
            bool empty = true;
            for (int column = 0; column < m_perKeycode && empty; ++column)
                empty = keysym(code, column) == NoSymbol;
            if (empty)
                return code;
        }
        return std::nullopt;
    }

private:
    int m_minKeycode = 0;
    int m_maxKeycode = 0;
    int m_perKeycode = 0;
    std::unique_ptr<KeySym, XFreeDeleter> m_keysyms;
};

bool isLockKeysym(KeySym keysym)
{
    switch (keysym) {
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Num_Lock:
    case XK_Scroll_Lock:
    case XK_ISO_Lock:
    case XK_ISO_Level3_Lock:
    case XK_ISO_Level5_Lock:
        return true;
    default:
        return false;
    }
}

struct ModifierKeys {
    std::vector<KeyCode> control; // the keys that make the Control state
    std::vector<KeyCode> shift;   // the keys that make the Shift state
    std::vector<KeyCode> others;  // Alt, Super, AltGr, ... (lock keys left out)
};

ModifierKeys modifierKeys(Display* display, const KeyboardMapping& mapping)
{
    ModifierKeys keys;
    const std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
    if (!map)
        return keys;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex)
            continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0 || isLockKeysym(mapping.keysym(code, 0)))
                continue;
            (modifier == ControlMapIndex ? keys.control
             : modifier == ShiftMapIndex ? keys.shift
                                         : keys.others)
                .push_back(code);
        }
    }
    return keys;
}

std::vector<KeyCode> keysDown(Display* display, const std::vector<KeyCode>& candidates)
{
    std::array<char, 32> state{};
    XQueryKeymap(display, state.data());
    std::vector<KeyCode> down;
    for (const KeyCode code : candidates) {
        if ((static_cast<unsigned char>(state[code / 8]) >> (code % 8)) & 1U)
            down.push_back(code);
    }
    return down;
}

int activeGroup(Display* display)
{
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.group;
}

} // namespace

struct XTestInjector::Paste {
    enum class Phase { waitingForModifiers, holdingBorrowedKey };

    explicit Paste(Display* display) : mapping(display) {}

    KeyboardMapping mapping;
    ModifierKeys modifiers;
    bool wantControl = false;
    bool wantShift = false;
    std::vector<KeyCode> unwanted;
    std::vector<KeyCode> held;
    std::chrono::milliseconds waited{0};
    Phase phase = Phase::waitingForModifiers;
    std::optional<int> borrowedKey;
};

void XTestInjector::DisplayCloser::operator()(_XDisplay* display) const
{
    if (display != nullptr)
        XCloseDisplay(display);
}

XTestInjector::XTestInjector() : m_display(XOpenDisplay(nullptr))
{
    if (!m_display) {
        qCWarning(lcInject) << "cannot open the X display; no keystrokes will be posted";
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_hasXTest = XTestQueryExtension(m_display.get(), &eventBase, &errorBase, &major, &minor) == True;
    if (!m_hasXTest)
        qCWarning(lcInject) << "the X server has no XTest extension; no keystrokes will be posted";
}

XTestInjector::~XTestInjector()
{
    // A paste cut short keeps no borrowed key.
    if (m_paste && m_paste->borrowedKey)
        takeBorrowedKeyBack();
}

bool XTestInjector::canPost() const
{
    return m_display != nullptr && m_hasXTest;
}

PasteStep XTestInjector::beginPaste()
{
    // A paste still holding a borrowed key gives it back before the next begins.
    if (m_paste && m_paste->borrowedKey)
        takeBorrowedKeyBack();
    m_paste.reset();
    if (!canPost())
        return PasteStep::done(false);
    Display* display = m_display.get();
    // Nothing is read from this connection; drop what the server sent (mapping notices) since.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }

    auto paste = std::make_unique<Paste>(display);
    if (!paste->mapping.isValid()) {
        qCWarning(lcInject) << "cannot read the keyboard mapping";
        return PasteStep::done(false);
    }
    paste->modifiers = modifierKeys(display, paste->mapping);
    const PasteChordKeys& chord = pasteChordKeys(m_chord);
    paste->wantControl = chordHolds(chord, KEY_LEFTCTRL);
    paste->wantShift = chordHolds(chord, KEY_LEFTSHIFT);
    if ((paste->wantControl && paste->modifiers.control.empty()) ||
        (paste->wantShift && paste->modifiers.shift.empty())) {
        qCWarning(lcInject) << "the keyboard lacks a modifier of" << chord.displayName;
        return PasteStep::done(false);
    }

    // The keystroke must arrive as the chord alone: a Shift or Alt still held from the hotkey would
    // turn it into another shortcut. Give the user a moment to let go; keys still down after that
    // are released here. They are deliberately not pressed again afterwards: a key the user lets
    // go in the meantime would then stay pressed for good, while a released key that the user
    // still holds only needs pressing again.
    paste->unwanted = paste->modifiers.others;
    if (!paste->wantShift)
        paste->unwanted.insert(paste->unwanted.end(), paste->modifiers.shift.begin(), paste->modifiers.shift.end());
    if (!paste->wantControl)
        paste->unwanted.insert(paste->unwanted.end(), paste->modifiers.control.begin(), paste->modifiers.control.end());
    paste->held = keysDown(display, paste->unwanted);
    m_paste = std::move(paste);
    if (!m_paste->held.empty())
        return PasteStep::after(kModifierPoll);
    return postChord();
}

PasteStep XTestInjector::continuePaste()
{
    if (!m_paste || !canPost()) {
        m_paste.reset();
        return PasteStep::done(false);
    }
    if (m_paste->phase == Paste::Phase::holdingBorrowedKey)
        return takeBorrowedKeyBack();
    m_paste->held = keysDown(m_display.get(), m_paste->unwanted);
    m_paste->waited += kModifierPoll;
    if (!m_paste->held.empty() && m_paste->waited < kModifierWait)
        return PasteStep::after(kModifierPoll);
    return postChord();
}

PasteStep XTestInjector::postChord()
{
    Display* display = m_display.get();
    Paste& paste = *m_paste;
    for (const KeyCode code : paste.held)
        XTestFakeKeyEvent(display, code, False, CurrentTime);

    // The chord's key in the layout in force; a layout without it lends it to an unused keycode
    // for the duration of the keystroke.
    const PasteChordKeys& chord = pasteChordKeys(m_chord);
    const KeySym wantedKey = chord.key == KEY_INSERT ? XK_Insert : chord.key == KEY_C ? XK_c : XK_v;
    std::optional<int> key = paste.mapping.keycodeFor(wantedKey, activeGroup(display));
    if (!key) {
        const std::optional<int> spare = paste.mapping.spareKeycode();
        if (!spare) {
            qCWarning(lcInject) << "the keyboard layout has no key for" << chord.displayName
                                << "and no unused key to lend it";
            XFlush(display);
            m_paste.reset();
            return PasteStep::done(false);
        }
        KeySym lent = wantedKey;
        X11ErrorTrap trap(display);
        XChangeKeyboardMapping(display, *spare, 1, &lent, 1);
        if (trap.failed()) {
            qCWarning(lcInject) << "cannot map the chord's key to an unused key";
            XFlush(display);
            m_paste.reset();
            return PasteStep::done(false);
        }
        paste.borrowedKey = spare;
        key = spare;
    }

    // Modifiers the user still holds stay as they are; the others go down for the chord only.
    std::vector<KeyCode> pressed;
    if (paste.wantControl && keysDown(display, paste.modifiers.control).empty())
        pressed.push_back(paste.modifiers.control.front());
    if (paste.wantShift && keysDown(display, paste.modifiers.shift).empty())
        pressed.push_back(paste.modifiers.shift.front());
    for (const KeyCode code : pressed)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    const auto chordKey = static_cast<KeyCode>(*key);
    XTestFakeKeyEvent(display, chordKey, True, CurrentTime);
    XTestFakeKeyEvent(display, chordKey, False, CurrentTime);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);

    if (!paste.borrowedKey) {
        m_paste.reset();
        return PasteStep::done(true);
    }
    XSync(display, False);
    paste.phase = Paste::Phase::holdingBorrowedKey;
    return PasteStep::after(kBorrowedKeyHold);
}

PasteStep XTestInjector::takeBorrowedKeyBack()
{
    Display* display = m_display.get();
    KeySym nothing = NoSymbol;
    {
        X11ErrorTrap trap(display);
        XChangeKeyboardMapping(display, *m_paste->borrowedKey, 1, &nothing, 1);
        if (trap.failed())
            qCWarning(lcInject) << "cannot take the chord's key back from the borrowed key";
    }
    m_paste.reset();
    return PasteStep::done(true);
}

void XTestInjector::setPasteChord(PasteChord chord)
{
    m_chord = chord;
}

QStringList XTestInjector::focusedApplication() const
{
    return canPost() ? x11::focusedApplication(m_display.get()) : QStringList();
}

} // namespace dictra
