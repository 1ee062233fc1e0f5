// SPDX-License-Identifier: MIT
#include "platform/clipboard/wayland/OfferSnapshotReader.h"

#include "platform/clipboard/wayland/WaylandClipboardLog.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dictra::wayland {

namespace {

// After a pipe's end, before the round trip that confirms the type: the compositor gets a moment
// to notice an owner that died (its pipes end at the same instant as its connection).
constexpr int kConfirmDelayMs = 100;

} // namespace

OfferSnapshotReader::OfferSnapshotReader(const QList<Pipe>& pipes, QList<ClipboardSnapshot::Omission> omitted,
                                         RoundTrip roundTrip, std::function<void()> settled)
    : m_roundTrip(std::move(roundTrip)), m_onSettled(std::move(settled))
{
    // Types left out before reading start the list, and omit() appends to it, so the final list
    // covers both kinds.
    m_snapshot.omitted = std::move(omitted);
    m_confirmDelay.setSingleShot(true);
    m_confirmDelay.setInterval(kConfirmDelayMs);
    connect(&m_confirmDelay, &QTimer::timeout, this, &OfferSnapshotReader::confirmEnded);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // A type whose pipe has ended but whose round trip is still pending is dropped here too,
        // bytes and all: without the confirmation it does not count as whole.
        for (const auto& reading : m_readings) {
            if (reading->stage != Stage::confirmed && reading->stage != Stage::omitted)
                omit(*reading, QStringLiteral("the owner did not hand it over in time"));
        }
        settleWhenDone();
    });

    for (const Pipe& pipe : pipes) {
        auto reading = std::make_unique<Reading>();
        reading->type = pipe.type;
        reading->fd = pipe.readFd;
        m_readings.push_back(std::move(reading));
    }
    // Every descriptor is already held by a Reading at this point. A pipe that cannot be made
    // non-blocking is omitted, because readFrom() reads until the pipe is dry and would otherwise
    // stall the thread.
    for (const auto& reading : m_readings) {
        if (reading->fd < 0 || ::fcntl(reading->fd, F_SETFL, ::fcntl(reading->fd, F_GETFL) | O_NONBLOCK) < 0) {
            omit(*reading, QStringLiteral("no pipe to read it through"));
            continue;
        }
        reading->notifier = new QSocketNotifier(reading->fd, QSocketNotifier::Read, this);
        // The raw pointer stays good as the vector grows, since each Reading lives in its own heap
        // block and none is erased before the reader goes.
        Reading* r = reading.get();
        connect(r->notifier, &QSocketNotifier::activated, this, [this, r] { readFrom(*r); });
    }
    m_deadline.start(ClipboardSnapshot::kTimeLimitMs);
    // With no pipes, or with every pipe unusable, nothing would ever trigger settling, so it is
    // checked here. The settled callback is queued and therefore still runs after the constructor
    // has returned.
    settleWhenDone();
}

OfferSnapshotReader::~OfferSnapshotReader()
{
    // Descriptors that finish() closed earlier hold -1 and are skipped. The settled callback is
    // not called from here.
    for (const auto& reading : m_readings)
        finish(*reading);
}

void OfferSnapshotReader::ownerGone()
{
    if (m_settled)
        return;
    for (const auto& reading : m_readings) {
        if (reading->stage != Stage::confirmed && reading->stage != Stage::omitted)
            omit(*reading, QStringLiteral("the owner went away while handing it over"));
    }
    settleWhenDone();
}

