// SPDX-License-Identifier: MIT
#include "platform/clipboard/qt/X11SelectionSnapshot.h"

#include <QLoggingCategory>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <memory>
#include <poll.h>
#include <string>

Q_LOGGING_CATEGORY(lcSnapshot, "dictra.clipboard.qt.snapshot")

namespace dictra::x11 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollSlice = std::chrono::milliseconds(25);
// How often the read starts over because another application took the clipboard meanwhile.
constexpr int kMaxRestarts = 4;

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

// The order formats are read in: plain text, other text, the rest, images.
int readingRank(const QByteArray& name)
{
    if (name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name.startsWith("text/plain"))
        return 0;
    if (name.startsWith("text/"))
        return 1;
    return name.startsWith("image/") ? 3 : 2;
}

// How one conversion ended.
enum class Outcome { ok, refused, tooLarge, timedOut, ownerChanged };

class SelectionReader {
public:
    SelectionReader(Display* display, Clock::time_point deadline, const std::atomic<bool>& cancel)
        : m_display(display), m_deadline(deadline), m_cancel(cancel)
    {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_incr = XInternAtom(display, "INCR", False);
        // XFixes tells of every change of owner, also one where the same window takes the
        // selection again (a new copy in the same application) or the owner dies.
        int error = 0;
        int major = 5;
        int minor = 0;
        if (XFixesQueryExtension(display, &m_fixesEvent, &error) && XFixesQueryVersion(display, &major, &minor)) {
            XFixesSelectSelectionInput(display, m_window, m_clipboard,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
            m_hasFixes = true;
        }
    }
    ~SelectionReader() { XDestroyWindow(m_display, m_window); }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    Window owner() const { return XGetSelectionOwner(m_display, m_clipboard); }

    // Starts watching the current owner: ownerKept() is false from the moment another one
    // takes the selection or this one goes. Each owner's answers go into a property of their
    // own, so that a late answer of an earlier owner cannot pass for one of this owner.
    Window watchOwner()
    {
        m_property = XInternAtom(m_display, ("DICTRA_CLIPBOARD_SNAPSHOT_" + std::to_string(m_owners++)).c_str(), False);
        XSync(m_display, False);
        drainOwnerEvents();
        m_ownerChanged = false;
        m_owner = owner();
        return m_owner;
    }
    bool ownerKept()
    {
        drainOwnerEvents();
        if (!m_ownerChanged && owner() != m_owner)
            m_ownerChanged = true;
        return !m_ownerChanged;
    }
    bool expired() const { return m_cancel.load() || Clock::now() >= m_deadline; }

    // The target's bytes. maxBytes bounds what is read; beyond it the read stops (tooLarge).
    Outcome convert(Atom target, QByteArray& data, qsizetype maxBytes)
    {
        if (!ownerKept())
            return Outcome::ownerChanged;
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        Outcome waited = waitFor(event, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                   e.xselection.selection == m_clipboard && e.xselection.target == target &&
                   (e.xselection.property == m_property || e.xselection.property == None);
        });
        if (waited != Outcome::ok)
            return waited;
        if (event.xselection.property == None)
            return ownerKept() ? Outcome::refused : Outcome::ownerChanged;
        Atom type = None;
        Outcome taken = takeProperty(data, type, maxBytes);
        if (taken != Outcome::ok)
            return taken;
        if (type == m_incr) {
            // INCR: the owner sends the data in pieces, each after we delete the previous one;
            // an empty piece ends it.
            data.clear();
            for (;;) {
                waited = waitFor(event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window &&
                           e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
                });
                if (waited != Outcome::ok)
                    return waited;
                QByteArray piece;
                Atom pieceType = None;
                taken = takeProperty(piece, pieceType, maxBytes - data.size());
                if (taken != Outcome::ok)
                    return taken;
                if (piece.isEmpty())
                    break;
                data += piece;
            }
        }
        // Bytes that came while the owner changed may be anybody's.
        return ownerKept() ? Outcome::ok : Outcome::ownerChanged;
    }

    // The owner's targets; empty when it lists none (or changed meanwhile: see ownerKept()).
    QList<QByteArray> targets()
    {
        QByteArray raw;
        if (convert(XInternAtom(m_display, "TARGETS", False), raw, 64 * 1024) != Outcome::ok)
            return {};
        QList<QByteArray> names;
        const auto* atoms = reinterpret_cast<const Atom*>(raw.constData());
        const qsizetype count = raw.size() / qsizetype(sizeof(Atom));
        for (qsizetype i = 0; i < count; ++i) {
            const std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(m_display, atoms[i]));
            if (name && !names.contains(QByteArray(name.get())))
                names << QByteArray(name.get());
        }
        return names;
    }

    Atom atom(const QByteArray& name) const { return XInternAtom(m_display, name.constData(), False); }

