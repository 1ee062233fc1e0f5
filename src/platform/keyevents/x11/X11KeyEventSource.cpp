// SPDX-License-Identifier: MIT
#include "platform/keyevents/x11/X11KeyEventSource.h"

#include "core/hotkey/KeyChord.h"
#include "core/hotkey/KeyNames.h"
#include "platform/keyevents/x11/X11Display.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

// Reads raw key events from the X server and passes them to a sink as Qt keys and modifier
// changes. start() opens a connection, selects the events, loads a table from key code to meaning
// and lets a socket notifier call onReadable(). That method has Connection::readEvents() drain
// Xlib's queue into pending, then delivers the batch from a copy. The table and the set of pressed
// key codes together give the modifier state. refusal() checks a chord against the same kind of
// table, on a temporary connection if none is running. The sink may call stop() during delivery,
// which m_delivering makes manageable.
Q_LOGGING_CATEGORY(lcX11Keys, "dictra.keys.x11", QtInfoMsg)

namespace dictra {
namespace {

// X key codes fit in one byte, so 256 entries cover 0 to 255.
constexpr int kKeyCodeCount = 256;
// XF86XK_Fn: the evdev range 0x10081000 plus KEY_FN (0x1d0). <X11/XF86keysym.h> spells it with a
// helper macro that it undefines again, so the value is written out here.
constexpr KeySym kXF86Fn = 0x10081000 + 0x1d0;

// The role decides the path in onKey(): modifier and fn keys just change the flags, other keys
// produce keyDown and keyUp.
enum class KeyRole : std::uint8_t { other, modifier, fn };

// The default value, role other with key 0, also stands for key codes without a symbol. Their
// presses are still reported, with key 0.
struct KeyInfo {
    KeyRole role = KeyRole::other;
    Qt::KeyboardModifier modifier = Qt::NoModifier; // for modifiers
    int key = 0;                                    // for other keys: the Qt key of its symbol
};

KeyInfo classify(KeySym sym)
{
    switch (sym) {
    case XK_Control_L:
    case XK_Control_R:
        return {KeyRole::modifier, Qt::ControlModifier};
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return {KeyRole::modifier, Qt::AltModifier};
    case XK_Super_L:
    case XK_Super_R:
        return {KeyRole::modifier, Qt::MetaModifier};
    case XK_Shift_L:
    case XK_Shift_R:
        return {KeyRole::modifier, Qt::ShiftModifier};
    case kXF86Fn:
        return {KeyRole::fn};
    default:
        // Symbols not listed above count as ordinary keys, including ISO_Level3_Shift (AltGr on
        // many layouts), which therefore sets no modifier.
        return {KeyRole::other, Qt::NoModifier, keynames::fromKeysym(static_cast<std::uint32_t>(sym))};
    }
}

struct KeySymsDeleter {
    // Xlib allocated the list, so it has to be returned with XFree() rather than delete.
    void operator()(KeySym* syms) const { XFree(syms); }
};

using KeyTable = std::array<KeyInfo, kKeyCodeCount>;

// Reads the layout's keysyms (first group, both shift levels) for every key code.
KeyTable loadKeys(Display* dpy)
{
    // A failed read returns this blank table, in which refusal() finds no modifier and no Fn key.
    KeyTable keys{};
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    // Guards the indexing below: a code outside the table would write past its end.
    if (minCode < 0 || maxCode >= kKeyCodeCount || maxCode < minCode)
        return keys;
    int perCode = 0;
    const std::unique_ptr<KeySym, KeySymsDeleter> syms(
        XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode));
    if (!syms || perCode <= 0)
        return keys;
    const int columns = std::min(perCode, 2);
    for (int code = minCode; code <= maxCode; ++code) {
        for (int column = 0; column < columns; ++column) {
            // The list is flat, with perCode symbols for each key code. With minCode 8 and perCode
            // 7, code 40 starts at (40 - 8) * 7 = 224, and its shifted symbol is at 225.
            const KeySym sym = syms.get()[(code - minCode) * perCode + column];
            if (sym == NoSymbol)
                continue;
            // The first symbol present wins, so the shifted one is used just where the unshifted
            // one is missing.
            keys[static_cast<std::size_t>(code)] = classify(sym);
            break;
        }
    }
    return keys;
}

} // namespace

// The state that belongs to one observation, discarded as a whole by stop(). display is declared
// before notifier, so the notifier is destroyed first and never watches a closed socket.
struct X11KeyEventSource::Connection {
    x11::DisplayPtr display;
    std::unique_ptr<QSocketNotifier> notifier;
    int xiOpcode = 0;
    // Stays -1 without the XKB extension, and readEvents() then skips its XKB branch.
    int xkbEventBase = -1;

    KeyTable keys{};
    // Indexed by key code rather than by modifier, so the left and right keys of a pair are
    // tracked separately.
    std::bitset<kKeyCodeCount> down;
    Qt::KeyboardModifiers modifiers;
    bool fn = false;
    std::vector<KeyEvent> pending;
    // Set by a mapping notice and acted on before the next raw key event, or once the queue is
    // empty.
    bool mappingStale = false;

