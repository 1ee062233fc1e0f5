// SPDX-License-Identifier: MIT
// A difficult clipboard owner on Wayland (wlr data-control), in a process of its own:
//
//   wayland_clipboard_owner [--slow TYPE:MS]... [--png BYTES] [--pace MS] [--die-after BYTES]
//                           [--extra N]
//
// offers text/plain;charset=utf-8, text/plain, text/html, image/png (and N extra types), starts
// writing TYPE only MS after it was asked for, writes image/png in 64 KiB pieces MS apart with
// --pace, and with --die-after ends the process in the middle of writing image/png once that
// many bytes are out. Prints READY once the clipboard is its own, "ASKED TYPE" when a slow type is
// asked for, LOST when another client takes it; exits when its standard input closes.
#include "fakes/HostileClipboard.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace hostile = dictra::test::hostile;

// Serves clipboard content from a single-threaded poll loop. main fills an Owner with content and
// options, binds the globals, takes the selection and then loops. Each paste request reaches
// onSend during dispatch, which only queues a Send; writeSome later moves the bytes, once the Send
// is due and its descriptor is writable. The Owner is the state shared by the Wayland callbacks
// and the loop, so it has to outlive the display connection's use.
constexpr qsizetype kPiece = 64 * 1024;

void printLine(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Send {
    // Owned by this entry from onSend until writeSome closes it; copies of a Send share the
    // number, so only one of them may live on.
    int fd = -1;
    QByteArray data;
    bool image = false;
    // Offset into data of the next byte to write, which lets a send resume after a full pipe or a
    // pause.
    qsizetype written = 0;
    Clock::time_point next; // when the next piece may go
};

struct Owner {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::map<std::string, QByteArray> content;
    // Kept beside content because the map sorts by name, while the types are offered in this
    // order.
    std::vector<std::string> order;
    std::map<std::string, int> slowMs;
    int paceMs = 0;
    qsizetype dieAfter = 0;
    std::vector<Send> sends;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* owner = static_cast<Owner*>(data);
    // The first seat announced is kept, and later ones are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && owner->seat == nullptr)
        owner->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        owner->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {.global = onGlobal, .global_remove = onGlobalRemove};

void onSend(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd)
{
    auto* owner = static_cast<Owner*>(data);
    const auto content = owner->content.find(type);
    // Closing the descriptor gives the reader an end of file instead of leaving it waiting.
    if (content == owner->content.end()) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Non-blocking mode, set just above, keeps one reader that does not drain its pipe from
    // stalling the loop and every other send.
    const auto slow = owner->slowMs.find(type);
    if (slow != owner->slowMs.end())
        printLine((std::string("ASKED ") + type).c_str());
    Send send;
    send.fd = fd;
    send.data = content->second;
    send.image = std::strcmp(type, "image/png") == 0;
    // A type without a delay is due at once; with --slow text/html:500 the first byte waits until
    // 500 ms from now.
    send.next = Clock::now() + std::chrono::milliseconds(slow != owner->slowMs.end() ? slow->second : 0);
    owner->sends.push_back(send);
}
void onCancelled(void*, zwlr_data_control_source_v1*)
{
    // Only reported: the loop goes on, and sends already queued are still finished.
    printLine("LOST");
}
const zwlr_data_control_source_v1_listener kSourceListener = {.send = onSend, .cancelled = onCancelled};

// Writes what may go now; false once the send is over (its descriptor closed).
bool writeSome(Owner& owner, Send& send)
{
    const bool paced = send.image && owner.paceMs > 0;
    for (;;) {
        qsizetype limit = send.data.size();
        // With --die-after 100000 and pacing, the pieces are 65536 and 34464 bytes, and the
        // following call ends the process. An image shorter than the limit is sent whole and
        // closed normally.
        if (send.image && owner.dieAfter > 0) {
            if (send.written >= owner.dieAfter) {
                printLine("DYING");
                // Leaves at once, without running destructors or exit handlers; the reader sees
                // its pipe end early.
                std::_Exit(0);
            }
            limit = std::min(limit, owner.dieAfter);
        }
        const qsizetype piece = paced ? std::min(kPiece, limit - send.written) : limit - send.written;
        // Reached when all is written, and on the first pass for empty data, which the reader gets
        // as an immediate end of file.
        if (piece <= 0)
            break;
        const ssize_t n = ::write(send.fd, send.data.constData() + send.written, size_t(piece));
        // The pipe is full: written already counts what went out, so the send stays queued until
        // poll reports room.
        if (n < 0 && errno == EAGAIN)
            return true;
        if (n <= 0)
            break;
        send.written += n;
        // One write per call when paced, even a short one; otherwise the loop goes on until the
        // data ends or the pipe fills.
        if (paced) {
            send.next = Clock::now() + std::chrono::milliseconds(owner.paceMs);
            return true;
        }
    }
    ::close(send.fd);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that closes early would otherwise kill the process; ignored, the signal becomes a
    // failed write and only that send is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    Owner owner;
    qsizetype pngBytes = 4096;
    int extra = 0;
    // Options come in pairs, so a last option without a value is ignored, as is an unknown one
    // together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--slow") {
            // Split at the last colon, so that text/plain;charset=utf-8:300 gives that whole type
            // and 300.
            const auto colon = value.rfind(':');
            owner.slowMs[value.substr(0, colon)] = std::atoi(value.c_str() + colon + 1);
        } else if (option == "--png")
            pngBytes = std::atol(value.c_str());
        else if (option == "--pace")
            owner.paceMs = std::atoi(value.c_str());
        else if (option == "--die-after")
            owner.dieAfter = std::atol(value.c_str());
        else if (option == "--extra")
            extra = std::atoi(value.c_str());
    }
    owner.order = {"text/plain;charset=utf-8", "text/plain", "text/html", "image/png"};
    owner.content["text/plain;charset=utf-8"] = hostile::plainText();
    owner.content["text/plain"] = hostile::plainText();
    owner.content["text/html"] = hostile::html();
    owner.content["image/png"] = hostile::png(pngBytes);
    for (int i = 0; i < extra; ++i) {
        owner.order.push_back(hostile::extraType(i).toStdString());
        owner.content[owner.order.back()] = hostile::extraData(i);
    }

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        printLine("NO COMPOSITOR");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &owner);
    // Waits until the compositor has announced its globals, so that onGlobal has run before the
    // check below.
    wl_display_roundtrip(display);
    if (owner.seat == nullptr || owner.manager == nullptr) {
        printLine("NO DATA CONTROL");
        return 1;
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    // The protocol accepts offers only before the source is made the selection.
    for (const std::string& type : owner.order)
        zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &owner);
    zwlr_data_control_device_v1_set_selection(device, source);
    // The compositor has handled the selection request when this returns, which is what READY
    // promises.
    wl_display_roundtrip(display);
    printLine("READY");

    for (;;) {
        wl_display_dispatch_pending(display);
        // Buffered requests must leave before poll sleeps, or the compositor could not answer
        // them.
        wl_display_flush(display);
        std::vector<pollfd> fds = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        std::vector<std::size_t> writing;
        int timeout = 200;
        const auto now = Clock::now();
        for (std::size_t i = 0; i < owner.sends.size(); ++i) {
            // Truncated to whole milliseconds, so a send with less than 1 ms left counts as due.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owner.sends[i].next - now).count();
            if (left <= 0) {
                fds.push_back({owner.sends[i].fd, POLLOUT, 0});
                writing.push_back(i);
            } else {
                timeout = std::min(timeout, int(left));
            }
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[1].revents != 0) {
            char byte = 0;
            // Input bytes are discarded; only end of file or an error ends the program.
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                return 0;
        }
        if ((fds[0].revents & POLLIN) != 0 && wl_display_dispatch(display) < 0)
            return 1;
        std::vector<Send> still;
        for (std::size_t i = 0; i < owner.sends.size(); ++i) {
            const auto slot = std::find(writing.begin(), writing.end(), i);
            // Entry k of writing matches fds[2 + k]: with sends 0 and 2 due, send 2 is found at k
            // = 1 and uses fds[3].
            const bool ready = slot != writing.end() && fds[2 + std::size_t(slot - writing.begin())].revents != 0;
            if (!ready || writeSome(owner, owner.sends[i]))
                still.push_back(owner.sends[i]);
        }
        // Sends that came in during dispatch are after the ones polled for.
        owner.sends = std::move(still);
    }
}
