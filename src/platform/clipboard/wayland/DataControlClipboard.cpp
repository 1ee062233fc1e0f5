// SPDX-License-Identifier: MIT
#include "platform/clipboard/wayland/DataControlClipboard.h"

#include "platform/clipboard/wayland/DataControlDevice.h"
#include "platform/clipboard/wayland/DataControlProtocol.h"
#include "platform/clipboard/wayland/OfferSnapshotReader.h"
#include "platform/clipboard/wayland/PipeWriter.h"
#include "platform/clipboard/wayland/WaylandClipboardLog.h"

#include <QList>
#include <QLoggingCategory>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

// Puts text on the Wayland clipboard and reads it back, with one device template serving both
// data-control protocols. The constructor binds whichever protocol it can get; setText() and
// setTransientText() turn text into formats and hand them to the device, which becomes the
// selection's source and answers paste requests from its event handlers. Offers travel the other
// way: announced, filled with types, then claimed when a selection event names them. text()
// prefers our own formats and otherwise has the owner write into a pipe. The handlers run when the
// connection's events are dispatched, so ownership and offered types are only as recent as that.
Q_LOGGING_CATEGORY(lcWaylandClipboard, "dictra.clipboard.wayland")

namespace dictra {

namespace {

using namespace std::chrono_literals;

// The types the text is offered as, and read back as, in order of preference.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                                   "STRING"};
// The type by which clipboard managers (KDE's Klipper, cliphist and others) recognise text to
// leave out of their history.
constexpr const char* kPasswordHintType = "x-kde-passwordManagerHint";
// How long text() waits for another client's clipboard, and how much of it it takes.
constexpr auto kReadBudget = 200ms;
constexpr qsizetype kReadCap = 4 * 1024 * 1024;

// Reads fd to its end within budget; nullopt on timeout, error or more than cap bytes.
std::optional<QByteArray> readWithin(int fd, std::chrono::milliseconds budget, qsizetype cap)
{
    // The deadline is fixed once, so an owner that trickles bytes cannot stretch the wait by
    // restarting it with each chunk.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast cuts off fractions: with 0.4 ms left, left is 0 and the read gives up. Stopping
        // here also keeps a negative timeout from poll(), which would wait without limit.
        if (left <= 0ms)
            return std::nullopt;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return std::nullopt;
        // End of file is the only success. An owner that closes the pipe without writing gives an
        // empty array, which differs from nullopt.
        if (n == 0)
            return data;
        // Exactly cap bytes still pass. With 4194300 bytes held and a cap of 4194304, a chunk of 4
        // is taken and a chunk of 5 drops the whole read; text is never cut short.
        if (data.size() + n > cap)
            return std::nullopt;
        data.append(buffer, n);
    }
}

// Lists the same UTF-8 bytes under each of the five text types, in order of preference; transient
// adds the hint as a sixth entry.
ClipboardFormats textFormats(const QByteArray& utf8, bool transient)
{
    ClipboardFormats formats;
    for (const char* type : kTextTypes)
        formats.append({QByteArray(type), utf8});
    if (transient)
        formats.append({QByteArray(kPasswordHintType), QByteArrayLiteral("secret")});
    return formats;
}

} // namespace

