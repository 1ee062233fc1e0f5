// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace dictra::wayland {

// Another client's clipboard as it offered it: each mime type with its bytes.
struct OfferSnapshot {
    enum class State {
        reading,
        complete,
        empty,    // nobody offered a clipboard
        tooLarge, // the types together exceed the limit
        failed,   // too many types, a pipe that failed, or an owner that did not answer in time
    };
    struct Format {
        QByteArray type;
        QByteArray data;
    };

    State state = State::reading;
    QList<Format> formats;
    qsizetype totalBytes = 0;
};

// Reads an offer's types from the read ends of the pipes its owner was asked to write, all at
// once and without blocking the thread (socket notifiers on its event loop). It gives up when the
// types together pass maxBytes or the owner is not done within timeLimitMs; it closes every
// descriptor when it settles or goes.
class OfferSnapshotReader final : public QObject {
public:
    static constexpr int kMaxTypes = 64;

    struct Pipe {
        QByteArray type;
        int readFd = -1; // owned by the reader from the constructor on
    };

    OfferSnapshotReader(const QList<Pipe>& pipes, qsizetype maxBytes, int timeLimitMs);
    // A snapshot already in hand (our own clipboard): settled from the start.
    explicit OfferSnapshotReader(OfferSnapshot ready) : m_snapshot(std::move(ready)), m_maxBytes(0) {}
    ~OfferSnapshotReader() override;

    OfferSnapshotReader(const OfferSnapshotReader&) = delete;
    OfferSnapshotReader& operator=(const OfferSnapshotReader&) = delete;

    const OfferSnapshot& snapshot() const { return m_snapshot; }
    bool isSettled() const { return m_snapshot.state != OfferSnapshot::State::reading; }

private:
    struct Reading {
        int fd = -1;
        qsizetype format = 0;                // index into the snapshot's formats
        QSocketNotifier* notifier = nullptr; // a child; let go with deleteLater(), it may be signalling
    };

    void readFrom(Reading& reading);
    static void finish(Reading& reading);
    void settle(OfferSnapshot::State state);
    void closeAll();

    OfferSnapshot m_snapshot;
    qsizetype m_maxBytes;
    std::vector<std::unique_ptr<Reading>> m_readings;
    qsizetype m_open = 0;
    QTimer m_deadline;
};

} // namespace dictra::wayland
