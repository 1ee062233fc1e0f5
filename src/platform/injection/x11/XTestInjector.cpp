#include "platform/injection/x11/XTestInjector.h"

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
#include <thread>
#include <vector>

namespace dictra {

namespace {

Q_LOGGING_CATEGORY(lcInject, "dictra.inject.x11")

using namespace std::chrono_literals;

// How long the paste waits for modifiers the user still holds (Shift, Alt, Super, AltGr, ...).
constexpr auto kModifierWait = 300ms;
constexpr auto kModifierPoll = 10ms;
// How long a borrowed keycode keeps its V mapping after the keystroke, so that the focused
// application translates the key before the mapping is taken back.
constexpr auto kBorrowedKeyHold = 100ms;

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

XTestInjector::~XTestInjector() = default;

bool XTestInjector::canPost() const
{
    return m_display != nullptr && m_hasXTest;
}

bool XTestInjector::postPaste()
{
    if (!canPost())
        return false;
    Display* display = m_display.get();
    // Nothing is read from this connection; drop what the server sent (mapping notices) since.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }

    const KeyboardMapping mapping(display);
    if (!mapping.isValid()) {
        qCWarning(lcInject) << "cannot read the keyboard mapping";
        return false;
    }
    const ModifierKeys modifiers = modifierKeys(display, mapping);
    const PasteChordKeys& chord = pasteChordKeys(m_chord);
    const bool wantControl = m_chord != PasteChord::shiftInsert;
    const bool wantShift = m_chord != PasteChord::ctrlV;
    if ((wantControl && modifiers.control.empty()) || (wantShift && modifiers.shift.empty())) {
        qCWarning(lcInject) << "the keyboard lacks a modifier of" << chord.displayName;
        return false;
    }

    // The keystroke must arrive as the chord alone: a Shift or Alt still held from the hotkey would
    // turn it into another shortcut. Give the user a moment to let go; keys still down after that
    // are released here. They are deliberately not pressed again afterwards: a key the user lets
    // go in the meantime would then stay pressed for good, while a released key that the user
    // still holds only needs pressing again.
    std::vector<KeyCode> unwanted = modifiers.others;
    if (!wantShift)
        unwanted.insert(unwanted.end(), modifiers.shift.begin(), modifiers.shift.end());
    if (!wantControl)
        unwanted.insert(unwanted.end(), modifiers.control.begin(), modifiers.control.end());
    std::vector<KeyCode> held = keysDown(display, unwanted);
    for (auto waited = 0ms; !held.empty() && waited < kModifierWait; waited += kModifierPoll) {
        std::this_thread::sleep_for(kModifierPoll);
        held = keysDown(display, unwanted);
    }
    for (const KeyCode code : held)
        XTestFakeKeyEvent(display, code, False, CurrentTime);

    // The chord's key in the layout in force; a layout without it lends it to an unused keycode
    // for the duration of the keystroke.
    const KeySym wantedKey = m_chord == PasteChord::shiftInsert ? XK_Insert : XK_v;
    std::optional<int> key = mapping.keycodeFor(wantedKey, activeGroup(display));
    std::optional<int> borrowedKey;
    if (!key) {
        borrowedKey = mapping.spareKeycode();
        if (!borrowedKey) {
            qCWarning(lcInject) << "the keyboard layout has no key for" << chord.displayName
                                << "and no unused key to lend it";
            XFlush(display);
            return false;
        }
        KeySym lent = wantedKey;
        X11ErrorTrap trap(display);
        XChangeKeyboardMapping(display, *borrowedKey, 1, &lent, 1);
        if (trap.failed()) {
            qCWarning(lcInject) << "cannot map the chord's key to an unused key";
            XFlush(display);
            return false;
        }
        key = borrowedKey;
    }

    // Modifiers the user still holds stay as they are; the others go down for the chord only.
    std::vector<KeyCode> pressed;
    if (wantControl && keysDown(display, modifiers.control).empty())
        pressed.push_back(modifiers.control.front());
    if (wantShift && keysDown(display, modifiers.shift).empty())
        pressed.push_back(modifiers.shift.front());
    for (const KeyCode code : pressed)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    const auto chordKey = static_cast<KeyCode>(*key);
    XTestFakeKeyEvent(display, chordKey, True, CurrentTime);
    XTestFakeKeyEvent(display, chordKey, False, CurrentTime);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);

    if (borrowedKey) {
        XSync(display, False);
        std::this_thread::sleep_for(kBorrowedKeyHold);
        KeySym nothing = NoSymbol;
        X11ErrorTrap trap(display);
        XChangeKeyboardMapping(display, *borrowedKey, 1, &nothing, 1);
        if (trap.failed())
            qCWarning(lcInject) << "cannot take the chord's key back from the borrowed key";
    }
    return true;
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
