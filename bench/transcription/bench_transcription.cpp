// SPDX-License-Identifier: MIT
// Cost of the transcription client's own work: building the multipart body for a 1 MiB
// recording, and one whole transcription of a 100 kB file against a server on 127.0.0.1 that
// answers at once (thread hand-over, file read, upload, reading the answer). Run inside
// scripts/test-env.sh: it writes the debug log of the temporary session only.
//
// Then the client's request over a slow link: a TLS server (HTTP/1.1, a self-signed certificate
// that only this process trusts, through the client library it links) behind a relay that adds
// 50 ms each way (test::DelayRelay; this kernel has no netem), a file of the size the app's M4A
// has for 3 s of speech and a server that answers at once. From transcribe() to its callback,
// the client's part alone (no recorder, encoder, clipboard or keystroke: bench_dictation's
// release_to_text_ms_rtt100_* figures time the whole path from the key's release):
//   figure transcription_request_ms_rtt100_cold  no connection opened before transcribe()
//   figure transcription_request_ms_rtt100_warm  the connection opened a while before
#include "BenchSupport.h"
#include "NetTools.h"
#include "core/DebugLog.h"
#include "core/transcription/TranscriptionManager.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using dictra::TranscriptionManager;

std::vector<double> multipartMs(int runs)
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
    return samples;
}

std::vector<double> roundTripMs(int runs)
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
    return samples;
}

struct SlowLinkSamples {
    std::vector<double> coldMs;
    std::vector<double> warmMs;
};

SlowLinkSamples requestsOverSlowLink(int runs, std::chrono::milliseconds dictation)
{
    QTemporaryDir dir;
    const dictra::test::TestCertificate certificate = dictra::test::makeTestCertificate(dir.path());
    if (!certificate.ok() || !dictra::test::trustCertificateInThisProcess(certificate.certificatePath)) {
        std::fprintf(stderr, "bench_transcription: no test certificate (is openssl installed?)\n");
        std::abort();
    }
    httplib::SSLServer server(certificate.certificatePath.toLocal8Bit().constData(),
                              certificate.keyPath.toLocal8Bit().constData());
    server.Post("/v1/audio/transcriptions",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("hello world", "text/plain"); });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(60);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    dictra::test::DelayRelay relay(quint16(port), std::chrono::milliseconds(50));
    qputenv("DICTRADESK_API_BASE_URL", QByteArray("https://localhost:") + QByteArray::number(relay.port()));

    // 3 s of the app's M4A (24 kbit/s AAC) is about 10 kB.
    const QString path = dir.filePath(QStringLiteral("dictation.m4a"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QByteArray(10 * 1000, '\x5a'));
    file.close();

    std::vector<double> cold;
    std::vector<double> warm;
    for (int run = 0; run < 2 * runs + 1; ++run) {
        // Each run with a manager of its own: no connection survives from the run before.
        TranscriptionManager manager([] { return std::optional<QString>(QStringLiteral("sk-bench")); });
        const bool early = run % 2 == 1;
        if (early)
            manager.prepareConnection(); // as at the key press
        std::this_thread::sleep_for(dictation);
        std::promise<bool> finished;
        QElapsedTimer timer;
        timer.start();
        manager.transcribe(path,
                           [&finished](TranscriptionManager::Result result) { finished.set_value(result.hasValue()); });
        if (!finished.get_future().get()) {
            std::fprintf(stderr, "bench_transcription: a transcription over the slow link failed\n");
            std::abort();
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (run == 0)
            continue; // the first run warms the server and the process up
        (early ? warm : cold).push_back(ms);
    }
    server.stop();
    serverThread.join();
    return {cold, warm};
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    dictra::test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    dictra::bench::Figures figures("bench_transcription");
    figures.median("transcription_multipart_1mib_ms", multipartMs(51), "ms", 3);
    figures.median("transcription_roundtrip_100kb_loopback_ms", roundTripMs(31), "ms");
    // The pause stands for the dictation: long enough for the early connection's handshakes.
    const SlowLinkSamples slow =
        requestsOverSlowLink(quick ? 3 : 7, quick ? std::chrono::seconds(1) : std::chrono::seconds(3));
    figures.median("transcription_request_ms_rtt100_cold", slow.coldMs, "ms", 1);
    figures.median("transcription_request_ms_rtt100_warm", slow.warmMs, "ms", 1);
    return figures.exitCode();
}
