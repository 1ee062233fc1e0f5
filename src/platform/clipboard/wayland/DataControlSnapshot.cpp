// SPDX-License-Identifier: MIT
// The snapshots of DataControlClipboard: another client's clipboard kept during a paste and
// given back afterwards.
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/clipboard/wayland/DataControlDevice.h"
#include "platform/clipboard/wayland/OfferSnapshotReader.h"
#include "platform/clipboard/wayland/WaylandClipboardLog.h"

#include <QLoggingCategory>
#include <QPointer>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <wayland-client.h>

namespace dictra {

namespace {

using wayland::OfferSnapshotReader;

// How often a snapshot starts over because another client took the clipboard while it was read.
constexpr int kMaxSnapshotRestarts = 4;

// One wl_display.sync in flight: done is called when the compositor answers.
struct RoundTripCall {
    std::function<void()> done;

    static void onDone(void* data, wl_callback* callback, std::uint32_t)
    {
        const std::unique_ptr<RoundTripCall> call(static_cast<RoundTripCall*>(data));
        wl_callback_destroy(callback);
        call->done();
    }
};

const wl_callback_listener kRoundTripListener = {.done = &RoundTripCall::onDone};

} // namespace

void DataControlClipboard::takeSnapshot()
{
    m_snapshotRestarts = 0;
    readSnapshot();
}

void DataControlClipboard::readSnapshot()
{
    m_snapshot.reset();
    if (!isValid())
        return;
    // Our own clipboard (an earlier dictation's text, say) is copied as it is.
    if (const std::optional<ClipboardFormats> own = m_device->ownFormats()) {
        ClipboardSnapshot ready;
        ready.state = ClipboardSnapshot::State::complete;
        ready.formats = *own;
        for (const auto& format : *own)
            ready.totalBytes += format.data.size();
        m_snapshot = std::make_unique<OfferSnapshotReader>(ready);
        notifySnapshotSettled();
        return;
    }
    QList<QByteArray> leftOut;
    const QList<QByteArray> types = ClipboardSnapshot::formatsToRead(m_device->offeredTypes(), &leftOut);
    QList<ClipboardSnapshot::Omission> omitted;
    for (const QByteArray& type : leftOut)
        omitted.append({type, QStringLiteral("more types than a snapshot keeps")});
    // Every type is asked for here, at once, of the one offer that is the clipboard now.
    QList<OfferSnapshotReader::Pipe> pipes;
    for (const QByteArray& type : types) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            // The owner writes into its own copy of the write end; ours would hold the end back.
            if (!m_device->receive(type, fds[1])) {
                ::close(fds[0]);
                fds[0] = -1;
            }
            ::close(fds[1]);
        }
        pipes.append({type, fds[0]}); // -1 when the pipe failed: the type is left out
    }
    m_snapshot = std::make_unique<OfferSnapshotReader>(
        pipes, omitted, [this](std::function<void()> done) { roundTrip(std::move(done)); },
        [this] { notifySnapshotSettled(); });
}

void DataControlClipboard::roundTrip(std::function<void()> done)
{
    wl_callback* callback = wl_display_sync(m_connection.display());
    if (callback == nullptr)
        return;
    wl_callback_add_listener(callback, &kRoundTripListener, new RoundTripCall{std::move(done)});
    m_connection.flush();
}

void DataControlClipboard::selectionChanged()
{
    if (m_snapshot == nullptr || m_snapshot->isSettled() || m_device->ownFormats())
        return;
    if (m_device->offeredTypes().isEmpty()) {
        // The owner went (it died, or gave the clipboard up): nothing more of it comes.
        m_snapshot->ownerGone();
        return;
    }
    // A snapshot holds one owner's content: another client's newer clipboard is read anew.
    if (++m_snapshotRestarts > kMaxSnapshotRestarts) {
        qCInfo(lcWaylandClipboard) << "the clipboard kept changing while it was copied; no snapshot";
        m_snapshot = std::make_unique<OfferSnapshotReader>(ClipboardSnapshot{});
        notifySnapshotSettled();
        return;
    }
    qCInfo(lcWaylandClipboard) << "another client took the clipboard while it was copied; starting over";
    readSnapshot();
}

bool DataControlClipboard::snapshotSettled() const
{
    return m_snapshot == nullptr || m_snapshot->isSettled();
}

bool DataControlClipboard::restoreSnapshot()
{
    const std::unique_ptr<OfferSnapshotReader> reader = std::move(m_snapshot);
    if (reader == nullptr || !isValid())
        return false;
    if (!reader->isSettled()) {
        qCInfo(lcWaylandClipboard) << "the clipboard snapshot was not read in time; not restored";
        return false;
    }
    // Another client took the clipboard after our paste: its content stays.
    if (!m_device->ownFormats()) {
        qCInfo(lcWaylandClipboard) << "the clipboard changed since the paste; not restored";
        return false;
    }
    const ClipboardSnapshot& snapshot = reader->snapshot();
    switch (snapshot.state) {
    case ClipboardSnapshot::State::complete:
        if (snapshot.formats.isEmpty()) {
            qCInfo(lcWaylandClipboard).noquote()
                << "no type of the clipboard could be kept; not restored; left out:" << snapshot.omissionList();
            return false;
        }
        [[fallthrough]];
    case ClipboardSnapshot::State::empty:
        if (!m_device->setFormats(snapshot.formats))
            return false;
        if (snapshot.omitted.isEmpty())
            qCInfo(lcWaylandClipboard) << "clipboard restored:" << snapshot.formats.size() << "types,"
                                       << snapshot.totalBytes << "bytes";
        else
            qCInfo(lcWaylandClipboard).noquote()
                << "clipboard restored:" << snapshot.formats.size() << "types," << snapshot.totalBytes
                << "bytes; left out:" << snapshot.omissionList();
        return true;
    case ClipboardSnapshot::State::tooLarge:
    case ClipboardSnapshot::State::failed:
        qCInfo(lcWaylandClipboard) << "the clipboard could not be copied; not restored";
        return false;
    }
    return false;
}

void DataControlClipboard::dropSnapshot()
{
    m_snapshot.reset();
}

} // namespace dictra
