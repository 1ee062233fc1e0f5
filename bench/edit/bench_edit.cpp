// SPDX-License-Identifier: MIT
// What an edit by voice takes from the release of the edit hotkey to the replaced text: the
// dictation controller with the real transcription client, the real chat client and the real
// output dispatcher. The speech-to-text service (answering at once) and the chat service
// (answering 150 ms after the request) are TLS servers (HTTP/1.1, certificates only this process
// trusts) each behind a relay that adds 50 ms each way (test::DelayRelay); both connections are
// opened at the key press, as in the app, and the key is held for a second. The clipboard is a
// fake whose snapshots are read at once; the focused application is a fake that copies its
// selection at the copy keystroke and stamps the paste keystroke:
//   figure edit_to_paste_ms_rtt100  median release → the paste keystroke of the result
// Run inside scripts/test-env.sh: it writes the preferences of the temporary session only.
#include "BenchSupport.h"
#include "NetTools.h"
#include "cleanup/ChatAnswer.h"
#include "controller/ControllerFakes.h"
#include "core/cleanup/CleanupClient.h"
#include "core/controller/ChatEditPort.h"
#include "core/controller/DictationController.h"
#include "core/output/OutputDispatcher.h"
#include "core/transcription/TranscriptionManager.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using namespace dictra;

constexpr auto kSelection = "Send me the numbers by Friday.";
constexpr auto kRewrite = "Could you please send me the numbers by Friday?";

// A clipboard that owns what it sets until another client takes it; snapshots are read at once.
class BenchClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override
    {
        m_text = text;
        m_ours = true;
        return true;
    }
    QString text() const override { return m_text; }
    bool supportsSnapshots() const override { return true; }
    void takeSnapshot() override { m_snapshot = m_text; }
    bool restoreSnapshot() override
    {
        const std::optional<QString> kept = std::exchange(m_snapshot, std::nullopt);
        if (!kept || !m_ours)
            return false;
        m_text = *kept;
        m_ours = false;
        return true;
    }
    void dropSnapshot() override { m_snapshot.reset(); }
    void copiedByApplication(const QString& text)
    {
        m_text = text;
        m_ours = false;
    }

private:
    QString m_text;
    bool m_ours = false;
    std::optional<QString> m_snapshot;
};

// The focused application: its selection goes to the clipboard at the copy keystroke; the paste
// keystroke is stamped.
class FocusedApplication final : public KeystrokeInjector {
public:
    explicit FocusedApplication(BenchClipboard& clipboard) : m_clipboard(clipboard) {}
    bool canPost() const override { return true; }
    PasteStep beginPaste() override
    {
        if (m_chord == PasteChord::ctrlC || m_chord == PasteChord::ctrlInsert)
            m_clipboard.copiedByApplication(QString::fromLatin1(kSelection));
        else if (m_chord == PasteChord::ctrlV && pastedAt < 0) {
            pastedAt = clock.nsecsElapsed();
            pasted = m_clipboard.text();
        }
        return PasteStep::done(true);
    }
    void setPasteChord(PasteChord chord) override { m_chord = chord; }
    QElapsedTimer clock;
    qint64 pastedAt = -1;
    QString pasted;

private:
    BenchClipboard& m_clipboard;
    PasteChord m_chord = PasteChord::ctrlV;
};

class Output final : public TextOutputPort {
public:
    explicit Output(OutputDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        connect(&m_dispatcher, &OutputDispatcher::delivered, this, &TextOutputPort::delivered);
        connect(&m_dispatcher, &OutputDispatcher::selectionRead, this, &TextOutputPort::selectionRead);
    }
    void deliverText(const QString& text) override { m_dispatcher.insertText(text); }
    void deliverReplacement(const QString& text) override { m_dispatcher.insertText(text, true); }
    void readSelection() override { m_dispatcher.readSelection(); }

private:
    OutputDispatcher& m_dispatcher;
};

class Transcriber final : public TranscriberPort {
public:
    explicit Transcriber(TranscriptionManager& manager) : m_manager(manager) {}
    void transcribe(const QString& audioPath, std::function<void(Result)> done) override
    {
        m_manager.transcribe(audioPath, std::move(done));
    }
    void prepareConnection() override { m_manager.prepareConnection(); }

private:
    TranscriptionManager& m_manager;
};

