// SPDX-License-Identifier: MIT
// The dictation path as the user feels it, run inside scripts/test-env.sh:
//   figure hotkey_handler_ns      cost per key event of typing with a dictation, from the X event as
//                                 the server sends it: read and decoded by the X11 key source, then
//                                 handled by the HotkeyManager (keys posted through XTest)
//   figure hotkey_manager_ns      the HotkeyManager's handler alone per decoded event
//   figure hotkey_report_event_ns cost of a press or release event that reports
//   figure release_to_text_ms     from the release of Control+Space to the text in the field of
//                                 another process (the recorder's stop, the M4A, the upload, the
//                                 clipboard, the 50 ms paste pause and the keystroke), with the
//                                 transcription service on 127.0.0.1 answering at once; median of
//                                 dictations of about one second of speech.
//   figure release_to_text_ms_rtt100_warm  the same whole path to a service over HTTPS behind a
//                                 relay that adds 50 ms each way; the connection the app opens at
//                                 the key press is ready by the release
//   figure release_to_text_ms_rtt100_cold  the same with no connection to the service's address
//                                 before the release (the press's early connection went to
//                                 another origin), so the request makes its own TCP and TLS
//                                 handshakes over the slow link
//   figure gui_stall_ms_after_release  the longest time the GUI thread stayed away from its event
//                                 loop (a 5 ms timer ticking on it) from the release until the
//                                 clipboard holds what it held before the dictation again (the
//                                 restore after the paste included), with 2,000 entries in the
//                                 history and the dashboard open; the larger of two medians:
//                                 plain dictations, and dictations with Shift still held at the
//                                 release, so that the paste waits for it.
// The application object runs in this process; the key release is posted through XTest and the
// paste target stamps each change of its field with CLOCK_MONOTONIC, which every process shares.
//   bench_dictation [--quick]
#include "BenchSupport.h"
#include "DictationRun.h"
#include "HotkeyHandlerCost.h"
#include "SlowLinkService.h"
#include "SpeechAudio.h"
#include "core/DebugLog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dictra;
using bench::DictationRun;
using bench::Timeline;

const QByteArray kReply = "Send it today.";
constexpr int kHistoryEntries = 2000;

bool insideTestSession()
{
    return !qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT") && !qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") &&
           !qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && !qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG");
}

std::vector<double> field(const std::vector<Timeline>& timelines, double Timeline::*member)
{
    std::vector<double> values;
    for (const Timeline& t : timelines)
        values.push_back(t.*member);
    return values;
}

double medianOr(const std::vector<double>& values)
{
    return bench::median(values).value_or(-1);
}

