// SPDX-License-Identifier: MIT
#include "platform/clipboard/wayland/PipeWriter.h"

#include "platform/clipboard/wayland/WaylandClipboardLog.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace dictra::wayland {

namespace {

// A reader that has not taken the text by then never will.
constexpr int kGiveUpMs = 5000;

// Writing to a pipe whose reader has gone raises SIGPIPE, which ends the process unless it is
// handled. The signal is blocked on this thread around the write, and one it raised is taken
// back before the mask is restored.
class SigpipeBlock {
public:
    // Notes whether a SIGPIPE was already pending before the block. Such a signal belongs to
    // someone else, and since standard signals do not queue, another one raised by the write would
    // merge with it.
    SigpipeBlock()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeBlock()
    {
        if (m_raised && !m_wasPending) {
            // The zero timeout makes this a poll: it takes a pending SIGPIPE or returns at once.
            // It must come before the mask is restored, or the signal would be delivered at that
            // moment.
            const timespec now{};
            while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    void noteRaised() { m_raised = true; }

private:
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_wasPending = false;
    bool m_raised = false;
};

} // namespace

// Empty data counts as done straight away, so the descriptor is closed and the reader sees an end
// of file. A failure is not reported to the caller.
void PipeWriter::write(int fd, QByteArray data, QObject* owner)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    qsizetype written = 0;
    if (writeSome(fd, data, written) != Progress::blocked) {
        ::close(fd);
        return;
    }
    qCDebug(lcWaylandClipboard) << "The reader is slow; writing the rest as it reads";
    // No pointer is kept: the object deletes itself when it is done or out of time, or goes with
    // its parent. If a pipe took 65536 of 100000 bytes, it starts at offset 65536 with 34464 left.
    new PipeWriter(fd, std::move(data), written, owner);
}

PipeWriter::PipeWriter(int fd, QByteArray data, qsizetype written, QObject* owner)
    : QObject(owner), m_fd(fd), m_data(std::move(data)), m_written(written)
{
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PipeWriter::writeMore);
    // The time runs from creation and progress does not extend it, so a reader still taking bytes
    // at the limit is cut off too.
    QTimer::singleShot(kGiveUpMs, this, [this] {
        qCWarning(lcWaylandClipboard) << "A clipboard reader took too long; giving up";
        deleteLater();
    });
}

PipeWriter::~PipeWriter()
{
    // The notifier goes first. Left to the QObject destructor, it would outlive the close and
    // watch a closed descriptor.
    delete m_notifier;
    ::close(m_fd);
}

void PipeWriter::writeMore()
{
    if (writeSome(m_fd, m_data, m_written) == Progress::blocked)
        return;
    // Deletion is deferred because this runs inside the notifier's own signal. Until then a
    // writable pipe would keep signalling, so the notifier is turned off.
    m_notifier->setEnabled(false);
    deleteLater();
}

// Advances written by what the pipe accepted, so a later call resumes at that offset. Blocked
// means try again when the pipe has room; done and failed are both final for the callers.
PipeWriter::Progress PipeWriter::writeSome(int fd, const QByteArray& data, qsizetype& written)
{
    SigpipeBlock block;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Progress::blocked;
        if (n < 0 && errno == EPIPE)
            block.noteRaised();
        qCDebug(lcWaylandClipboard) << "The clipboard reader went away before reading everything";
        return Progress::failed;
    }
    return Progress::done;
}

} // namespace dictra::wayland
