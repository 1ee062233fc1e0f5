// SPDX-License-Identifier: MIT
#include "FakeTranscriptionService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <chrono>
#include <ctime>
#include <httplib.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace dictra::e2e {
namespace {

// Runs a small HTTP server on loopback whose replies come from scripted state, and keeps what it
// receives for a test to read back. The constructor registers the handlers, binds a free port and
// then starts the accepting thread; the destructor stops and joins it. Setters and readers run on
// the caller's thread and share the scripted state with the handlers under m_mutex. An upload is
// recorded, probed through libavformat with the lock released, checked in a fixed order, answered,
// and only then appended to m_uploads, so the stored entry holds the status that was sent.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// The first failed check names the problem, so the order matters: container, codec and seconds are
// filled only once opened is true, and testing them earlier would report an empty container name
// instead of the real cause.
QString probeProblem(const AudioProbe& probe)
{
    if (!probe.startsWithFtyp)
        return QStringLiteral("the file does not start with an ftyp box");
    if (!probe.opened)
        return QStringLiteral("libavformat cannot read it as audio");
    // libavformat gives its MP4 family demuxer one comma-separated name, such as
    // mov,mp4,m4a,3gp,3g2,mj2, so this looks for a part of the name rather than an equal one.
    if (!probe.container.contains(QLatin1String("m4a")))
        return QStringLiteral("container is %1, not M4A").arg(probe.container);
    if (probe.codec != QLatin1String("aac"))
        return QStringLiteral("codec is %1, not AAC").arg(probe.codec);
    if (probe.seconds <= 0)
        return QStringLiteral("no audio in it");
    return {};
}

// The form fields a model takes beside file and model; nothing for a list field is allowed
// without its "[]".
QStringList fieldsTakenBy(const QString& model)
{
    // The gpt names match by prefix, so gpt-4o-mini-transcribe gets the gpt-4o list, while
    // whisper-1 must match exactly. A name that fits no branch gets the short list at the end. The
    // lists leave out model, which formProblem skips, and file, which the upload handler does not
    // put into the fields.
    if (model.startsWith(QLatin1String("gpt-transcribe")))
        return {QStringLiteral("response_format"), QStringLiteral("language"),   QStringLiteral("languages[]"),
                QStringLiteral("prompt"),          QStringLiteral("keywords[]"), QStringLiteral("stream")};
    if (model.startsWith(QLatin1String("gpt-4o")))
        return {QStringLiteral("response_format"), QStringLiteral("language"),    QStringLiteral("prompt"),
                QStringLiteral("include[]"),       QStringLiteral("temperature"), QStringLiteral("stream")};
    if (model == QLatin1String("whisper-1"))
        return {QStringLiteral("response_format"), QStringLiteral("language"), QStringLiteral("prompt"),
                QStringLiteral("temperature"), QStringLiteral("timestamp_granularities[]")};
    return {QStringLiteral("response_format"), QStringLiteral("language"), QStringLiteral("prompt")};
}

// Why the form's fields do not suit the model; empty when they do.
QString formProblem(const QString& model, const QList<QPair<QString, QString>>& fields)
{
    const QStringList taken = fieldsTakenBy(model);
    QStringList seen;
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("model"))
            continue;
        // The comparison includes the brackets: languages is refused for a model that takes
        // languages[].
        if (!taken.contains(name))
            return QStringLiteral("Unrecognized request argument supplied: ") + name;
        // Only list fields may repeat: two keywords[] entries pass, a second prompt is refused.
        if (!name.endsWith(QLatin1String("[]")) && seen.contains(name))
            return QStringLiteral("Duplicate request argument: ") + name;
        seen << name;
        if (name == QLatin1String("response_format")) {
            const bool json = value == QLatin1String("json");
            // json suits every model here and text suits all but the gpt-transcribe ones; a value
            // such as verbose_json is refused for all. A form without response_format passes,
            // since this looks only at fields that were sent.
            if (!json && (model.startsWith(QLatin1String("gpt-transcribe")) || value != QLatin1String("text")))
                return QStringLiteral("response_format '") + value + QStringLiteral("' is not compatible with ") +
                       model;
        }
    }
    return {};
}

