// SPDX-License-Identifier: MIT
// What tidying the transcript adds between the key's release and the paste. The dictation
// controller runs with a transcriber that answers at once and an output that stamps the moment
// it is handed the text; the chat service is a TLS server (HTTP/1.1, a self-signed certificate
// only this process trusts) behind a relay that adds 50 ms each way (test::DelayRelay), and it
// answers 150 ms after the request. The connection to it is opened at the key press, as in the
// app, and the key is held for a second. Runs alternate between the clean-up on and off, each
// with a client of its own (no connection survives from the run before):
//   figure cleanup_added_ms_rtt100  median release → paste with the clean-up minus without it
// Run inside scripts/test-env.sh: it writes the preferences of the temporary session only.
#include "BenchSupport.h"
#include "NetTools.h"
#include "cleanup/ChatAnswer.h"
#include "controller/ControllerFakes.h"
#include "core/cleanup/CleanupClient.h"
#include "core/cleanup/ClientCleanupPort.h"
#include "core/controller/DictationController.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using namespace dictra;

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

class ClientPort final : public ClientCleanupPort {
public:
    ClientPort(CleanupClient& client, bool enabled) : ClientCleanupPort(client), m_enabled(enabled) {}
    bool enabled() const override { return m_enabled; }
    std::chrono::milliseconds deadline() const override { return std::chrono::milliseconds(10000); }

private:
    bool m_enabled;
};

class StampingOutput final : public TextOutputPort {
public:
    void deliverText(const QString& text) override
    {
        texts << text;
        deliveredAt = clock.nsecsElapsed();
        emit delivered({OutputResult::Kind::pasted, {}});
    }
    QElapsedTimer clock;
    qint64 deliveredAt = -1;
    QStringList texts;
};

class NullHistory final : public HistoryPort {
public:
    void addEntry(const QString&, std::optional<double>, const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 7;

    QTemporaryDir dir;
    const test::TestCertificate certificate = test::makeTestCertificate(dir.path());
    if (!certificate.ok() || !test::trustCertificateInThisProcess(certificate.certificatePath)) {
        std::fprintf(stderr, "bench_cleanup: no test certificate (is openssl installed?)\n");
        return 1;
    }
    httplib::SSLServer server(certificate.certificatePath.toLocal8Bit().constData(),
                              certificate.keyPath.toLocal8Bit().constData());
    const QByteArray answer = test::chatAnswer(QStringLiteral("So we meet at four."));
    server.Post("/v1/chat/completions", [&answer](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the model's time
        res.set_content(answer.toStdString(), "application/json");
    });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(60);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    test::DelayRelay relay(quint16(port), std::chrono::milliseconds(50));

    test::clearPreferences();
    // The transcriber is a fake; the clean-up's address is the relay.
    const QString address = QStringLiteral("https://localhost:") + QString::number(relay.port());

    std::vector<double> with;
    std::vector<double> without;
    for (int run = 0; run < 2 * runs + 1; ++run) {
        const bool cleanup = run % 2 == 1;
        QTemporaryDir recordings;
        AppStateManager state;
        test::FakeRecorder recorder(recordings.path());
        test::FakeTranscriber transcriber;
        transcriber.succeed(QStringLiteral("um so we meet at three, no, at four"));
        StampingOutput output;
        NullHistory history;
        test::FakeKeys keys;
        CleanupClient client([] { return std::optional<QString>(QStringLiteral("sk-bench")); });
        client.setService(address, QStringLiteral("gpt-6-luna"));
        ClientPort cleanupPort(client, cleanup);
        DictationController controller(
            state, DictationController::Ports{recorder, transcriber, output, history, keys, &cleanupPort});
        controller.startRecording(); // the key press: the connection is opened now
        QElapsedTimer held;
        held.start();
        bench::spinUntil([&] { return held.elapsed() >= 1000; }, 2000);
        output.clock.start(); // the key release
        controller.stopRecording();
        if (!bench::spinUntil([&] { return output.deliveredAt >= 0; }, 10000)) {
            std::fprintf(stderr, "bench_cleanup: no text delivered\n");
            return 1;
        }
        const bool tidied = output.texts.value(0) == QLatin1String("So we meet at four.");
        if (tidied != cleanup) {
            std::fprintf(stderr, "bench_cleanup: the clean-up %s\n", cleanup ? "failed" : "ran while off");
            return 1;
        }
        const double ms = double(output.deliveredAt) / 1e6;
        if (run == 0)
            continue; // the first run warms the server and the process up
        (cleanup ? with : without).push_back(ms);
    }
    server.stop();
    serverThread.join();
    std::printf("figure cleanup_release_to_paste_ms_rtt100 %.1f ms\n", median(with));
    std::printf("figure cleanup_off_release_to_paste_ms %.1f ms\n", median(without));
    std::printf("figure cleanup_added_ms_rtt100 %.1f ms\n", median(with) - median(without));
    return 0;
}
