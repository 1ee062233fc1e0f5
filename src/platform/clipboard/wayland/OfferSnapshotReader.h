// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace dictra::wayland {

// Reads a clipboard offer's types from the read ends of the pipes its owner was asked to write,
// all at once and without blocking the thread (socket notifiers on its event loop).
//
// The end of a pipe does not prove the type whole: an owner that dies closes every pipe it was
// writing. So a type counts only once a round trip to the compositor after its end found the
// offer still in place (the compositor tells of a dead owner's selection going before it answers
// the round trip); ownerGone() leaves out every type not confirmed so. A type that would take the
// snapshot past ClipboardSnapshot::kMaxBytes is left out, the others go on; whatever is not in by
// ClipboardSnapshot::kTimeLimitMs is left out. It closes every descriptor when it settles or goes.
class OfferSnapshotReader final : public QObject {
public:
    struct Pipe {
        QByteArray type;
        int readFd = -1; // owned by the reader from the constructor on; -1: the pipe failed
    };
    // Asks the compositor for a round trip and calls the function it is given once it is done
    // (on this thread, through the connection's events).
    using RoundTrip = std::function<void(std::function<void()> done)>;

    // omitted: types left out before reading (more than a snapshot keeps). settled is called
    // once, from the event loop after the reader settled.
    OfferSnapshotReader(const QList<Pipe>& pipes, QList<ClipboardSnapshot::Omission> omitted, RoundTrip roundTrip,
                        std::function<void()> settled);
    // A snapshot already in hand: settled from the start.
    explicit OfferSnapshotReader(ClipboardSnapshot ready) : m_snapshot(std::move(ready)), m_settled(true) {}
    ~OfferSnapshotReader() override;

    OfferSnapshotReader(const OfferSnapshotReader&) = delete;
    OfferSnapshotReader& operator=(const OfferSnapshotReader&) = delete;

    // The offer's owner went away (the clipboard is empty now): the types it handed over and
    // that were confirmed are kept, the rest left out.
    void ownerGone();

    bool isSettled() const { return m_settled; }
    // Meaningful once settled.
    const ClipboardSnapshot& snapshot() const { return m_snapshot; }

private:
    enum class Stage { reading, ended, confirming, confirmed, omitted };
    struct Reading {
        QByteArray type;
        int fd = -1;
        QByteArray data;
        Stage stage = Stage::reading;
        QSocketNotifier* notifier = nullptr; // a child; let go with deleteLater(), it may be signalling
    };

    void readFrom(Reading& reading);
    void omit(Reading& reading, const QString& reason);
    void confirmEnded();
    void settleWhenDone();
    void settle();
    static void finish(Reading& reading);

    ClipboardSnapshot m_snapshot;
    bool m_settled = false;
    std::vector<std::unique_ptr<Reading>> m_readings;
    RoundTrip m_roundTrip;
    std::function<void()> m_onSettled;
    bool m_confirming = false;
    QTimer m_confirmDelay;
    QTimer m_deadline;
};

} // namespace dictra::wayland
