// SPDX-License-Identifier: MIT
#include "UploadBody.h"

#include "TranscriptionManager.h"
#include "core/RecordingFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dictra::transcription_detail {

// Presents a multipart request body as a read-only device: the framing text is held in memory, and
// the audio between its two parts is read from the file only as Qt asks for it. Opening by path
// leads into the checks on the open descriptor, which fix the audio's size and build the device.
// From then on m_offset alone decides which part the next byte comes from. It only moves forward,
// so a second send needs a duplicate with an offset of its own.
Expected<std::unique_ptr<UploadBody>, QString> UploadBody::open(const QString& path, const QString& boundary,
                                                                const QString& fileName, const QString& contentType,
                                                                const TranscriptionOptions& options)
{
    // Without blocking (a FIFO without a writer, or a device, must not wait), not through a
    // link, and only a regular file.
    Expected<UniqueFd, QString> file = recordingfile::openForReading(path);
    if (!file)
        return unexpected(QStringLiteral("Could not read the audio file ") + fileName + QStringLiteral(": ") +
                          file.error());
    return fromFile(std::move(file).value(), boundary, fileName, contentType, options);
}

Expected<std::unique_ptr<UploadBody>, QString> UploadBody::fromFile(UniqueFd file, const QString& boundary,
                                                                    const QString& fileName, const QString& contentType,
                                                                    const TranscriptionOptions& options)
{
    const auto refuse = [&fileName](const QString& why) {
        return unexpected(QStringLiteral("Could not read the audio file ") + fileName + QStringLiteral(": ") + why);
    };
    struct stat st {};
    // Asks the descriptor, not the path, so type and size belong to the very file that will be
    // read, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &st) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("not a regular file"));
    // This size is fixed for the whole upload: bytes appended to the file later are not sent, and
    // a file that shrinks makes readData fail.
    const qint64 size = st.st_size;
    if (size <= 0)
        return unexpected(QStringLiteral("The audio file ") + fileName + QStringLiteral(" is empty"));
    if (size > kMaxAudioBytes) {
        return unexpected(QStringLiteral("The audio file ") + fileName + QStringLiteral(" is too large: ") +
                          QString::number(size) + QStringLiteral(" bytes, the service accepts at most ") +
                          QString::number(kMaxAudioBytes) + QStringLiteral(" bytes (25 MiB)"));
    }
    auto [preamble, epilogue] = TranscriptionManager::multipartFrame(boundary, fileName, contentType, options);
    std::unique_ptr<UploadBody> body(new UploadBody(file.release(), size, std::move(preamble), std::move(epilogue)));
    // Unbuffered, so that QIODevice does not read ahead and m_offset advances only by what a
    // caller asked for. The call is qualified because the static open above hides the base
    // class's.
    if (!body->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(QStringLiteral("could not be opened for reading"));
    return body;
}

// Takes ownership of fd, which the destructor closes. The device is not open yet: whoever
// constructs it must open it before handing it out.
UploadBody::UploadBody(int fd, qint64 audioSize, QByteArray preamble, QByteArray epilogue)
    : m_fd(fd), m_audioSize(audioSize), m_preamble(std::move(preamble)), m_epilogue(std::move(epilogue))
{}

std::unique_ptr<UploadBody> UploadBody::duplicate() const
{
    // The copy gets its own descriptor, so it stays readable after the original body is destroyed
    // and closes its own.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<UploadBody> body(new UploadBody(fd, m_audioSize, m_preamble, m_epilogue));
    if (!body->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return body;
}

UploadBody::~UploadBody()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 UploadBody::size() const
{
    // Must match the bytes readData delivers exactly, since the worker sends it as the
    // Content-Length.
    return m_preamble.size() + m_audioSize + m_epilogue.size();
}

bool UploadBody::seek(qint64 pos)
{
    // Staying where it is, or going back to the start while nothing was read: anything else
    // would send bytes twice.
    if (pos != m_offset && !(pos == 0 && m_offset == 0))
        return false;
    return QIODevice::seek(pos);
}

// Succeeds only until the first byte is read; after that Qt cannot rewind the body to replay the
// request by itself.
bool UploadBody::reset()
{
    return seek(0);
}

bool UploadBody::atEnd() const
{
    return m_offset >= size();
}

// Fills one read across part borders. With a preamble of 300 bytes, audio of 1000 and an epilogue
// of 50, reads of 1024 return 1024 (300 + 724), then 326 (276 + 50), then 0.
qint64 UploadBody::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0 || atEnd())
        return 0;
    if (m_offset == 0 && m_firstRead) {
        // Emptied before it is called, so the hook runs at most once, ahead of any byte being
        // handed out.
        const std::function<void()> hook = std::exchange(m_firstRead, {});
        hook();
    }
    qint64 done = 0;
    const qint64 preambleSize = m_preamble.size();
    const qint64 audioEnd = preambleSize + m_audioSize;
    while (done < maxSize && m_offset < size()) {
        qint64 n = 0;
        if (m_offset < preambleSize) {
            n = std::min(maxSize - done, preambleSize - m_offset);
            std::memcpy(data + done, m_preamble.constData() + m_offset, size_t(n));
        } else if (m_offset < audioEnd) {
            const qint64 want = std::min(maxSize - done, audioEnd - m_offset);
            // Reads at an explicit position: a duplicated descriptor shares its file position with
            // the original, so a plain read could start in the wrong place.
            const ssize_t got = ::pread(m_fd, data + done, size_t(want), off_t(m_offset - preambleSize));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // Unreadable, or shorter than when it was opened: the request cannot be completed.
                setErrorString(got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                       : QStringLiteral("the audio file became shorter during the upload"));
                // Bytes already copied are delivered first; m_offset stays at the failing spot, so
                // the next call tries there again and returns -1 if it still fails.
                return done > 0 ? done : -1;
            }
            n = got;
        } else {
            n = std::min(maxSize - done, size() - m_offset);
            std::memcpy(data + done, m_epilogue.constData() + (m_offset - audioEnd), size_t(n));
        }
        done += n;
        m_offset += n;
    }
    return done;
}

qint64 UploadBody::writeData(const char*, qint64)
{
    return -1;
}

} // namespace dictra::transcription_detail