namespace {

// P supplies one protocol's types and calls as static members, so both protocols share this logic.
// The object's address is registered with its proxies as listener data, so it must stay where it
// was built.
template <typename P> class DeviceFor final : public DataControlClipboard::Device {
public:
    DeviceFor(wayland::WaylandConnection& connection, typename P::Manager* manager)
        : m_connection(connection), m_manager(manager)
    {
        // Static because libwayland keeps the pointer to the listener table instead of copying it;
        // the table has to outlive the proxy.
        static const typename P::DeviceListener listener = {
            .data_offer = &DeviceFor::onDataOffer,
            .selection = &DeviceFor::onSelection,
            .finished = &DeviceFor::onFinished,
            .primary_selection = &DeviceFor::onPrimarySelection,
        };
        m_device.reset(P::getDevice(m_manager.get(), m_connection.seat()));
        P::addDeviceListener(m_device.get(), &listener, this);
    }

    bool isValid() const override { return m_device != nullptr && m_connection.isValid(); }

    // Becomes the selection's owner, or gives the selection up when formats is empty. True means
    // the requests went out on a working connection, not that the compositor has confirmed them.
    bool setFormats(const ClipboardFormats& formats) override
    {
        static const typename P::SourceListener listener = {
            .send = &DeviceFor::onSend,
            .cancelled = &DeviceFor::onCancelled,
        };
        if (formats.isEmpty()) {
            P::setSelection(m_device.get(), nullptr);
            m_source.reset();
            m_ownFormats.clear();
            m_connection.flush();
            return m_connection.isValid();
        }
        // The types are offered before the source is made the selection, as the protocol accepts
        // no more of them afterwards. The old source lives until the new one has been set, so
        // there is no moment without a selection in between.
        SourceProxy source(P::createSource(m_manager.get()));
        for (const auto& format : formats)
            P::offerType(source.get(), format.name.constData());
        P::addSourceListener(source.get(), &listener, this);
        P::setSelection(m_device.get(), source.get());
        // The source replaced is cancelled by the compositor; it is simply dropped here.
        m_source = std::move(source);
        // Kept for as long as we own the clipboard: onSend() looks the requested type up here at
        // each paste.
        m_ownFormats = formats;
        m_connection.flush();
        return m_connection.isValid();
    }

    std::optional<ClipboardFormats> ownFormats() const override
    {
        // The source decides ownership, not the formats: after onFinished() the formats may still
        // be filled, yet this gives nullopt.
        return m_source ? std::optional<ClipboardFormats>(m_ownFormats) : std::nullopt;
    }

    // With no selection the list is empty, which selectionChanged() takes to mean that the owner
    // has gone.
    QList<QByteArray> offeredTypes() const override { return m_selection ? m_selection->types : QList<QByteArray>(); }

    void setListeners(std::function<void()> sent, std::function<void()> selectionChanged) override
    {
        m_sent = std::move(sent);
        m_selectionChanged = std::move(selectionChanged);
    }

    bool receive(const QByteArray& type, int fd) override
    {
        if (!m_selection)
            return false;
        P::receive(m_selection->proxy.get(), type.constData(), fd);
        // Sent at once because text() goes straight on to wait on the pipe without returning to
        // the event loop; a request left in the buffer would let that wait run out.
        m_connection.flush();
        return m_connection.isValid();
    }

private:
    using SourceProxy = wayland::Proxy<typename P::Source, P::destroySource>;

    // An offer the compositor announced, with the types it came with.
    struct Offer {
        wayland::Proxy<typename P::Offer, P::destroyOffer> proxy;
        QList<QByteArray> types;
    };

    // The announced offer behind proxy, taken out of the list of new ones (null for none).
    std::unique_ptr<Offer> takeOffer(typename P::Offer* proxy)
    {
        // Matched by proxy address. With A and B waiting, a selection event for B moves B out and
        // leaves A.
        const auto it =
            std::find_if(m_newOffers.begin(), m_newOffers.end(),
                         [proxy](const std::unique_ptr<Offer>& offer) { return offer->proxy.get() == proxy; });
        if (proxy == nullptr || it == m_newOffers.end())
            return nullptr;
        std::unique_ptr<Offer> offer = std::move(*it);
        m_newOffers.erase(it);
        return offer;
    }

    static void onDataOffer(void* data, typename P::Device*, typename P::Offer* proxy)
    {
        static const typename P::OfferListener listener = {.offer = &DeviceFor::onOfferType};
        auto offer = std::make_unique<Offer>();
        offer->proxy.reset(proxy);
        // The listener gets the Offer's heap address, which stays the same when the unique_ptr
        // moves into m_newOffers and later into m_selection.
        P::addOfferListener(proxy, &listener, offer.get());
        static_cast<DeviceFor*>(data)->m_newOffers.push_back(std::move(offer));
    }

    static void onOfferType(void* data, typename P::Offer*, const char* type)
    {
        static_cast<Offer*>(data)->types.append(QByteArray(type));
    }

    static void onSelection(void* data, typename P::Device*, typename P::Offer* proxy)
    {
        auto* self = static_cast<DeviceFor*>(data);
        // Replacing the pointer destroys the previous offer. This comes before the callback, which
        // asks for the new offer's types.
        self->m_selection = self->takeOffer(proxy);
        if (self->m_selectionChanged)
            self->m_selectionChanged();
    }

    // Dropping the returned pointer destroys the offer; unclaimed, it would stay in m_newOffers.
    static void onPrimarySelection(void* data, typename P::Device*, typename P::Offer* proxy)
    {
        // The primary selection is not ours to read or write: its offer is let go at once.
        static_cast<DeviceFor*>(data)->takeOffer(proxy);
    }

    // From here on isValid() is false and the clipboard's methods refuse work. The writers are
    // left alone, so pastes already being fed can go on.
    static void onFinished(void* data, typename P::Device*)
    {
        auto* self = static_cast<DeviceFor*>(data);
        qCWarning(lcWaylandClipboard) << "The compositor withdrew the clipboard device";
        self->m_selection.reset();
        self->m_newOffers.clear();
        self->m_source.reset();
        self->m_device.reset();
    }

    static void onSend(void* data, typename P::Source*, const char* type, std::int32_t fd)
    {
        auto* self = static_cast<DeviceFor*>(data);
        const auto format = std::find_if(self->m_ownFormats.cbegin(), self->m_ownFormats.cend(),
                                         [type](const auto& f) { return f.name == type; });
        qCDebug(lcWaylandClipboard) << "Handing our clipboard to a reader as" << type;
        // A type we never offered gets nothing: the reader sees the end at once.
        wayland::PipeWriter::write(fd, format != self->m_ownFormats.cend() ? format->data : QByteArray(),
                                   &self->m_writers);
        // Called for each request, even for a type we never offered, and without waiting for the
        // reader to finish.
        if (self->m_sent)
            self->m_sent();
    }

    static void onCancelled(void* data, typename P::Source* source)
    {
        auto* self = static_cast<DeviceFor*>(data);
        // Only the current source counts; acting on a replaced one would throw away the formats
        // just set.
        if (self->m_source.get() != source)
            return;
        qCDebug(lcWaylandClipboard) << "Another client took the clipboard";
        self->m_source.reset();
        self->m_ownFormats.clear();
    }

    wayland::WaylandConnection& m_connection;
    // Declared ahead of the device, source and offers so that it is destroyed after them, members
    // going in reverse order.
    wayland::Proxy<typename P::Manager, P::destroyManager> m_manager;
    wayland::Proxy<typename P::Device, P::destroyDevice> m_device;
    SourceProxy m_source;
    ClipboardFormats m_ownFormats;
    std::vector<std::unique_ptr<Offer>> m_newOffers;
    std::unique_ptr<Offer> m_selection;
    // Parent of the writers still feeding slow readers; they go (and close their pipes) with it.
    QObject m_writers;
    std::function<void()> m_sent;
    std::function<void()> m_selectionChanged;
};

template <typename P> std::unique_ptr<DataControlClipboard::Device> makeDevice(wayland::WaylandConnection& connection)
{
    // A null manager means this protocol cannot be had, and the constructor tries the next.
    // Otherwise the new device takes ownership of it.
    auto* manager = reinterpret_cast<typename P::Manager*>(connection.bind(P::managerInterface, P::maxVersion));
    if (manager == nullptr)
        return nullptr;
    qCInfo(lcWaylandClipboard) << "Clipboard through" << P::managerInterface->name;
    return std::make_unique<DeviceFor<P>>(connection, manager);
}

} // namespace

