// SPDX-License-Identifier: MIT
// The snapshots of DataControlClipboard: another client's clipboard kept during a paste and
// given back afterwards.
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/clipboard/wayland/DataControlDevice.h"
#include "platform/clipboard/wayland/OfferSnapshotReader.h"

#include <QLoggingCategory>
#include <fcntl.h>
#include <unistd.h>

namespace dictra {

namespace {

Q_LOGGING_CATEGORY(lcSnapshot, "dictra.clipboard.wayland")

using wayland::OfferSnapshotReader;

// More types than any application offers: a clipboard with more is not copied (one pipe each).
constexpr qsizetype kMaxSnapshotTypes = 64;

} // namespace

void DataControlClipboard::takeSnapshot()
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
        return;
    }
    const QList<QByteArray> types = m_device->offeredTypes();
    if (types.size() > kMaxSnapshotTypes) {
        qCInfo(lcSnapshot) << "The clipboard comes in" << types.size() << "types; not keeping it";
        m_snapshot = std::make_unique<OfferSnapshotReader>(ClipboardSnapshot{});
        return;
    }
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
        pipes.append({type, fds[0]}); // -1 when the pipe failed: the reader then gives up
    }
    m_snapshot = std::make_unique<OfferSnapshotReader>(pipes);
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
        qCInfo(lcSnapshot) << "the clipboard snapshot was not read in time; not restored";
        return false;
    }
    // Another client took the clipboard after our paste: its content stays.
    if (!m_device->ownFormats()) {
        qCInfo(lcSnapshot) << "the clipboard changed since the paste; not restored";
        return false;
    }
    const ClipboardSnapshot& snapshot = reader->snapshot();
    switch (snapshot.state) {
    case ClipboardSnapshot::State::complete:
    case ClipboardSnapshot::State::empty:
        if (!m_device->setFormats(snapshot.formats))
            return false;
        qCInfo(lcSnapshot) << "clipboard restored:" << snapshot.formats.size() << "types," << snapshot.totalBytes
                           << "bytes";
        return true;
    case ClipboardSnapshot::State::tooLarge:
    case ClipboardSnapshot::State::failed:
        return false;
    }
    return false;
}

void DataControlClipboard::dropSnapshot()
{
    m_snapshot.reset();
}

} // namespace dictra