// Builds the JSON by hand. The text Hi with 1.5 seconds gives {"text": "Hi", "languages": [],
// "usage": {"type": "duration", "seconds": 1.5}}; without seconds the usage object is left out and
// only the outer brace is closed.
QByteArray jsonAnswer(const QByteArray& text, std::optional<double> seconds)
{
    QByteArray escaped = text;
    // Backslashes go first; done later, the replacement would also double the ones just added
    // before quotes and line breaks.
    escaped.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    QByteArray answer = R"({"text": ")" + escaped + R"(", "languages": [])";
    if (seconds)
        answer += R"(, "usage": {"type": "duration", "seconds": )" + QByteArray::number(*seconds) + "}";
    return answer + "}";
}

// The message is escaped but the code is pasted as it is, so callers pass plain identifiers. A
// null code becomes an unquoted JSON null.
QByteArray errorDocument(const QString& message, const char* code)
{
    QByteArray escaped = message.toUtf8();
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return QByteArray(R"({"error": {"message": ")") + escaped + R"(", "type": "invalid_request_error", "code": )" +
           (code ? QByteArray("\"") + code + "\"" : QByteArray("null")) + "}}";
}

} // namespace

// Fills the probe step by step and stops at the first step that fails, leaving the later fields at
// their defaults. probeProblem runs in every case, so problem is set even when the temporary file
// could not be written.
AudioProbe probeAudio(const QByteArray& bytes)
{
    AudioProbe probe;
    // An ISO media box starts with a four-byte size followed by a four-byte type, so the first
    // type sits at offset 4 and needs at least 8 bytes.
    probe.startsWithFtyp = bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp";

    QTemporaryFile file;
    // libavformat opens the file again by its path, so bytes still in Qt's write buffer would be
    // missing from what it reads without the flush.
    if (file.open() && file.write(bytes) == bytes.size() && file.flush()) {
        // This level applies to the whole process, not just to this probe.
        av_log_set_level(AV_LOG_ERROR);
        const QByteArray path = file.fileName().toLocal8Bit();
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) == 0) {
            // Ownership starts only after a successful open; from here the context is closed on
            // every way out of the block.
            InputPtr input(raw);
            if (avformat_find_stream_info(input.get(), nullptr) >= 0) {
                // The two -1 arguments ask for no particular stream and no related one. The result
                // is negative when there is no audio stream, which leaves opened false even though
                // the container itself was readable.
                const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
                if (index >= 0) {
                    const AVCodecParameters* codec = input->streams[index]->codecpar;
                    probe.opened = true;
                    probe.container = QString::fromLatin1(input->iformat->name);
                    probe.codec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
                    probe.sampleRate = codec->sample_rate;
                    probe.channels = codec->ch_layout.nb_channels;
                    // The duration counts in units of AV_TIME_BASE, a million to the second:
                    // 2500000 becomes 2.5. An unknown duration is a negative marker, so seconds
                    // stays 0 and probeProblem reports that there is no audio.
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
    // Sends small replies at once instead of letting TCP hold them back to merge them, which would
    // distort measured response times.
    m_server->set_tcp_nodelay(true);
    m_server->Post("/v1/audio/transcriptions", [this](const httplib::Request& request, httplib::Response& response) {
        Upload upload;
        // Read before any other work, so the time spent probing or answering is not part of it.
        // Seconds are widened to 64 bits before multiplying: 12 s and 500 ns give 12000000500.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        upload.receivedNs = static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        upload.authorization = QByteArray::fromStdString(request.get_header_value("Authorization"));
        upload.model = QString::fromStdString(request.get_file_value("model").content);
        // The model part is kept among the fields too; formProblem steps over it.
        for (const auto& [name, part] : request.files) {
            if (name != "file")
                upload.fields.append({QString::fromStdString(name), QString::fromStdString(part.content)});
        }
        const httplib::MultipartFormData file = request.get_file_value("file");
        upload.fileName = QString::fromStdString(file.filename);
        upload.contentType = QString::fromStdString(file.content_type);
        upload.file = QByteArray::fromStdString(file.content);

        // The setting is copied and the lock released because probing is slow and would hold up
        // other requests and the setters. The copy is used again in the checks below, so a change
        // made while probing does not affect this upload.
        std::unique_lock lock(m_mutex);
        const bool validate = m_validate;
        lock.unlock();
        if (validate)
            upload.probe = probeAudio(upload.file);
        // Held from here through the append, except while an answerer runs, so the number
        // answerText puts on a reply matches the upload's place in m_uploads.
        lock.lock();

        // Writes the status to both the record and the reply so that they cannot differ. It refers
        // to upload, so it has to run before upload is moved away.
        const auto answer = [&](int status, const QByteArray& body, const char* type) {
            upload.status = status;
            response.status = status;
            response.set_content(body.toStdString(), type);
        };
        // Pastes the message in without escaping, which suits the fixed texts used here;
        // errorDocument is for messages holding names from the request.
        const auto error = [](const char* message) {
            return QByteArray(R"({"error": {"message": ")") + message + R"(", "type": "invalid_request_error"}})";
        };
        // The first branch that matches answers. A wrong key hides a bad form, a withdrawn model
        // is reported before its fields are looked at, and the answerer and the scripted failure
        // are reached only by uploads that passed all the checks.
        if (upload.authorization != "Bearer " + m_expectedKey)
            answer(401, error("Incorrect API key provided."), "application/json");
        else if (!request.is_multipart_form_data() || !request.has_file("file") || upload.model.isEmpty())
            answer(400, error("The request must be multipart form data with a file and a model."), "application/json");
        else if (m_withdrawn.contains(upload.model))
            answer(
                404,
                errorDocument(
                    QStringLiteral("The model `%1` does not exist or you do not have access to it.").arg(upload.model),
                    "model_not_found"),
                "application/json");
        else if (const QString problem = formProblem(upload.model, upload.fields); !problem.isEmpty())
            answer(400, errorDocument(problem, nullptr), "application/json");
        else if (validate && !upload.probe.isValidM4A())
            answer(400, error("Invalid file format."), "application/json");
        else if (m_answerer) {
            // Copied under the lock, since setAnswerer may replace the member while the call below
            // is running.
            const Answerer answerer = m_answerer;
            lock.unlock();
            // With the lock free the answerer may call this object's own methods. The status in
            // the upload it sees is still 0, and other uploads may be stored meanwhile, so
            // m_uploads is in order of answering rather than of arrival.
            const Answer custom = answerer(upload);
            lock.lock();
            // The answerer's text is sent as given: numbering and the plain text setting do not
            // apply to it.
            if (custom.status == 200)
                answer(200, jsonAnswer(custom.text, m_usageSeconds), "application/json");
            else
                answer(custom.status, custom.text, "application/json");
        } else if (m_failStatus != 0)
            answer(m_failStatus, m_failBody, "application/json");
        else if (m_plainText || request.get_file_value("response_format").content == "text")
            answer(200, answerText() + '\n', "text/plain; charset=utf-8");
        else
            answer(200, jsonAnswer(answerText(), m_usageSeconds), "application/json");
        // Refused uploads are stored as well, and so count in the numbering.
        m_uploads.push_back(std::move(upload));
    });
    m_server->Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        // Kept before the key is checked, so chatRequests also shows the refused ones.
        m_chatRequests << QByteArray::fromStdString(request.body);
        if (request.get_header_value("Authorization") != "Bearer " + m_expectedKey.toStdString()) {
            response.status = 401;
            response.set_content(
                errorDocument(QStringLiteral("Incorrect API key provided."), "invalid_api_key").toStdString(),
                "application/json");
            return;
        }
        if (m_chatAnswer.isEmpty()) {
            response.status = 404;
            response.set_content(errorDocument(QStringLiteral("Not found"), nullptr).toStdString(), "application/json");
            return;
        }
        // QJsonDocument does the escaping here, so the scripted content may hold quotes and line
        // breaks.
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), m_chatAnswer}};
        const QJsonObject choice{{QStringLiteral("index"), 0},
                                 {QStringLiteral("message"), message},
                                 {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
        const QJsonObject body{{QStringLiteral("object"), QStringLiteral("chat.completion")},
                               {QStringLiteral("choices"), QJsonArray{choice}}};
        response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    // The group matches a single path segment, so a model name containing a slash does not reach
    // this handler.
    m_server->Get(R"(/v1/models/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const QString model = QString::fromStdString(request.matches[1].str());
        std::unique_lock lock(m_mutex);
        // Noted before the delay and the key check, so a test can see the lookup while its answer
        // is still pending.
        m_lookups << model;
        // Sleeping under the lock would block uploads and setters. The endpoint switch and the
        // shutdown dates are read after locking again, so changes made during the delay count for
        // this answer.
        if (const int delay = m_modelsDelayMs; delay > 0) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay)); // the stand-in's own thread
            lock.lock();
        }
        if (request.get_header_value("Authorization") != "Bearer " + m_expectedKey.toStdString()) {
            response.status = 401;
            response.set_content(
                errorDocument(QStringLiteral("Incorrect API key provided."), "invalid_api_key").toStdString(),
                "application/json");
        } else if (!m_modelsEndpoint || !m_shutdowns.contains(model)) {
            response.status = 404;
            response.set_content(
                errorDocument(
                    QStringLiteral("The model `%1` does not exist or you do not have access to it.").arg(model),
                    "model_not_found")
                    .toStdString(),
                "application/json");
        } else {
            // A known model without a date answers 200 with null; contains above already told it
            // apart from an unknown one.
            const QString date = m_shutdowns.value(model);
            const QByteArray shutdown = date.isEmpty() ? QByteArray("null") : "\"" + date.toUtf8() + "\"";
            response.set_content((R"({"id": ")" + model.toUtf8() +
                                  R"(", "object": "model", "created": 1785973897, )"
                                  R"("owned_by": "system", "shutdown_date": )" +
                                  shutdown + "}")
                                     .toStdString(),
                                 "application/json");
        }
    });
    // The port is known before the constructor returns, so baseUrl can be used right away.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: a request made before the thread accepts waits in the backlog.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