DataControlClipboard::DataControlClipboard(wayland::WaylandConnection& connection) : m_connection(connection)
{
    if (!isAvailable(m_connection)) {
        qCInfo(lcWaylandClipboard) << "The compositor offers no data-control; the clipboard cannot be set from here";
        return;
    }
    m_device = makeDevice<wayland::ExtDataControl>(m_connection);
    if (!m_device)
        m_device = makeDevice<wayland::WlrDataControl>(m_connection);
    // Capturing this is sound because the clipboard owns the device and can be neither copied nor
    // moved.
    if (m_device)
        m_device->setListeners([this] { notifyRead(); }, [this] { selectionChanged(); });
    m_connection.flush();
}

DataControlClipboard::~DataControlClipboard()
{
    // Destroying the proxies only queues their requests; the flush sends them. The connection must
    // therefore outlive this object.
    const bool hadDevice = m_device != nullptr;
    m_device.reset();
    if (hadDevice)
        m_connection.flush();
}

bool DataControlClipboard::isAvailable(const wayland::WaylandConnection& connection)
{
    // A seat is required because the device is created for one; either protocol's manager is
    // enough.
    return connection.isValid() && connection.seat() != nullptr &&
           (connection.hasGlobal(ext_data_control_manager_v1_interface.name) ||
            connection.hasGlobal(zwlr_data_control_manager_v1_interface.name));
}

bool DataControlClipboard::isValid() const
{
    return m_device != nullptr && m_device->isValid();
}

bool DataControlClipboard::setText(const QString& text)
{
    if (!isValid()) {
        qCWarning(lcWaylandClipboard) << "No data-control device; the clipboard is left as it is";
        return false;
    }
    return m_device->setFormats(textFormats(text.toUtf8(), false));
}

bool DataControlClipboard::setTransientText(const QString& text)
{
    if (!isValid()) {
        qCWarning(lcWaylandClipboard) << "No data-control device; the clipboard is left as it is";
        return false;
    }
    return m_device->setFormats(textFormats(text.toUtf8(), true));
}

QString DataControlClipboard::text() const
{
    if (!isValid())
        return {};
    // Our own text must not go through a pipe: onSend() would have to run on this very thread
    // while it waits, and the read would time out. Own formats without a text type, such as a
    // restored image, give an empty string.
    if (const std::optional<ClipboardFormats> own = m_device->ownFormats()) {
        for (const char* type : kTextTypes) {
            for (const auto& format : *own) {
                if (format.name == type)
                    return QString::fromUtf8(format.data);
            }
        }
        return {};
    }

    const QList<QByteArray> offered = m_device->offeredTypes();
    // The order of kTextTypes wins, not the owner's. An offer of STRING, text/html and UTF8_STRING
    // is read as UTF8_STRING.
    const auto type = std::find_if(kTextTypes.begin(), kTextTypes.end(),
                                   [&offered](const char* t) { return offered.contains(QByteArray(t)); });
    if (type == kTextTypes.end())
        return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return {};
    const bool asked = m_device->receive(QByteArray(*type), fds[1]);
    ::close(fds[1]); // the owner has its own copy now; ours would keep the end of the data from coming
    // Stays nullopt when the request could not be sent, so that case ends in the same warning as a
    // timeout or an oversized text.
    std::optional<QByteArray> data;
    if (asked)
        data = readWithin(fds[0], kReadBudget, kReadCap);
    ::close(fds[0]);
    if (!data) {
        qCWarning(lcWaylandClipboard) << "The clipboard's owner did not hand over its text in time";
        return {};
    }
    return QString::fromUtf8(*data);
}

} // namespace dictra
