// SPDX-License-Identifier: MIT
#include "platform/wayland/WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <wayland-client.h>

// Runs a Wayland connection of its own inside a Qt event loop. The constructor connects, collects
// the globals in one round trip and then hooks up two sources of work: the socket notifier calls
// readEvents(), and the dispatcher's aboutToBlock calls dispatchPending(), which handles queued
// events and sends waiting requests. When the link fails, markBroken() makes isValid() false for
// good, and from then on binding, round trips, flushing and both handlers back out early.
Q_LOGGING_CATEGORY(lcWayland, "dictra.wayland", QtInfoMsg)

namespace dictra::wayland {
WaylandConnection::WaylandConnection(const QString& socketName, QObject* parent) : QObject(parent)
{
    const QByteArray name = socketName.toLocal8Bit();
    m_display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) {
        qCInfo(lcWayland) << "No Wayland compositor to connect to";
        return;
    }
    // Static because libwayland keeps the pointer to the listener instead of copying it.
    static const wl_registry_listener listener = {&WaylandConnection::onGlobal, &WaylandConnection::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // onGlobal() is called during this round trip, so m_globals and m_seat are filled when it
    // returns. A failure here comes before anyone can connect to broken(); whoever made the object
    // learns of it from isValid().
    if (wl_display_roundtrip(m_display) < 0) {
        markBroken();
        return;
    }
    if (m_seat == nullptr)
        qCWarning(lcWayland) << "The compositor announced no seat";

    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
    // Events a round trip read but did not dispatch, and requests not yet sent, are handled
    // before the thread's event loop goes to sleep.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandConnection::dispatchPending);
}

WaylandConnection::~WaylandConnection()
{
    // The order matters: the notifier watches the display's descriptor, and proxies must be
    // destroyed before the display is disconnected. This holds for proxies handed out by bind() as
    // well, so their owners must let go of them first.
    delete m_notifier;
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display) {
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

bool WaylandConnection::hasGlobal(const char* interface) const
{
    const QLatin1String wanted(interface);
    for (const Global& global : m_globals) {
        if (global.interface == wanted)
            return true;
    }
    return false;
}

// Works out the version bind() would use, without binding; 0 means the interface was not
// announced.
std::uint32_t WaylandConnection::boundVersion(const wl_interface* interface, std::uint32_t maxVersion) const
{
    const QLatin1String wanted(interface->name);
    for (const Global& global : m_globals) {
        if (global.interface == wanted)
            return std::min({global.version, maxVersion, static_cast<std::uint32_t>(interface->version)});
    }
    return 0;
}

wl_proxy* WaylandConnection::bind(const wl_interface* interface, std::uint32_t maxVersion) const
{
    if (!isValid())
        return nullptr;
    const QLatin1String wanted(interface->name);
    for (const Global& global : m_globals) {
        if (global.interface == wanted) {
            // The version must suit the compositor, the caller and the compiled protocol code, so
            // the lowest wins: 7 announced, maxVersion 4 and 6 compiled in give 4.
            const std::uint32_t version =
                std::min({global.version, maxVersion, static_cast<std::uint32_t>(interface->version)});
            return static_cast<wl_proxy*>(wl_registry_bind(m_registry, global.name, interface, version));
        }
    }
    return nullptr;
}

bool WaylandConnection::roundtrip()
{
    if (!isValid())
        return false;
    if (wl_display_roundtrip(m_display) < 0) {
        markBroken();
        return false;
    }
    return true;
}

void WaylandConnection::flush()
{
    // EAGAIN only means that the socket is full for now; the rest stays queued for a later flush.
    if (isValid() && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        markBroken();
}

void WaylandConnection::readEvents()
{
    if (!isValid())
        return;
    // The notifier says the socket is readable, so this read does not block.
    if (wl_display_dispatch(m_display) < 0)
        markBroken();
}

void WaylandConnection::dispatchPending()
{
    if (!isValid())
        return;
    // Handles only events already in the queue and does not read the socket, so it cannot hold up
    // the event loop.
    if (wl_display_dispatch_pending(m_display) < 0) {
        markBroken();
        return;
    }
    flush();
}

void WaylandConnection::markBroken()
{
    // Several calls can notice the same failure; this lets broken() go out only once.
    if (m_broken)
        return;
    m_broken = true;
    const int error = m_display ? wl_display_get_error(m_display) : 0;
    qCWarning(lcWayland) << "The Wayland connection ended:" << (error ? std::strerror(error) : "closed");
    // A closed socket stays readable, so an enabled notifier would keep firing.
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit broken();
}

void WaylandConnection::onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                 std::uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->m_globals.append(Global{QString::fromLatin1(interface), name, version});
    if (self->m_seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
        self->m_seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Matched by name, the compositor's number for one global, since several globals can share an
    // interface.
    self->m_globals.removeIf([name](const Global& global) { return global.name == name; });
}

} // namespace dictra::wayland