    void loadKeyMap() { keys = loadKeys(display.get()); }

    // Counts the held keys afresh instead of toggling flags. With both Control keys down,
    // releasing the left one still leaves Control set by the right one, and no event is queued.
    void updateFlags()
    {
        Qt::KeyboardModifiers nowModifiers;
        bool nowFn = false;
        for (std::size_t code = 0; code < keys.size(); ++code) {
            if (!down[code])
                continue;
            if (keys[code].role == KeyRole::modifier)
                nowModifiers |= keys[code].modifier;
            else if (keys[code].role == KeyRole::fn)
                nowFn = true;
        }
        if (nowModifiers == modifiers && nowFn == fn)
            return;
        modifiers = nowModifiers;
        fn = nowFn;
        pending.push_back({KeyEventType::flagsChanged, 0, modifiers, fn});
    }

    void onKey(int code, bool pressed)
    {
        if (code < 0 || code >= kKeyCodeCount)
            return;
        const auto index = static_cast<std::size_t>(code);
        const bool wasDown = down[index];
        if (!pressed && !wasDown)
            return; // a release seen twice, or of a key pressed before observation began
        // Must be set before updateFlags(), which works from these bits.
        down[index] = pressed;
        const KeyInfo& info = keys[index];
        if (info.role != KeyRole::other) {
            updateFlags();
            return;
        }
        // Carries the modifiers known at this point in the stream: Control followed by Space gives
        // flagsChanged with Control, then keyDown for Space with Control.
        pending.push_back({pressed ? KeyEventType::keyDown : KeyEventType::keyUp, info.key, modifiers, fn});
    }

    // Reads the layout again after a mapping notice. Key events that follow the notice are read
    // with the new layout (a tool may remap a spare key and type on it at once); a burst of
    // notices costs one reload.
    void reloadKeyMap()
    {
        mappingStale = false;
        loadKeyMap();
        // A key held across the reload may now have another role, which can change the modifiers
        // without any press or release.
        updateFlags();
        qCDebug(lcX11Keys) << "keyboard mapping reloaded";
    }

    // Reads every event Xlib has or can read without blocking; the resulting key events wait
    // in pending.
    void readEvents()
    {
        Display* dpy = display.get();
        for (;;) {
            // XPending() takes in what the socket holds without waiting, so XNextEvent() always
            // finds an event and cannot block the main loop.
            while (XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
                if (event.type == GenericEvent && event.xcookie.extension == xiOpcode) {
                    if (mappingStale)
                        reloadKeyMap();
                    // The payload of a generic event has to be fetched separately. raw points into
                    // it and is valid only until XFreeEventData().
                    if (XGetEventData(dpy, &event.xcookie)) {
                        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                        if (event.xcookie.evtype == XI_RawKeyPress)
                            onKey(raw->detail, true);
                        else if (event.xcookie.evtype == XI_RawKeyRelease)
                            onKey(raw->detail, false);
                        XFreeEventData(dpy, &event.xcookie);
                    }
                } else if (event.type == MappingNotify) {
                    // Refreshes Xlib's own cached mapping, which is separate from keys.
                    XRefreshKeyboardMapping(&event.xmapping);
                    // A change of the pointer's button mapping does not affect the keys and causes
                    // no reload. A flag already set by an earlier notice is kept.
                    mappingStale = mappingStale || event.xmapping.request != MappingPointer;
                } else if (xkbEventBase >= 0 && event.type == xkbEventBase) {
                    // XKB events share a single event type; xkb_type tells them apart.
                    const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&event);
                    if (xkb->xkb_type == XkbMapNotify || xkb->xkb_type == XkbNewKeyboardNotify)
                        mappingStale = true;
                }
            }
            if (!mappingStale)
                return;
            // The reload is a round trip that may queue further events: read again.
            reloadKeyMap();
        }
    }
};

X11KeyEventSource::X11KeyEventSource(QByteArray displayName) : m_displayName(std::move(displayName)) {}

X11KeyEventSource::~X11KeyEventSource()
{
    stop();
}

const char* X11KeyEventSource::displayNameOrNull() const
{
    // An empty QByteArray yields a pointer to "", not nullptr, and openDisplay() takes nullptr as
    // the request to use DISPLAY.
    return m_displayName.isEmpty() ? nullptr : m_displayName.constData();
}

bool X11KeyEventSource::canObserve() const
{
    // While running, the answer needs no probe; otherwise a call makes a connection of its own to
    // the server.
    if (m_connection)
        return true;
    return x11::probeCapabilities(displayNameOrNull()).canObserveAndPost();
}

