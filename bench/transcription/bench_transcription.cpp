// Cost of the transcription client's own work: building the multipart body for a 1 MiB
// recording, and one whole transcription of a 100 kB file against a server on 127.0.0.1 that
// answers at once (thread hand-over, file read, upload, reading the answer). Run inside
// scripts/test-env.sh: it writes the debug log of the temporary session only.
#include "core/transcription/TranscriptionManager.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <future>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using dictra::TranscriptionManager;

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double multipartMs(int runs)
{
    const QByteArray audio(1024 * 1024, '\x5a');
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray body =
            TranscriptionManager::multipartBody(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                                                QStringLiteral("clip.m4a"), QStringLiteral("audio/mp4"), audio);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (body.size() < audio.size())
            std::abort();
    }
    return median(samples);
}

double roundTripMs(int runs)
{
    httplib::Server server;
    server.Post("/v1/audio/transcriptions",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("hello world", "text/plain"); });
    server.set_tcp_nodelay(true); // no Nagle delay on the server side of the figure
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    qputenv("DICTRADESK_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.m4a"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QByteArray(100 * 1000, '\x5a'));
    file.close();

    TranscriptionManager manager([] { return std::optional<QString>(QStringLiteral("sk-bench")); });
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        std::promise<bool> finished;
        QElapsedTimer timer;
        timer.start();
        manager.transcribe(path,
                           [&finished](TranscriptionManager::Result result) { finished.set_value(result.hasValue()); });
        if (!finished.get_future().get())
            std::abort();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    server.stop();
    serverThread.join();
    return median(samples);
}

} // namespace

int main(int argc, char** argv)
{
    dictra::test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    std::printf("figure transcription_multipart_1mib_ms %.3f ms\n", multipartMs(51));
    std::printf("figure transcription_roundtrip_100kb_loopback_ms %.2f ms\n", roundTripMs(31));
    return 0;
}
