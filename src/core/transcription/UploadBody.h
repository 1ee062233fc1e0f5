// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/UniqueFd.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace dictra::transcription_detail {

// The body of one upload: the multipart preamble (model, response_format, language and the
// file part's header), the audio file read piece by piece as the HTTP client asks for it, and
// the closing boundary. Nothing but the preamble is held in memory.
//
// Never uploaded twice: Qt replays a request by rewinding its body (QIODevice::reset) after a
// connection failure. This device can be rewound only while not a byte of it has been read;
// Qt's HTTP/1 channel writes the request header together with the first piece of the body, so
// "nothing read" means "nothing of this request was written to any socket", and a replay then
// is the same request sent for the first time. Once a byte has been read, reset() and seek()
// refuse, and Qt fails the request (ContentReSendError) instead of sending the audio again.
//
// Random access as far as Qt can tell (isSequential() is false, size() is known), so that the
// network layer streams it instead of first copying it whole into memory.
class UploadBody final : public QIODevice {
public:
    // The service refuses larger files ("Maximum content size limit (26214400) exceeded").
    static constexpr qint64 kMaxAudioBytes = 26214400;

    // Opens the audio file without blocking (a FIFO or a device never stalls the caller) and
    // not through a link, and checks that it is a regular file holding between 1 and
    // kMaxAudioBytes bytes. On failure the text says why, naming the file by fileName.
    static Expected<std::unique_ptr<UploadBody>, QString> open(const QString& path, const QString& boundary,
                                                               const QString& fileName, const QString& contentType,
                                                               const TranscriptionOptions& options);
    // The same checks on a file opened already (see recordingfile::openForReading).
    static Expected<std::unique_ptr<UploadBody>, QString> fromFile(UniqueFd file, const QString& boundary,
                                                                   const QString& fileName, const QString& contentType,
                                                                   const TranscriptionOptions& options);
    ~UploadBody() override;

    qint64 audioSize() const { return m_audioSize; }
    // The same body from its start, on a descriptor of its own: for a request that never left.
    std::unique_ptr<UploadBody> duplicate() const;
    // Bytes handed to the HTTP client so far.
    qint64 bytesRead() const { return m_offset; }

    // Called once, on the reading thread, right before the first byte is handed out: the
    // moment the HTTP client has a connection for the request and is about to write.
    void setFirstReadHook(std::function<void()> hook) { m_firstRead = std::move(hook); }

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool reset() override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    UploadBody(int fd, qint64 audioSize, QByteArray preamble, QByteArray epilogue);

    int m_fd = -1;
    qint64 m_audioSize = 0;
    QByteArray m_preamble;
    QByteArray m_epilogue;
    qint64 m_offset = 0;
    std::function<void()> m_firstRead;
};

} // namespace dictra::transcription_detail
