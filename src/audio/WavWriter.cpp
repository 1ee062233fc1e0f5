// SPDX-License-Identifier: MIT
#include "WavWriter.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace dictra {

// Creates a new WAV file, appends 16-bit samples and closes it, with the libsndfile handle as the
// only sign of whether it is open. O_EXCL makes an existing name fail instead of being
// overwritten. Once the handle exists it owns the descriptor, and the header is brought up to date
// at once and after each write.
Expected<std::unique_ptr<WavWriter>, RecorderFailure> WavWriter::create(const QString& path, int sampleRate)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(RecorderFailure::platform(QString::fromLocal8Bit(strerror(errno))));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        const QString reason = QString::fromLocal8Bit(sf_strerror(nullptr));
        // libsndfile has already closed the descriptor it was given.
        ::unlink(native.constData());
        return unexpected(RecorderFailure::platform(reason));
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return std::unique_ptr<WavWriter>(new WavWriter(file));
}

WavWriter::~WavWriter()
{
    close();
}

bool WavWriter::write(const int16_t* samples, qint64 count)
{
    // With nothing to write, the result only tells whether the file is still open.
    if (!m_file || count <= 0)
        return m_file != nullptr;
    const sf_count_t written = sf_write_short(m_file, samples, count);
    // A short write still counts the samples that were stored, although the call returns false.
    if (written > 0)
        m_frames += written;
    return written == count;
}

void WavWriter::close()
{
    if (!m_file)
        return;
    sf_close(m_file);
    // Cleared so that the destructor does not close the handle again and write refuses further
    // samples.
    m_file = nullptr;
}

} // namespace dictra
