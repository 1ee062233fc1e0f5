// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_interface;
struct wl_proxy;

class QSocketNotifier;

namespace dictra::wayland {

// Destroys a Wayland proxy with the protocol's own destroy function when the pointer goes.
template <typename T, void (*Destroy)(T*)> struct ProxyDeleter {
    void operator()(T* proxy) const
    {
        if (proxy)
            Destroy(proxy);
    }
};
template <typename T, void (*Destroy)(T*)> using Proxy = std::unique_ptr<T, ProxyDeleter<T, Destroy>>;

// One global the compositor announced.
struct Global {
    QString interface;
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

// A Wayland client connection of DictraDesk's own (whatever platform Qt itself runs on), read on
// the thread that made it through a socket notifier; requests are flushed before the event loop
// sleeps. It lists the compositor's globals and binds the first seat, which is what the Wayland
// backends share.
class WaylandConnection final : public QObject {
    Q_OBJECT

public:
    // Connects to the compositor named by WAYLAND_DISPLAY (or socketName); isValid() is false
    // when there is none. Waits for the initial list of globals.
    explicit WaylandConnection(const QString& socketName = {}, QObject* parent = nullptr);
    ~WaylandConnection() override;

    bool isValid() const { return m_display != nullptr && !m_broken; }
    wl_display* display() const { return m_display; }
    // The first seat, bound at version 5 at most (its events are not listened to).
    wl_seat* seat() const { return m_seat; }

    const QList<Global>& globals() const { return m_globals; }
    bool hasGlobal(const char* interface) const;
    // Binds the first global of that interface, at the lower of maxVersion and the compositor's
    // version; nullptr when the compositor has none. The caller owns the proxy.
    wl_proxy* bind(const wl_interface* interface, std::uint32_t maxVersion) const;
    std::uint32_t boundVersion(const wl_interface* interface, std::uint32_t maxVersion) const;

    // Sends what is queued and waits for the compositor to have handled it (the GUI thread
    // blocks for one round trip: use at set-up, not per frame). False when the link is broken.
    bool roundtrip();
    // Sends what is queued without waiting.
    void flush();

signals:
    // The compositor closed the connection or a protocol error ended it.
    void broken();

private:
    void readEvents();
    void dispatchPending();
    void markBroken();

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    QList<Global> m_globals;
    QSocketNotifier* m_notifier = nullptr;
    bool m_broken = false;
};

} // namespace dictra::wayland