private:
    bool isOwnerEvent(const XEvent& event) const
    {
        return m_hasFixes && event.type == m_fixesEvent + XFixesSelectionNotify;
    }
    void drainOwnerEvents()
    {
        XEvent event;
        while (m_hasFixes && XCheckTypedEvent(m_display, m_fixesEvent + XFixesSelectionNotify, &event))
            m_ownerChanged = true;
    }

    // Waits for the matching event; a change of owner, the deadline or a cancel end it early.
    template <typename Match> Outcome waitFor(XEvent& event, Match match)
    {
        const int fd = ConnectionNumber(m_display);
        for (;;) {
            while (XPending(m_display) > 0) {
                XNextEvent(m_display, &event);
                if (isOwnerEvent(event)) {
                    m_ownerChanged = true;
                    return Outcome::ownerChanged;
                }
                if (match(event))
                    return Outcome::ok;
            }
            // Without XFixes the owner is asked now and then.
            if (!m_hasFixes && owner() != m_owner) {
                m_ownerChanged = true;
                return Outcome::ownerChanged;
            }
            const auto now = Clock::now();
            if (m_cancel.load() || now >= m_deadline)
                return Outcome::timedOut;
            const auto slice = std::min<Clock::duration>(kPollSlice, m_deadline - now);
            pollfd waiting{fd, POLLIN, 0};
            ::poll(&waiting, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
        }
    }

    // Reads and deletes the property. Format-32 items are longs in Xlib's memory: they are kept
    // as such (TARGETS is read back as an array of Atom).
    Outcome takeProperty(QByteArray& data, Atom& type, qsizetype maxBytes)
    {
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        const long maxLongs = long(std::max<qsizetype>(maxBytes, 0) / 4 + 1);
        if (XGetWindowProperty(m_display, m_window, m_property, 0, maxLongs, True, AnyPropertyType, &type, &format,
                               &count, &remaining, &raw) != Success)
            return Outcome::refused;
        const std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
        if (remaining > 0)
            return Outcome::tooLarge;
        const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        const qsizetype bytes = qsizetype(count) * itemSize;
        if (type != m_incr && bytes > maxBytes)
            return Outcome::tooLarge;
        data = raw != nullptr ? QByteArray(reinterpret_cast<const char*>(raw), bytes) : QByteArray();
        return Outcome::ok;
    }

    Display* m_display;
    Clock::time_point m_deadline;
    const std::atomic<bool>& m_cancel;
    Window m_window = None;
    Window m_owner = None;
    Atom m_clipboard = None;
    Atom m_property = None;
    Atom m_incr = None;
    int m_fixesEvent = 0;
    bool m_hasFixes = false;
    bool m_ownerChanged = false;
    int m_owners = 0;
};

void omit(SelectionSnapshot& snapshot, const QByteArray& name, const QString& reason)
{
    snapshot.omitted.append({name, reason});
}