FakeTranscriptionService::~FakeTranscriptionService()
{
    // stop ends the accept loop, without which join would not return. The join must come before
    // the members go, because the handlers use them through this.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray FakeTranscriptionService::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
}

void FakeTranscriptionService::setAnswerer(Answerer answerer)
{
    std::lock_guard lock(m_mutex);
    m_answerer = std::move(answerer);
}

// Counts the uploads stored so far: with the text part and two stored, the next reply is "part 3".
// The caller already holds the mutex, which is not recursive, so locking here would deadlock.
QByteArray FakeTranscriptionService::answerText() const
{
    // Under m_mutex.
    return m_numbered ? m_text + ' ' + QByteArray::number(qsizetype(m_uploads.size()) + 1) : m_text;
}

void FakeTranscriptionService::setNumberedAnswers(bool numbered)
{
    std::lock_guard lock(m_mutex);
    m_numbered = numbered;
}

// Also ends a scripted failure. An answerer that is set stays in place and still goes first.
void FakeTranscriptionService::answerText(const QByteArray& text)
{
    std::lock_guard lock(m_mutex);
    m_text = text;
    m_failStatus = 0;
}

// A status of 0 means no failure, so passing it returns to the scripted text.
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

// Replaces the whole list; an empty one offers all models again.
void FakeTranscriptionService::setWithdrawnModels(const QStringList& models)
{
    std::lock_guard lock(m_mutex);
    m_withdrawn = models;
}

