// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace dictra::wayland {

// Reads a clipboard offer's types from the read ends of the pipes its owner was asked to write,
// all at once and without blocking the thread (socket notifiers on its event loop). It gives up
// when the types together pass ClipboardSnapshot::kMaxBytes or the owner is not done within
// ClipboardSnapshot::kTimeLimitMs; it closes every descriptor when it settles or goes.
class OfferSnapshotReader final : public QObject {
public:
    struct Pipe {
        QByteArray type;
        int readFd = -1; // owned by the reader from the constructor on; -1: the pipe failed
    };

    explicit OfferSnapshotReader(const QList<Pipe>& pipes);
    // A snapshot already in hand: settled from the start.
    explicit OfferSnapshotReader(ClipboardSnapshot ready) : m_snapshot(std::move(ready)), m_settled(true) {}
    ~OfferSnapshotReader() override;

    OfferSnapshotReader(const OfferSnapshotReader&) = delete;
    OfferSnapshotReader& operator=(const OfferSnapshotReader&) = delete;

    bool isSettled() const { return m_settled; }
    // Meaningful once settled.
    const ClipboardSnapshot& snapshot() const { return m_snapshot; }

private:
    struct Reading {
        int fd = -1;
        qsizetype format = 0;                // index into the snapshot's formats
        QSocketNotifier* notifier = nullptr; // a child; let go with deleteLater(), it may be signalling
    };

    void readFrom(Reading& reading);
    static void finish(Reading& reading);
    void settle(ClipboardSnapshot::State state);

    ClipboardSnapshot m_snapshot;
    bool m_settled = false;
    std::vector<std::unique_ptr<Reading>> m_readings;
    qsizetype m_open = 0;
    QTimer m_deadline;
};

} // namespace dictra::wayland
