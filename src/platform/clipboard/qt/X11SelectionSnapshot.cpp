// SPDX-License-Identifier: MIT
#include "platform/clipboard/qt/X11SelectionSnapshot.h"

#include <QLoggingCategory>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>
#include <poll.h>

// Reads another application's clipboard over an X connection of its own and returns it as one
// snapshot. readClipboardSelection opens the display, asks the owner for its target list, then
// converts the content targets one after another, gathering their bytes until the list ends, the
// size limit is passed or time runs out. SelectionReader does the X work: each conversion goes
// through one hidden window and one property, so a request must be finished before the next
// starts. One deadline and one cancel flag cover the whole read, and both are checked wherever it
// waits for an event.
Q_LOGGING_CATEGORY(lcSnapshot, "dictra.clipboard.snapshot")

namespace dictra::x11 {
namespace {

using Clock = std::chrono::steady_clock;
// The longest single sleep while waiting for an event, and so roughly how long a set cancel flag
// can go unnoticed.
constexpr auto kPollSlice = std::chrono::milliseconds(25);

// Lets a unique_ptr own the connection, so every return from readClipboardSelection closes it.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
// For memory that Xlib allocates, such as property data and atom names, which must go back through
// XFree rather than delete or free.
struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data != nullptr)
            XFree(data);
    }
};

// Targets that describe the selection rather than hold its content.
bool isBookkeeping(const QByteArray& name)
{
    // Skipping these also avoids side effects: converting DELETE, for one, asks the owner to
    // delete the selected content.
    static const char* const kNames[] = {"TARGETS",         "MULTIPLE",      "TIMESTAMP",
                                         "SAVE_TARGETS",    "DELETE",        "INSERT_SELECTION",
                                         "INSERT_PROPERTY", "_QT_SELECTION", "CLIPBOARD_MANAGER"};
    for (const char* bookkeeping : kNames) {
        if (name == bookkeeping)
            return true;
    }
    return false;
}

// Holds the window that receives the owner's answers. It borrows the display and the cancel flag,
// so both must outlive it; readClipboardSelection declares the display first, so the window is
// destroyed before the connection closes.
class SelectionReader {
public:
    SelectionReader(Display* display, Clock::time_point deadline, const std::atomic<bool>& cancel)
        : m_display(display), m_deadline(deadline), m_cancel(cancel)
    {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // The INCR loop in convert waits for PropertyNotify, which arrives only with this mask.
        // SelectionNotify is sent to the requestor whatever the mask.
        XSelectInput(display, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_property = XInternAtom(display, "DICTRA_CLIPBOARD_SNAPSHOT", False);
        m_incr = XInternAtom(display, "INCR", False);
    }
    ~SelectionReader() { XDestroyWindow(m_display, m_window); }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool hasOwner() const { return XGetSelectionOwner(m_display, m_clipboard) != None; }

    // The target's bytes; false when the owner refused it or did not answer in time. maxBytes
    // bounds what is read; beyond it the read stops and tooLarge is set.
    bool convert(Atom target, QByteArray& data, qsizetype maxBytes, bool& tooLarge)
    {
        // Flushed at once, since the owner can't answer a request still sitting in Xlib's buffer.
        // The answer lands in m_property on our window, then SelectionNotify announces it.
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        if (!waitFor(event, [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                       e.xselection.selection == m_clipboard;
            }))
            return false;
        // The owner's way of refusing a target. tooLarge stays unset, so the caller can leave out
        // this format and go on.
        if (event.xselection.property == None)
            return false;
        Atom type = None;
        if (!takeProperty(data, type, maxBytes, tooLarge))
            return false;
        if (type != m_incr)
            return true;
        // INCR: the owner sends the data in pieces, each after we delete the previous one; an
        // empty piece ends it.
        data.clear();
        // Reading the INCR marker above also deleted it, which tells the owner to send the first
        // piece. Each takeProperty here asks for the next one in the same way.
        for (;;) {
            if (!waitFor(event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window &&
                           e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
                }))
                return false;
            QByteArray piece;
            Atom pieceType = None;
            // The pieces share one budget: with 100 bytes allowed and 60 already held, a piece of
            // 41 sets tooLarge.
            if (!takeProperty(piece, pieceType, maxBytes - data.size(), tooLarge))
                return false;
            if (piece.isEmpty())
                return true;
            data += piece;
        }
    }

    QList<QByteArray> targets()
    {
        QByteArray raw;
        bool tooLarge = false;
        // The 64 KiB limit counts atoms as they lie in memory, so with 8-byte longs it admits 8192
        // names. A refusal, a timeout and an oversized list all give an empty result.
        if (!convert(XInternAtom(m_display, "TARGETS", False), raw, 64 * 1024, tooLarge))
            return {};
        QList<QByteArray> names;
        const auto* atoms = reinterpret_cast<const Atom*>(raw.constData());
        const qsizetype count = raw.size() / qsizetype(sizeof(Atom));
        for (qsizetype i = 0; i < count; ++i) {
            const std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(m_display, atoms[i]));
            // A target listed twice is kept once, so its data is not fetched and counted again.
            if (name && !names.contains(QByteArray(name.get())))
                names << QByteArray(name.get());
        }
        return names;
    }

    Atom atom(const QByteArray& name) const { return XInternAtom(m_display, name.constData(), False); }