void FakeTranscriptionService::setUsageSeconds(std::optional<double> seconds)
{
    std::lock_guard lock(m_mutex);
    m_usageSeconds = seconds;
}

void FakeTranscriptionService::setPlainTextAnswers(bool plain)
{
    std::lock_guard lock(m_mutex);
    m_plainText = plain;
}

void FakeTranscriptionService::setModelShutdown(const QString& model, const QString& date)
{
    std::lock_guard lock(m_mutex);
    m_shutdowns.insert(model, date);
}

void FakeTranscriptionService::setModelsEndpoint(bool offered)
{
    std::lock_guard lock(m_mutex);
    m_modelsEndpoint = offered;
}

void FakeTranscriptionService::setModelsDelay(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_modelsDelayMs = milliseconds;
}

QStringList FakeTranscriptionService::modelLookups() const
{
    std::lock_guard lock(m_mutex);
    return m_lookups;
}

void FakeTranscriptionService::setChatAnswer(const QString& content)
{
    std::lock_guard lock(m_mutex);
    m_chatAnswer = content;
}

QList<QByteArray> FakeTranscriptionService::chatRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_chatRequests;
}

// Returns a copy, so the caller can go through it while the server stores more.
std::vector<FakeTranscriptionService::Upload> FakeTranscriptionService::uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

// Numbered answers start again at 1; model lookups and chat requests are kept.
void FakeTranscriptionService::clearUploads()
{
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
}

} // namespace dictra::e2e
