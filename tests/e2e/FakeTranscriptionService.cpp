// SPDX-License-Identifier: MIT
#include "FakeTranscriptionService.h"

#include <QTemporaryFile>
#include <ctime>
#include <httplib.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace dictra::e2e {
namespace {

// Answers transcription requests on a loopback port and keeps every one it handles for the test to
// inspect. A request is parsed into an Upload on a server thread, probed with libavformat while
// validation is on, answered by the first rule that applies, and appended to the list. The
// scripted answer, the validation switch and the list are shared with the test's thread under one
// mutex.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// Checks run from the outermost layer inwards and the first failure wins, so the message names the
// cause and not its consequences. An empty result is what isValidM4A() takes as valid.
QString probeProblem(const AudioProbe& probe)
{
    if (!probe.startsWithFtyp)
        return QStringLiteral("the file does not start with an ftyp box");
    if (!probe.opened)
        return QStringLiteral("libavformat cannot read it as audio");
    // libavformat gives one name list to the whole MP4 family, so this looks for "m4a" within it;
    // a .mov or .mp4 passes here too.
    if (!probe.container.contains(QLatin1String("m4a")))
        return QStringLiteral("container is %1, not M4A").arg(probe.container);
    if (probe.codec != QLatin1String("aac"))
        return QStringLiteral("codec is %1, not AAC").arg(probe.codec);
    if (probe.seconds <= 0)
        return QStringLiteral("no audio in it");
    return {};
}

} // namespace

// Fields are filled only as far as probing gets; probeProblem() reads the failure from the
// defaults left behind.
AudioProbe probeAudio(const QByteArray& bytes)
{
    AudioProbe probe;
    // An ISO box starts with a four-byte size, then its four-byte type, so the type sits in bytes
    // 4 to 7.
    probe.startsWithFtyp = bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp";

    QTemporaryFile file;
    // libavformat opens the file by path, so the bytes must have left Qt's buffer first.
    if (file.open() && file.write(bytes) == bytes.size() && file.flush()) {
        av_log_set_level(AV_LOG_ERROR);
        const QByteArray path = file.fileName().toLocal8Bit();
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) == 0) {
            InputPtr input(raw);
            if (avformat_find_stream_info(input.get(), nullptr) >= 0) {
                const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
                if (index >= 0) {
                    const AVCodecParameters* codec = input->streams[index]->codecpar;
                    probe.opened = true;
                    probe.container = QString::fromLatin1(input->iformat->name);
                    probe.codec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
                    probe.sampleRate = codec->sample_rate;
                    probe.channels = codec->ch_layout.nb_channels;
                    // The duration counts microseconds: 2500000 becomes 2.5 s. An unknown duration
                    // is negative and leaves 0, which probeProblem() rejects.
                    if (input->duration > 0)
                        probe.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
                }
            }
        }
    }
    probe.problem = probeProblem(probe);
    return probe;
}

FakeTranscriptionService::FakeTranscriptionService(QByteArray expectedKey)
    : m_expectedKey(std::move(expectedKey)), m_server(std::make_unique<httplib::Server>())
{
    m_server->set_tcp_nodelay(true);
    m_server->Post("/v1/audio/transcriptions", [this](const httplib::Request& request, httplib::Response& response) {
        Upload upload;
        timespec now{};
        // Taken before probing, so the time spent on validation does not shift the arrival time.
        clock_gettime(CLOCK_MONOTONIC, &now);
        upload.receivedNs = static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        upload.authorization = QByteArray::fromStdString(request.get_header_value("Authorization"));
        upload.model = QString::fromStdString(request.get_file_value("model").content);
        const httplib::MultipartFormData file = request.get_file_value("file");
        upload.fileName = QString::fromStdString(file.filename);
        upload.contentType = QString::fromStdString(file.content_type);
        upload.file = QByteArray::fromStdString(file.content);

        // The lock is dropped while probing, so the test's calls do not wait for file work. The
        // copied flag also decides the check further down, even if the setting changes meanwhile.
        std::unique_lock lock(m_mutex);
        const bool validate = m_validate;
        lock.unlock();
        if (validate)
            upload.probe = probeAudio(upload.file);
        // Held until the handler returns, and the response goes out after that: a client that has
        // its answer finds its upload in the list.
        lock.lock();

        const auto answer = [&](int status, const QByteArray& body, const char* type) {
            upload.status = status;
            response.status = status;
            response.set_content(body.toStdString(), type);
        };
        const auto error = [](const char* message) {
            return QByteArray(R"({"error": {"message": ")") + message + R"(", "type": "invalid_request_error"}})";
        };
        // The order matters: a wrong key gets 401 even while a 500 is scripted, so a scripted
        // failure reaches only requests that would otherwise succeed.
        if (upload.authorization != "Bearer " + m_expectedKey)
            answer(401, error("Incorrect API key provided."), "application/json");
        else if (!request.is_multipart_form_data() || !request.has_file("file") || upload.model.isEmpty())
            answer(400, error("The request must be multipart form data with a file and a model."), "application/json");
        else if (validate && !upload.probe.isValidM4A())
            answer(400, error("Invalid file format."), "application/json");
        else if (m_failStatus != 0)
            answer(m_failStatus, m_failBody, "application/json");
        else
            answer(200, m_text + '\n', "text/plain; charset=utf-8");
        m_uploads.push_back(std::move(upload));
    });
    // The system picks a free port. It is stored before the thread starts and does not change, so
    // baseUrl() reads it without the lock.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: a request made before the thread accepts waits in the backlog.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

FakeTranscriptionService::~FakeTranscriptionService()
{
    // stop() makes listen_after_bind() return. The join must come before the members go, because
    // handlers use them and destroying a joinable std::thread ends the process.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray FakeTranscriptionService::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
}

void FakeTranscriptionService::answerText(const QByteArray& text)
{
    std::lock_guard lock(m_mutex);
    m_text = text;
    m_failStatus = 0;
}

// The scripted text is kept but not used while the status is nonzero; answerText() resets the
// status to 0.
void FakeTranscriptionService::answerFailure(int status, const QByteArray& body)
{
    std::lock_guard lock(m_mutex);
    m_failStatus = status;
    m_failBody = body;
}

void FakeTranscriptionService::setValidateAudio(bool validate)
{
    std::lock_guard lock(m_mutex);
    m_validate = validate;
}

// Returns a copy, so the caller can walk it while further requests arrive.
std::vector<FakeTranscriptionService::Upload> FakeTranscriptionService::uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

void FakeTranscriptionService::clearUploads()
{
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
}

} // namespace dictra::e2e