// Dictations over the slow link, warm and cold in turn; false when one did not deliver.
bool slowLinkDictations(DictationRun& run, int each, std::vector<double>& warm, std::vector<double>& cold)
{
    bench::SlowLinkService service(run.key(), kReply, std::chrono::milliseconds(50));
    if (!service.ok())
        return DictationRun::fail(QStringLiteral("the service over the slow link did not start"));
    const QByteArray measured = service.baseUrl("127.0.0.1");
    run.setService(measured, [&service] {
        const auto received = service.received();
        return bench::ServiceTally{received.uploads, received.lastNs, received.lastFile};
    });
    for (int i = 0; i < 2 * each + 1; ++i) {
        const bool coldRun = i % 2 == 1;
        DictationRun::Options options;
        if (coldRun) {
            // The press opens its early connection to another origin of the same server; the
            // request at the release finds none of its own.
            qputenv("DICTRADESK_API_BASE_URL", service.baseUrl("localhost"));
            const int before = service.connections();
            options.recording = [&service, before, measured] {
                e2e::waitUntil([&] { return service.connections() > before; }, 3000);
                qputenv("DICTRADESK_API_BASE_URL", measured);
            };
        } else {
            qputenv("DICTRADESK_API_BASE_URL", measured);
        }
        const std::optional<Timeline> timeline = run.dictate(options);
        // No connection of this dictation serves the next one.
        service.dropConnections();
        if (!timeline)
            return false;
        if (i == 0)
            continue; // the first one warms the TLS session of the client up
        (coldRun ? cold : warm).push_back(timeline->text);
    }
    if (service.received().refused != 0)
        return DictationRun::fail(QStringLiteral("the service over the slow link refused an upload"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    if (!insideTestSession()) {
        std::fputs("bench_dictation runs inside scripts/test-env.sh (it records, pastes and stores a key).\n", stderr);
        return 2;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    QApplication app(argc, argv);

    // The application's trace lines go to standard output; keep it for the figures alone.
    std::fflush(stdout);
    std::FILE* out = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    bench::Figures figures("bench_dictation", out);

    // Typed before the paste target exists, so that the keys reach no window of this run.
    const bench::X11HotkeyCost x11 = bench::measureX11HotkeyHandler(quick ? 31 : 101);
    if (!x11.ok || !x11.reported) {
        std::fputs("bench_dictation: the X11 key source did not deliver the typed keys\n", stderr);
        return 1;
    }
    figures.print("hotkey_handler_ns", x11.perRawEventNs, "ns", 0);
    const bench::HotkeyHandlerCost hotkey = bench::measureHotkeyHandler(quick ? 101 : 301);
    figures.print("hotkey_manager_ns", hotkey.perEventNs, "ns", 0);
    figures.print("hotkey_report_event_ns", hotkey.perReportingEventNs, "ns", 0);
    if (!hotkey.reported)
        return 1;

    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    if (!e2e::synthesizeSpeech(QString::fromUtf8(kReply), speech)) {
        std::fputs("bench_dictation: espeak-ng could not write the speech\n", stderr);
        return 1;
    }

    DictationRun run;
    if (!run.setUp(speech, kHistoryEntries))
        return 1;
    const int dictations = quick ? 5 : 15;
    std::vector<Timeline> timelines;
    for (int i = 0; i < dictations + 1; ++i) {
        const std::optional<Timeline> timeline = run.dictate({});
        if (!timeline)
            return 1;
        if (i > 0) // the first one warms up the encoder, the network stack and the clipboard
            timelines.push_back(*timeline);
    }
    std::vector<double> heldStalls;
    for (int i = 0; i < dictations; ++i) {
        DictationRun::Options held;
        held.holdShift = true;
        const std::optional<Timeline> timeline = run.dictate(held);
        if (!timeline)
            return 1;
        heldStalls.push_back(timeline->stall);
    }
    const e2e::AudioProbe probe = e2e::probeAudio(run.lastUpload());
    if (!probe.isValidM4A()) {
        std::fprintf(stderr, "bench_dictation: the upload is no valid M4A: %s\n", qPrintable(probe.problem));
        return 1;
    }
    const e2e::SpeechMatch speechMatch =
        e2e::matchSpeech(e2e::decodeAudioFile(speech), e2e::decodeAudio(run.lastUpload()));
    if (!speechMatch.carriesSpeech()) {
        std::fprintf(stderr, "bench_dictation: the upload does not carry the speech: %s\n",
                     qPrintable(speechMatch.describe()));
        return 1;
    }

    const std::vector<double> totals = field(timelines, &Timeline::text);
    std::fprintf(stderr,
                 "bench_dictation: after the release (medians of %zu, recordings of %.1f s): recorder stopped "
                 "%.1f ms, upload at the service %.1f ms, text back %.1f ms, text in the field %.1f ms "
                 "(min %.1f, max %.1f), clipboard restored %.1f ms\n",
                 timelines.size(), probe.seconds, medianOr(field(timelines, &Timeline::transcribing)),
                 medianOr(field(timelines, &Timeline::uploaded)), medianOr(field(timelines, &Timeline::idle)),
                 medianOr(totals), *std::min_element(totals.begin(), totals.end()),
                 *std::max_element(totals.begin(), totals.end()), medianOr(field(timelines, &Timeline::restored)));
    const std::optional<double> plainStall = bench::median(field(timelines, &Timeline::stall));
    const std::optional<double> heldStall = bench::median(heldStalls);
    std::fprintf(stderr,
                 "bench_dictation: longest GUI-thread stall from the release to the restore (medians): %.1f ms, "
                 "%.1f ms with Shift held (max %.1f)\n",
                 plainStall.value_or(-1), heldStall.value_or(-1),
                 *std::max_element(heldStalls.begin(), heldStalls.end()));
    figures.median("release_to_text_ms", totals, "ms", 1);
    figures.print("gui_stall_ms_after_release",
                  plainStall && heldStall ? std::optional(std::max(*plainStall, *heldStall)) : std::nullopt, "ms", 1);

    std::vector<double> warm;
    std::vector<double> cold;
    if (!slowLinkDictations(run, quick ? 3 : 7, warm, cold))
        return 1;
    const e2e::SpeechMatch slowMatch =
        e2e::matchSpeech(e2e::decodeAudioFile(speech), e2e::decodeAudio(run.lastUpload()));
    if (!slowMatch.carriesSpeech()) {
        std::fprintf(stderr, "bench_dictation: the upload over the slow link does not carry the speech: %s\n",
                     qPrintable(slowMatch.describe()));
        return 1;
    }
    figures.median("release_to_text_ms_rtt100_warm", warm, "ms", 1);
    figures.median("release_to_text_ms_rtt100_cold", cold, "ms", 1);
    std::fclose(out);
    return figures.exitCode();
}