bool X11KeyEventSource::start(Sink sink)
{
    // A second start() keeps the running connection and its sink; the sink passed in is not taken
    // over.
    if (m_connection)
        return true;
    // Built up in a local variable, so an early return closes the display and leaves the source
    // stopped.
    auto connection = std::make_unique<Connection>();
    connection->display = x11::openDisplay(displayNameOrNull());
    if (!connection->display) {
        qCWarning(lcX11Keys) << "cannot open the X display" << m_displayName;
        return false;
    }
    Display* dpy = connection->display.get();
    if (!x11::hasXInput2(dpy, &connection->xiOpcode)) {
        qCWarning(lcX11Keys) << "the X server offers no XInput 2";
        return false;
    }

    int xkbOpcode = 0;
    int xkbErrorBase = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    int xkbEventBase = 0;
    // XKB is optional: without it, layout changes are still noticed through MappingNotify.
    if (XkbQueryExtension(dpy, &xkbOpcode, &xkbEventBase, &xkbErrorBase, &xkbMajor, &xkbMinor)) {
        connection->xkbEventBase = xkbEventBase;
        const unsigned int mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(dpy, XkbUseCoreKbd, mask, mask);
    }

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> maskBits{};
    XISetMask(maskBits.data(), XI_RawKeyPress);
    XISetMask(maskBits.data(), XI_RawKeyRelease);
    XIEventMask mask;
    // Master devices alone are selected; adding the physical devices behind them would report a
    // keystroke more than once.
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = static_cast<int>(maskBits.size());
    mask.mask = maskBits.data();
    // XInput 2 delivers raw events to root windows only, whichever window has the focus.
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    // Loaded after the events are selected, so a layout change during the load leaves a notice in
    // the queue and leads to a reload.
    connection->loadKeyMap();
    // Waits until the server has processed the selection. False keeps events that are already
    // queued.
    XSync(dpy, False);

    connection->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    // The notifier is also the context object, so destroying it ends the connection and the
    // callback cannot outlive it.
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, connection->notifier.get(),
                     [this] { onReadable(); });
    // Xlib may already hold events it read during the set-up; the socket would not wake us for those.
    QTimer::singleShot(0, connection->notifier.get(), [this] { onReadable(); });

    m_connection = std::move(connection);
    m_sink = std::move(sink);
    return true;
}

void X11KeyEventSource::stop()
{
    if (!m_connection)
        return;
    m_sink = nullptr;
    // Empties m_connection at once, which is how the delivery loop in onReadable() learns that it
    // must end. The display closes when this local goes out of scope.
    std::unique_ptr<Connection> connection = std::move(m_connection);
    // Switched off before the display closes, since its socket descriptor becomes invalid then.
    connection->notifier->setEnabled(false);
    if (m_delivering) {
        // Called from the sink, inside the notifier's own signal: let the notifier go later.
        connection->notifier->disconnect();
        connection->notifier.release()->deleteLater();
    }
}

bool X11KeyEventSource::isRunning() const
{
    return m_connection != nullptr;
}

QString X11KeyEventSource::refusal(const KeyChord& chord) const
{
    if (chord.isEmpty())
        return tr("No hotkey is chosen");
    KeyTable keys{};
    // Uses the live table while running; otherwise the layout is read through a connection that
    // closes on return.
    if (m_connection) {
        keys = m_connection->keys;
    } else {
        const x11::DisplayPtr display = x11::openDisplay(displayNameOrNull());
        if (!display)
            return tr("The X display cannot be reached");
        keys = loadKeys(display.get());
    }
    const auto has = [&](auto&& predicate) { return std::any_of(keys.begin(), keys.end(), predicate); };
    if (chord.isFn()) {
        if (has([](const KeyInfo& info) { return info.role == KeyRole::fn; }))
            return {};
        return tr("This keyboard has no Fn key that X11 reports");
    }
    // Control + Space needs at least one key with the Control role here, and below a key whose
    // symbol is Space.
    for (const Qt::KeyboardModifier modifier :
         {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier, Qt::MetaModifier}) {
        if (chord.modifiers().testFlag(modifier) &&
            !has([&](const KeyInfo& info) { return info.role == KeyRole::modifier && info.modifier == modifier; }))
            return tr("The keyboard layout has no key for a modifier of %1").arg(chord.displayName());
    }
    // The table holds one symbol for a key code, so a character that needs Shift on a key with an
    // unshifted symbol is not found and the chord is refused.
    if (!has([&](const KeyInfo& info) { return info.role == KeyRole::other && info.key == chord.key(); }))
        return tr("No key of the current keyboard layout types %1").arg(chord.displayName());
    return {};
}

void X11KeyEventSource::onReadable()
{
    // A sink that runs an event loop can bring control back here. Returning keeps the newer events
    // from overtaking the batch being delivered.
    if (!m_connection || m_delivering)
        return;
    Connection& connection = *m_connection;
    connection.pending.clear();
    connection.readEvents();
    if (connection.pending.empty())
        return;

    // Deliver from a copy: the sink may stop this source (and release the connection).
    const std::vector<KeyEvent> events = std::move(connection.pending);
    connection.pending = {};
    // A copy, because stop() clears m_sink while this function object may still be executing.
    const Sink sink = m_sink;
    m_delivering = true;
    for (const KeyEvent& event : events) {
        // Once the sink has stopped the source, the rest of the batch is dropped.
        if (!m_connection || !sink)
            break;
        sink(event);
    }
    m_delivering = false;
}

} // namespace dictra