private:
    template <typename Match> bool waitFor(XEvent& event, Match match)
    {
        const int fd = ConnectionNumber(m_display);
        for (;;) {
            // Xlib may already have read events into its own queue, where poll on the socket would
            // not see them, so the queue is emptied before sleeping. Events that don't match are
            // discarded.
            while (XPending(m_display) > 0) {
                XNextEvent(m_display, &event);
                if (match(event))
                    return true;
            }
            const auto now = Clock::now();
            if (m_cancel.load() || now >= m_deadline)
                return false;
            // Never sleeps far past the deadline. The cast below cuts off fractions, and its + 1
            // keeps a remainder under a millisecond from becoming a zero timeout that would spin.
            const auto slice = std::min<Clock::duration>(kPollSlice, m_deadline - now);
            pollfd waiting{fd, POLLIN, 0};
            ::poll(&waiting, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
        }
    }

    // Reads and deletes the property. Format-32 items are longs in Xlib's memory: they are kept
    // as such (TARGETS is read back as an array of Atom).
    bool takeProperty(QByteArray& data, Atom& type, qsizetype maxBytes, bool& tooLarge)
    {
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        // The length is requested in 4-byte units and rounded up: a limit of 10 bytes gives 10 / 4
        // + 1 = 3 units, or 12 bytes. The exact limit is checked further down.
        const long maxLongs = long(std::max<qsizetype>(maxBytes, 0) / 4 + 1);
        if (XGetWindowProperty(m_display, m_window, m_property, 0, maxLongs, True, AnyPropertyType, &type, &format,
                               &count, &remaining, &raw) != Success)
            return false;
        const std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
        // More was left than the limit lets through. The server deletes a property only when it is
        // read to its end, so this one stays in place and the read is given up.
        if (remaining > 0) {
            tooLarge = true;
            return false;
        }
        // Ten format-32 items take 80 bytes where long has 8 bytes, though they are 40 on the
        // wire; ten format-8 items take 10.
        const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        const qsizetype bytes = qsizetype(count) * itemSize;
        // Catches what the rounding let in, such as 12 bytes against a limit of 10. The INCR
        // marker is exempt because it is not content.
        if (type != m_incr && bytes > maxBytes) {
            tooLarge = true;
            return false;
        }
        data = raw != nullptr ? QByteArray(reinterpret_cast<const char*>(raw), bytes) : QByteArray();
        return true;
    }

    Display* m_display;
    Clock::time_point m_deadline;
    const std::atomic<bool>& m_cancel;
    Window m_window = None;
    Atom m_clipboard = None;
    Atom m_property = None;
    Atom m_incr = None;
};

} // namespace

SelectionSnapshot readClipboardSelection(qsizetype maxBytes, std::chrono::milliseconds timeLimit,
                                         const std::atomic<bool>& cancel)
{
    // Starts out as failed, so the early returns below need to set a state only when it differs.
    SelectionSnapshot snapshot;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        qCWarning(lcSnapshot) << "cannot open the X display for a clipboard snapshot";
        return snapshot;
    }
    const auto deadline = Clock::now() + timeLimit;
    SelectionReader reader(display.get(), deadline, cancel);
    if (!reader.hasOwner()) {
        snapshot.state = SelectionSnapshot::State::empty;
        return snapshot;
    }
    const QList<QByteArray> targets = reader.targets();
    if (targets.isEmpty()) {
        qCInfo(lcSnapshot) << "the clipboard owner lists no formats";
        return snapshot;
    }
    for (const QByteArray& name : targets) {
        if (isBookkeeping(name))
            continue;
        QByteArray data;
        bool tooLarge = false;
        // Each target may use only what the earlier ones left: with a limit of 8 MiB and 3 MiB
        // kept, the next gets 5 MiB.
        if (!reader.convert(reader.atom(name), data, maxBytes - snapshot.totalBytes, tooLarge)) {
            if (tooLarge) {
                qCInfo(lcSnapshot) << "the clipboard holds more than" << maxBytes << "bytes; it is not kept";
                snapshot.state = SelectionSnapshot::State::tooLarge;
                snapshot.formats.clear();
                return snapshot;
            }
            // convert returns false both for a refusal and for running out of time, so the flag
            // and the clock are looked at again. After a timeout the formats gathered so far are
            // dropped, as a partial clipboard must not pass for a whole one.
            if (cancel.load() || Clock::now() >= deadline) {
                qCInfo(lcSnapshot) << "the clipboard owner did not answer in time; no snapshot";
                snapshot.formats.clear();
                return snapshot;
            }
            // A format the owner lists but will not give is left out, as any paste would.
            qCDebug(lcSnapshot) << "the clipboard owner did not give" << name;
            continue;
        }
        snapshot.totalBytes += data.size();
        snapshot.formats.append({name, data});
    }
    // Complete means that every content target was asked for; ones the owner refused may be
    // absent.
    snapshot.state = SelectionSnapshot::State::complete;
    return snapshot;
}

} // namespace dictra::x11