class NullHistory final : public HistoryPort {
public:
    void addEntry(const QString&, std::optional<double>, const QString&, const QString&) override {}
};

// A TLS server behind the 100 ms relay that answers every POST to path after `think`.
struct SlowService {
    SlowService(const QString& folder, const char* path, QByteArray body, std::chrono::milliseconds think)
        : certificate(test::makeTestCertificate(folder))
    {
        if (!certificate.ok() || !test::trustCertificateInThisProcess(certificate.certificatePath))
            return;
        server = std::make_unique<httplib::SSLServer>(certificate.certificatePath.toLocal8Bit().constData(),
                                                      certificate.keyPath.toLocal8Bit().constData());
        server->Post(path, [body, think](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(think);
            res.set_content(body.toStdString(), "application/json");
        });
        server->set_tcp_nodelay(true);
        server->set_keep_alive_timeout(60);
        const int port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        relay = std::make_unique<test::DelayRelay>(quint16(port), std::chrono::milliseconds(50));
    }
    ~SlowService()
    {
        if (server)
            server->stop();
        if (thread.joinable())
            thread.join();
    }
    QString address() const { return QStringLiteral("https://localhost:") + QString::number(relay->port()); }
    bool ok() const { return relay != nullptr; }

    test::TestCertificate certificate;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::unique_ptr<test::DelayRelay> relay;
};

} // namespace

int main(int argc, char** argv)
{
    test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    bench::Figures figures("bench_edit");
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 7;

    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("stt")));
    QDir().mkpath(dir.filePath(QStringLiteral("chat")));
    const QByteArray transcript = R"({"text":"Make this more polite.","usage":{"type":"duration","seconds":1.5}})";
    SlowService speech(dir.filePath(QStringLiteral("stt")), "/v1/audio/transcriptions", transcript,
                       std::chrono::milliseconds(0));
    SlowService chat(dir.filePath(QStringLiteral("chat")), "/v1/chat/completions",
                     test::chatAnswer(QString::fromLatin1(kRewrite)), std::chrono::milliseconds(150));
    if (!speech.ok() || !chat.ok()) {
        figures.fail("no test certificate (is openssl installed?)");
        return figures.exitCode();
    }
    test::clearPreferences();

    std::vector<double> samples;
    for (int run = 0; run < runs + 1; ++run) {
        QTemporaryDir recordings;
        AppStateManager state;
        test::FakeRecorder recorder(recordings.path());
        recorder.compressionFails = true; // the WAV file goes up as it is
        TranscriptionManager manager([] { return std::optional<QString>(QStringLiteral("sk-bench")); });
        manager.setServiceAddress(speech.address());
        Transcriber transcriber(manager);
        BenchClipboard clipboard;
        clipboard.copiedByApplication(QStringLiteral("the user's clipboard"));
        FocusedApplication focused(clipboard);
        OutputDispatcher dispatcher(clipboard, &focused);
        Output output(dispatcher);
        NullHistory history;
        test::FakeKeys keys;
        CleanupClient client([] { return std::optional<QString>(QStringLiteral("sk-bench")); });
        client.setService(chat.address(), QStringLiteral("gpt-6-luna"));
        ChatEditPort edits(client);
        DictationController controller(
            state, DictationController::Ports{recorder, transcriber, output, history, keys, nullptr, &edits});
        controller.editHotkeyPressed(false); // the connections are opened now
        QElapsedTimer held;
        held.start();
        bench::spinUntil([&] { return held.elapsed() >= 1000; }, 2000);
        focused.clock.start(); // the key release
        controller.editHotkeyReleased();
        if (!bench::spinUntil([&] { return focused.pastedAt >= 0; }, 10000)) {
            figures.fail("no result pasted");
            return figures.exitCode();
        }
        if (focused.pasted != QLatin1String(kRewrite)) {
            figures.fail("the paste is not the rewrite");
            return figures.exitCode();
        }
        bench::spinUntil([&] { return clipboard.text() == QLatin1String("the user's clipboard"); }, 3000);
        if (run == 0)
            continue; // the first run warms the servers and the process up
        samples.push_back(double(focused.pastedAt) / 1e6);
    }
    figures.median("edit_to_paste_ms_rtt100", samples, "ms", 1);
    return figures.exitCode();
}
