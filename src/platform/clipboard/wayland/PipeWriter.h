// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace dictra::wayland {

// Hands a block of bytes to another process through the write end of a pipe, never blocking the
// thread: what the pipe takes at once is written at once, the rest as the reader makes room
// (a socket notifier on the thread's event loop). The descriptor is closed when everything is
// written, when the reader goes away, after a generous time limit, or when the owner goes.
class PipeWriter final : public QObject {
public:
    // Takes ownership of fd in every case.
    static void write(int fd, QByteArray data, QObject* owner);

    ~PipeWriter() override;

    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    enum class Progress { done, blocked, failed };

    PipeWriter(int fd, QByteArray data, qsizetype written, QObject* owner);
    void writeMore();
    static Progress writeSome(int fd, const QByteArray& data, qsizetype& written);

    int m_fd;
    QByteArray m_data;
    qsizetype m_written;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace dictra::wayland