// Drains one pipe until it would block, ends or fails. On "would block" it returns with the
// notifier still enabled, so the next bytes bring it back; the other outcomes close the
// descriptor.
void OfferSnapshotReader::readFrom(Reading& reading)
{
    if (m_settled || reading.fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reading.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0) {
            omit(reading, QStringLiteral("the pipe failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            settleWhenDone();
            return;
        }
        if (n == 0)
            break;
        // The limit is shared by all types. With a limit of 100, 60 bytes held for A and 30 for B,
        // a chunk of 20 for B would make 110: B is omitted, the total falls back to 60, and A may
        // still grow to 100.
        if (m_snapshot.totalBytes + n > ClipboardSnapshot::kMaxBytes) {
            omit(reading,
                 QStringLiteral("larger than the %1 bytes a snapshot keeps").arg(ClipboardSnapshot::kMaxBytes));
            settleWhenDone();
            return;
        }
        reading.data.append(buffer, n);
        m_snapshot.totalBytes += n;
    }
    finish(reading);
    reading.stage = Stage::ended;
    // One confirmation runs at a time. If the delay is already ticking, this type joins that
    // batch; if a round trip is under way, its callback finds the type still in the ended stage
    // and starts the delay again.
    if (!m_confirming && !m_confirmDelay.isActive())
        m_confirmDelay.start();
}

// Gives back the bytes the type had counted against the limit and records the reason. A second
// call for the same type changes nothing, so the first reason stands. Callers must follow up with
// settleWhenDone().
void OfferSnapshotReader::omit(Reading& reading, const QString& reason)
{
    finish(reading);
    if (reading.stage == Stage::omitted)
        return;
    reading.stage = Stage::omitted;
    m_snapshot.totalBytes -= reading.data.size();
    reading.data.clear();
    m_snapshot.omitted.append({reading.type, reason});
}

void OfferSnapshotReader::confirmEnded()
{
    if (m_settled)
        return;
    bool any = false;
    // Only types that ended before the request is sent are marked. One that ends while the round
    // trip is under way stays in the ended stage and needs a round trip of its own.
    for (const auto& reading : m_readings) {
        if (reading->stage == Stage::ended) {
            reading->stage = Stage::confirming;
            any = true;
        }
    }
    if (!any)
        return;
    m_confirming = true;
    // The answer may come after the reader was destroyed or had settled, hence the QPointer and
    // the check.
    m_roundTrip([self = QPointer<OfferSnapshotReader>(this)] {
        if (self == nullptr || self->m_settled)
            return;
        self->m_confirming = false;
        bool endedMeanwhile = false;
        for (const auto& reading : self->m_readings) {
            // A type omitted during the wait, by the deadline or by ownerGone(), is no longer in
            // the confirming stage and so stays omitted.
            if (reading->stage == Stage::confirming)
                reading->stage = Stage::confirmed;
            endedMeanwhile = endedMeanwhile || reading->stage == Stage::ended;
        }
        if (endedMeanwhile)
            self->m_confirmDelay.start();
        self->settleWhenDone();
    });
}

// Settles once every type is either confirmed or omitted. An empty list passes the loop and
// settles at once.
void OfferSnapshotReader::settleWhenDone()
{
    for (const auto& reading : m_readings) {
        if (reading->stage != Stage::confirmed && reading->stage != Stage::omitted)
            return;
    }
    settle();
}

void OfferSnapshotReader::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    m_deadline.stop();
    m_confirmDelay.stop();
    // Complete means that reading is over, not that every type made it: if all were omitted, the
    // state is still complete and the formats are empty.
    m_snapshot.state = ClipboardSnapshot::State::complete;
    m_snapshot.formats.clear();
    m_snapshot.totalBytes = 0;
    // Formats are rebuilt in the order of the pipes, whatever order they finished in, and the
    // total is counted afresh from the confirmed types.
    for (const auto& reading : m_readings) {
        finish(*reading);
        if (reading->stage == Stage::confirmed) {
            m_snapshot.formats.append({reading->type, reading->data});
            m_snapshot.totalBytes += reading->data.size();
        }
    }
    if (m_readings.empty() && m_snapshot.omitted.isEmpty())
        m_snapshot.state = ClipboardSnapshot::State::empty;
    if (!m_snapshot.omitted.isEmpty())
        qCInfo(lcWaylandClipboard).noquote() << "clipboard snapshot leaves out:" << m_snapshot.omissionList();
    // Told from the event loop: whoever listens may well drop this reader.
    if (m_onSettled)
        QMetaObject::invokeMethod(this, m_onSettled, Qt::QueuedConnection);
}

// Can be called repeatedly on the same Reading, as the notifier and descriptor are reset. The
// notifier is disabled before the close so that it does not watch a number the system may hand out
// again.
void OfferSnapshotReader::finish(Reading& reading)
{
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
