// SPDX-License-Identifier: MIT
// A difficult neighbour on the X clipboard, in a process of its own.
//
//   x11_clipboard_peer owner [--slow TYPE:MS]... [--png BYTES] [--die-after BYTES] [--extra N]
//     owns CLIPBOARD with UTF8_STRING, text/plain, text/html, image/png (and N extra types),
//     sends large types through INCR, answers TYPE only MS after it was asked for, and with
//     --die-after ends the process in the middle of sending image/png once that many bytes
//     are out. Prints READY once it owns the clipboard, "ASKED TYPE" when a slow type is asked
//     for, LOST when another client takes it.
//   x11_clipboard_peer manager [--again-after MS]
//     a clipboard manager: fetches UTF8_STRING the moment a new owner takes the clipboard (and
//     again MS later) and prints "FETCHED <bytes>" each time.
// Both exit when their standard input closes.
#include "fakes/HostileClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace hostile = dictra::test::hostile;

// Both the limit above which data goes through INCR and the size of one piece: 262144 bytes still
// fit in one property, while 600000 go out as 262144, 262144, 75712 and a closing piece of 0.
constexpr long kChunk = 256 * 1024;

void printLine(const std::string& line)
{
    // The flush matters twice: stdout to a pipe is fully buffered, so a waiting reader would not
    // see the line, and std::_Exit in sendPiece() drops whatever is still buffered.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool stdinClosed()
{
    // With a timeout of 0 the poll returns at once, so the event loop never blocks here. At end of
    // input the descriptor counts as ready and read() returns 0; a byte that does arrive is read
    // and ignored.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

struct Transfer { // one INCR transfer under way
    QByteArray data;
    Atom type = None;
    // Offset of the next piece in data. Once it equals the size, only the empty closing piece is
    // left.
    long sent = 0;
};

// Requests come in through handle(). A slow one is parked in m_due until answerDue() finds its
// time has come, and a large one goes on in m_transfers, one piece for each time the requestor
// deletes the property.
class Owner {
public:
    Owner(Display* display, int argc, char** argv) : m_display(display)
    {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        qsizetype pngBytes = 4096;
        int extra = 0;
        // Options are read in pairs from argv[2] on, so a last option without a value is ignored.
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            const std::string value = argv[i + 1];
            if (option == "--slow") {
                // The last colon splits the value: "image/png:500" delays image/png by 500 ms, and
                // a type with a colon in its own name stays whole.
                const auto colon = value.rfind(':');
                m_slow[atom(value.substr(0, colon).c_str())] = std::atoi(value.c_str() + colon + 1);
            } else if (option == "--png")
                pngBytes = std::atol(value.c_str());
            else if (option == "--die-after")
                m_dieAfter = std::atol(value.c_str());
            else if (option == "--extra")
                extra = std::atoi(value.c_str());
        }
        m_content[atom("UTF8_STRING")] = hostile::plainText();
        m_content[atom("text/plain")] = hostile::plainText();
        m_content[atom("text/html")] = hostile::html();
        m_content[atom("image/png")] = hostile::png(pngBytes);
        // m_content is sorted by atom number, so the order in which the types are offered is kept
        // separately.
        m_order = {atom("UTF8_STRING"), atom("text/plain"), atom("text/html"), atom("image/png")};
        for (int i = 0; i < extra; ++i) {
            const Atom type = atom(hostile::extraType(i).constData());
            m_content[type] = hostile::extraData(i);
            m_order.push_back(type);
        }
        // Setting the owner reports no result, so the owner is asked for afterwards. That round
        // trip also means the server has handled the change before READY is printed.
        XSetSelectionOwner(display, m_clipboard, m_window, CurrentTime);
        printLine(XGetSelectionOwner(display, m_clipboard) == m_window ? "READY" : "NOT OWNER");
    }

    void handle(const XEvent& event)
    {
        if (event.type == SelectionClear)
            printLine("LOST");
        else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            const auto slow = m_slow.find(request.target);
            if (slow != m_slow.end()) {
                char* name = XGetAtomName(m_display, request.target);
                printLine(std::string("ASKED ") + name);
                XFree(name);
                // The request is stored by value, because the event it belongs to is a local of
                // the loop in run().
                m_due.push_back({Clock::now() + std::chrono::milliseconds(slow->second), request});
            } else
                answer(request);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            // Deleting the property is how the requestor asks for the next piece. The key is
            // window and property together, so several transfers can run side by side; deletions
            // that match no transfer are ignored.
            const auto key = std::make_pair(event.xproperty.window, event.xproperty.atom);
            const auto transfer = m_transfers.find(key);
            if (transfer != m_transfers.end() && sendPiece(key.first, key.second, transfer->second))
                m_transfers.erase(transfer);
        }
    }

    // Answers the requests whose time has come; the wait until the next one, -1 for none.
    int answerDue()
    {
        int wait = -1;
        for (auto it = m_due.begin(); it != m_due.end();) {
            // Cut to whole milliseconds, so a request with less than 1 ms left is answered now.
            // With 30 and 80 ms left, the wait returned is 30.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->first - Clock::now()).count();
            if (left <= 0) {
                answer(it->second);
                it = m_due.erase(it);
                continue;
            }
            wait = wait < 0 ? int(left) : std::min(wait, int(left));
            ++it;
        }
        return wait;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    void answer(const XSelectionRequestEvent& request)
    {
        // Old clients may leave the property as None; by the ICCCM convention the target's name
        // then serves as the property.
        const Atom property = request.property != None ? request.property : request.target;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = m_display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = property;
        if (request.target == m_targets) {
            std::vector<Atom> list{m_targets};
            list.insert(list.end(), m_order.begin(), m_order.end());
            // Xlib takes format 32 data as an array of long, also where long has 64 bits, so the
            // Atom list can be passed as it is.
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        } else if (const auto content = m_content.find(request.target); content != m_content.end()) {
            const QByteArray& data = content->second;
            if (data.size() > kChunk) {
                // Property changes on the requestor's window must be selected before the INCR
                // property is written and announced, or its deletion could go unseen and the
                // transfer would never start. The mask belongs to this client alone and leaves the
                // requestor's own as it was.
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                const long size = long(data.size());
                XChangeProperty(m_display, request.requestor, property, m_incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                // No data has gone out yet: the first piece follows when the requestor deletes the
                // INCR property holding the size.
                m_transfers[{request.requestor, property}] = Transfer{data, request.target, 0};
            } else {
                XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
            }
        } else {
            // A property of None tells the requestor that the target is refused.
            reply.property = None;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }

    // The next INCR piece; true once the transfer is over.
    bool sendPiece(Window requestor, Atom property, Transfer& transfer)
    {
        // Checked before each piece, so the end falls on a piece boundary: with a limit of 300000,
        // two pieces (524288 bytes) go out and the process ends when the third is asked for. A
        // limit of 0 turns this off.
        if (m_dieAfter > 0 && transfer.sent >= m_dieAfter) {
            printLine("DYING");
            std::_Exit(0);
        }
        // When everything is sent this gives 0, and the empty property written below marks the end
        // of an INCR transfer. Only then may the caller drop the entry.
        const long piece = std::min<long>(kChunk, long(transfer.data.size()) - transfer.sent);
        XChangeProperty(m_display, requestor, property, transfer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(transfer.data.constData() + transfer.sent), int(piece));
        XFlush(m_display);
        transfer.sent += piece;
        return piece == 0;
    }

    Display* m_display;
    Window m_window = None;
    Atom m_clipboard = None;
    Atom m_targets = None;
    Atom m_incr = None;
    long m_dieAfter = 0;
    std::map<Atom, QByteArray> m_content;
    std::vector<Atom> m_order;
    std::map<Atom, int> m_slow;
    std::vector<std::pair<Clock::time_point, XSelectionRequestEvent>> m_due;
    std::map<std::pair<Window, Atom>, Transfer> m_transfers;
};

// A new owner triggers fetch(), which only asks; the answer comes back later as a SelectionNotify
// in handle().
class Manager {
public:
    Manager(Display* display, int argc, char** argv) : m_display(display)
    {
        if (argc > 3 && std::strcmp(argv[2], "--again-after") == 0)
            m_againAfterMs = std::atoi(argv[3]);
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_property = XInternAtom(display, "DICTRA_MANAGER_COPY", False);
        int error = 0;
        int major = 5;
        int minor = 0;
        // Fills in the extension's event base, which handle() needs, and agrees on a version,
        // which XFixes expects before its other requests.
        if (!XFixesQueryExtension(display, &m_fixesEvent, &error) || !XFixesQueryVersion(display, &major, &minor)) {
            printLine("NO XFIXES");
            std::exit(1);
        }
        XFixesSelectSelectionInput(display, m_window, m_clipboard, XFixesSetSelectionOwnerNotifyMask);
        XFlush(display);
        printLine("READY");
    }

    void handle(const XEvent& event)
    {
        // The server assigns extension event numbers at run time, so the type is the base plus the
        // offset.
        if (event.type == m_fixesEvent + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // An owner of None means the clipboard was given up, which leaves nothing to fetch.
            // Another new owner before the repeat is due moves the repeat back, so just the last
            // one is fetched again.
            if (notify.owner != None && notify.owner != m_window) {
                fetch();
                if (m_againAfterMs > 0)
                    m_again = Clock::now() + std::chrono::milliseconds(m_againAfterMs);
            }
        } else if (event.type == SelectionNotify && event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            // The length counts units of 4 bytes, so up to 4 MiB are read. True deletes the
            // property once it is read to its end, which also tells an INCR sender to go on.
            XGetWindowProperty(m_display, m_window, m_property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &remaining, &data);
            if (data != nullptr)
                XFree(data);
            printLine("FETCHED " + std::to_string(count));
        }
    }
    int answerDue()
    {
        if (!m_again)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_again - Clock::now()).count();
        if (left > 0)
            return int(left);
        // Cleared before fetching, so there is one repeat until the next owner sets the time
        // again.
        m_again.reset();
        fetch();
        return -1;
    }

private:
    void fetch()
    {
        XConvertSelection(m_display, m_clipboard, XInternAtom(m_display, "UTF8_STRING", False), m_property, m_window,
                          CurrentTime);
        XFlush(m_display);
    }

    Display* m_display;
    Window m_window = None;
    Atom m_clipboard = None;
    Atom m_property = None;
    int m_fixesEvent = 0;
    int m_againAfterMs = 0;
    std::optional<Clock::time_point> m_again;
};

// Works with any Peer that has handle() for an event and answerDue(), which returns the
// milliseconds to wait or -1 for no deadline.
template <typename Peer> int run(Display* display, Peer& peer)
{
    for (;;) {
        // The queue is emptied before polling, because events Xlib has already read no longer make
        // the socket readable and would lie there until the poll ends.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            peer.handle(event);
        }
        // Asked after the events, since they may have added a deadline. The poll is capped at 200
        // ms: -1 and 5000 both become 200, while 50 stays 50.
        const int wait = peer.answerDue();
        if (stdinClosed())
            return 0;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(fds, 2, wait < 0 ? 200 : std::min(wait, 200));
    }
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || argc < 2) {
        std::fputs("usage: x11_clipboard_peer owner|manager [options] (needs DISPLAY)\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "manager") == 0) {
        Manager manager(display, argc, argv);
        return run(display, manager);
    }
    // Any first argument other than "manager" ends up here.
    Owner owner(display, argc, argv);
    return run(display, owner);
}