// One pass over the current owner's targets. False when the owner changed to another one
// meanwhile: nothing of this pass may be kept.
bool readOwner(SelectionReader& reader, SelectionSnapshot& snapshot, qsizetype maxBytes)
{
    snapshot = {};
    if (reader.watchOwner() == None) {
        snapshot.state = SelectionSnapshot::State::empty;
        return true;
    }
    const QList<QByteArray> offered = reader.targets();
    if (!reader.ownerKept()) {
        if (reader.owner() != None)
            return false;
        snapshot.state = SelectionSnapshot::State::empty;
        return true;
    }
    if (offered.isEmpty()) {
        qCInfo(lcSnapshot) << "the clipboard owner lists no formats";
        return true;
    }
    QList<QByteArray> content;
    for (const QByteArray& name : offered) {
        if (!isBookkeeping(name))
            content << name;
    }
    QList<QByteArray> leftOut;
    QList<QByteArray> wanted = ClipboardSnapshot::formatsToRead(content, &leftOut);
    // Formats are read one after another, and one the owner is slow to give (or dies giving)
    // costs the rest: the small and most wanted first, plain text, other text, then the others,
    // images last.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const QByteArray& a, const QByteArray& b) { return readingRank(a) < readingRank(b); });
    for (const QByteArray& name : leftOut)
        omit(snapshot, name, QStringLiteral("more formats than a snapshot keeps"));

    snapshot.state = SelectionSnapshot::State::complete;
    bool anyTooLarge = false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QByteArray& name = wanted[i];
        if (reader.expired()) {
            omit(snapshot, name, QStringLiteral("not read within the time limit"));
            continue;
        }
        QByteArray data;
        switch (reader.convert(reader.atom(name), data, maxBytes - snapshot.totalBytes)) {
        case Outcome::ok:
            snapshot.totalBytes += data.size();
            snapshot.formats.append({name, data});
            break;
        case Outcome::refused:
            // A format the owner lists but will not give is left out, as any paste would.
            omit(snapshot, name, QStringLiteral("refused by the owner"));
            break;
        case Outcome::tooLarge:
            anyTooLarge = true;
            omit(snapshot, name, QStringLiteral("larger than the %1 bytes a snapshot keeps").arg(maxBytes));
            break;
        case Outcome::timedOut:
            omit(snapshot, name, QStringLiteral("the owner did not hand it over in time"));
            break;
        case Outcome::ownerChanged:
            if (reader.owner() != None)
                return false;
            // The owner went away: what it handed over whole is kept, nothing more comes.
            for (qsizetype j = i; j < wanted.size(); ++j)
                omit(snapshot, wanted[j], QStringLiteral("the owner went away while handing it over"));
            return true;
        }
    }
    if (snapshot.formats.isEmpty() && anyTooLarge)
        snapshot.state = SelectionSnapshot::State::tooLarge;
    return true;
}

} // namespace

SelectionSnapshot readClipboardSelection(qsizetype maxBytes, std::chrono::milliseconds timeLimit,
                                         const std::atomic<bool>& cancel)
{
    SelectionSnapshot snapshot;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        qCWarning(lcSnapshot) << "cannot open the X display for a clipboard snapshot";
        return snapshot;
    }
    SelectionReader reader(display.get(), Clock::now() + timeLimit, cancel);
    for (int attempt = 0; attempt <= kMaxRestarts; ++attempt) {
        if (readOwner(reader, snapshot, maxBytes)) {
            if (!snapshot.omitted.isEmpty())
                qCInfo(lcSnapshot).noquote() << "clipboard snapshot leaves out:" << snapshot.omissionList();
            return snapshot;
        }
        qCInfo(lcSnapshot) << "another application took the clipboard while it was copied; starting over";
        if (reader.expired())
            break;
    }
    qCInfo(lcSnapshot) << "the clipboard kept changing while it was copied; no snapshot";
    return SelectionSnapshot{};
}

} // namespace dictra::x11
