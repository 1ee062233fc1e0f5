// SPDX-License-Identifier: MIT
#include "platform/clipboard/wayland/OfferSnapshotReader.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dictra::wayland {

namespace {

// Collects several pipes into one snapshot, driven by the event loop. The constructor gives each
// pipe a slot in the snapshot and a notifier; each notification drains its pipe into that slot
// until the pipe is empty for now or ends. The last pipe to end, a read error, the size limit or
// the deadline leads to settle(), which fixes the result once and releases every descriptor. A
// snapshot is kept whole or not at all: any outcome but complete leaves no formats behind.
Q_LOGGING_CATEGORY(lcSnapshot, "dictra.clipboard.wayland")

} // namespace

OfferSnapshotReader::OfferSnapshotReader(const QList<Pipe>& pipes)
{
    // Every descriptor is recorded before anything is checked, so that a settle() further down
    // closes them all, including those after a failed pipe.
    for (const Pipe& pipe : pipes) {
        auto reading = std::make_unique<Reading>();
        reading->fd = pipe.readFd;
        reading->format = m_snapshot.formats.size();
        m_snapshot.formats.append({pipe.type, {}});
        m_readings.push_back(std::move(reading));
    }
    if (pipes.isEmpty()) {
        settle(ClipboardSnapshot::State::empty);
        return;
    }
    for (const auto& reading : m_readings) {
        // readFrom() reads until the pipe has nothing left, which would block the thread on a
        // descriptor without O_NONBLOCK. One bad pipe fails the whole snapshot.
        if (reading->fd < 0 || ::fcntl(reading->fd, F_SETFL, ::fcntl(reading->fd, F_GETFL) | O_NONBLOCK) < 0) {
            settle(ClipboardSnapshot::State::failed);
            return;
        }
    }
    m_open = qsizetype(m_readings.size());
    for (const auto& reading : m_readings) {
        reading->notifier = new QSocketNotifier(reading->fd, QSocketNotifier::Read, this);
        // The Reading lives on the heap behind a unique_ptr, so this pointer stays good for as
        // long as the reader does.
        Reading* r = reading.get();
        connect(r->notifier, &QSocketNotifier::activated, this, [this, r] { readFrom(*r); });
    }
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        qCInfo(lcSnapshot) << "The clipboard's owner did not hand over every type in time; not keeping it";
        settle(ClipboardSnapshot::State::failed);
    });
    // One deadline covers all pipes together; progress on one of them does not extend it.
    m_deadline.start(ClipboardSnapshot::kTimeLimitMs);
}

OfferSnapshotReader::~OfferSnapshotReader()
{
    for (const auto& reading : m_readings)
        finish(*reading);
}

void OfferSnapshotReader::readFrom(Reading& reading)
{
    if (m_settled || reading.fd < 0)
        return;
    // settle() clears the formats unless the state is complete, which leaves this reference
    // dangling; hence the immediate return after each such call below.
    QByteArray& data = m_snapshot.formats[reading.format].data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reading.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0) {
            settle(ClipboardSnapshot::State::failed);
            return;
        }
        if (n == 0)
            break;
        // Checked before appending and against the sum over all types: a total of exactly
        // kMaxBytes is kept, one byte more is not.
        if (m_snapshot.totalBytes + n > ClipboardSnapshot::kMaxBytes) {
            qCInfo(lcSnapshot) << "The clipboard is larger than" << ClipboardSnapshot::kMaxBytes
                               << "bytes; not keeping it";
            settle(ClipboardSnapshot::State::tooLarge);
            return;
        }
        data.append(buffer, n);
        m_snapshot.totalBytes += n;
    }
    finish(reading);
    // End of file on one pipe completes only its type. With three pipes m_open goes 3, 2, 1, 0,
    // and only the last step settles.
    if (--m_open == 0)
        settle(ClipboardSnapshot::State::complete);
}

void OfferSnapshotReader::settle(ClipboardSnapshot::State state)
{
    if (m_settled)
        return;
    m_settled = true;
    m_snapshot.state = state;
    m_deadline.stop();
    if (state != ClipboardSnapshot::State::complete) {
        m_snapshot.formats.clear();
        m_snapshot.totalBytes = 0;
    }
    for (const auto& reading : m_readings)
        finish(*reading);
}

void OfferSnapshotReader::finish(Reading& reading)
{
    // The notifier is switched off before the descriptor is closed, as the number may be reused at
    // once. Clearing both fields makes a second call harmless, which happens when settle() or the
    // destructor follows.
    if (reading.notifier != nullptr) {
        reading.notifier->setEnabled(false);
        reading.notifier->deleteLater();
        reading.notifier = nullptr;
    }
    if (reading.fd >= 0)
        ::close(reading.fd);
    reading.fd = -1;
}

} // namespace dictra::wayland
