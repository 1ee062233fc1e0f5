// SPDX-License-Identifier: MIT
#include "DictationRun.h"

#include "SpeechAudio.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/history/HistoryStore.h"
#include "core/history/TranscriptionEntry.h"
#include "fakes/StoredPreferences.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui_dashboard/SampleHistory.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <X11/keysym.h>
#include <cstdio>

namespace dictra::bench {
namespace {

using e2e::monotonicNs;
using e2e::waitUntil;

// The loopback service answers with this text, and dictate() recognises the paste by it. A service
// installed through setService() has to yield the same text, or dictate() waits in vain.
const QByteArray kReply = "Send it today.";

double msBetween(qint64 fromNs, qint64 toNs)
{
    return static_cast<double>(toNs - fromNs) / 1e6;
}

// A log that cannot be opened reads as empty, so a caller that polls for a line simply keeps
// waiting.
QString readLog()
{
    QFile log(debugLogPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// Defined here because the header only forward-declares AppDelegate, and the unique_ptr member
// needs the complete type to destroy it.
DictationRun::DictationRun() = default;
DictationRun::~DictationRun() = default;

bool DictationRun::fail(const QString& why)
{
    std::fprintf(stderr, "bench_dictation: %s\n", qPrintable(why));
    return false;
}

// Lets dictate() report a failure and return its empty result in one statement.
std::nullopt_t DictationRun::miss(const QString& why)
{
    fail(why);
    return std::nullopt;
}

// The order matters: the key, the service address, the data folder and the preferences are all in
// place before the AppDelegate is created and started. A false return leaves the object partly set
// up, so dictate() must not follow it.
bool DictationRun::setUp(const QString& speechPath, int historyEntries)
{
    m_speech = speechPath;
    m_key = "sk-bench-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    KeychainSecretStore secrets;
    if (!APIKeyStore(secrets).save(QString::fromLatin1(m_key)))
        return fail(QStringLiteral("could not store the key in the session's keyring"));
    m_loopback = std::make_unique<e2e::FakeTranscriptionService>(m_key);
    m_loopback->setValidateAudio(false); // answer at once; the upload is checked afterwards
    m_loopback->answerText(kReply);
    // Copies the upload list once, so that the count, time and file of one tally belong together.
    // An empty list gives a tally of zeros, as back() needs at least one element.
    setService(m_loopback->baseUrl(), [this] {
        const auto uploads = m_loopback->uploads();
        return uploads.empty() ? ServiceTally{}
                               : ServiceTally{int(uploads.size()), uploads.back().receivedNs, uploads.back().file};
    });

    // A heavy week in the history, moved in from the preferences by a database of this run's own
    // (another benchmark or test of the session may have made one already), and the earlier
    // clipboard restored after each paste.
    if (!m_data.isValid())
        return fail(QStringLiteral("no temporary data folder"));
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    const auto week = historyjson::encode(test::sampleWeek(QDateTime::currentDateTime(), historyEntries));
    if (!week.hasValue())
        return fail(QStringLiteral("could not encode the sample history"));
    prefs::writeData(HistoryStore::legacyKey(), week.value());
    prefs::writeFlag(QString::fromLatin1(prefs::kRestoreClipboard), true);

    if (!m_target.start(QStringLiteral(DICTRA_PASTE_TARGET), QStringLiteral("DictraBenchTarget"), true))
        return fail(QStringLiteral("the paste target did not start"));
    if (!m_keys.isAvailable())
        return fail(QStringLiteral("no XTest on this display"));

    m_app = std::make_unique<AppDelegate>(QStringList{}); // X11: no backend depends on the bus
    // Every entry into one of these states overwrites its stamp; dictate() zeroes both just before
    // the release, so they then describe the dictation under way.
    QObject::connect(&m_app->stateManager(), &AppStateManager::stateChanged, &m_app->stateManager(), [this] {
        if (m_app->stateManager().state().kind() == AppState::Kind::transcribing)
            m_transcribingNs = monotonicNs();
        else if (m_app->stateManager().state().kind() == AppState::Kind::idle)
            m_idleNs = monotonicNs();
    });
    // The end of a dictation: the clipboard shows the earlier text again. Our own content is read
    // without a round trip to the X server, so the check costs the GUI thread nothing to speak of.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this, clipboard] {
        // The text alone would not do, since xclip offers the same text before the paste.
        // Requiring that this process owns the clipboard tells the app's restore from that.
        // Clearing the flag keeps the first match as the time.
        if (m_waitingForRestore && clipboard->ownsClipboard() && clipboard->text() == m_earlier) {
            m_restoredNs = monotonicNs();
            m_waitingForRestore = false;
        }
    });
    m_app->start();
    const QString permission = QStringLiteral("Microphone permission: true");
    // The log line is the sign that start() has found the microphone.
    if (!waitUntil([&] { return readLog().contains(permission); }, 5000))
        return fail(QStringLiteral("the microphone is not available"));
    m_app->openHistory();
    if (m_app->historyStore().entries().size() < historyEntries)
        return fail(QStringLiteral("the history did not load the sample week"));
    return true;
}

void DictationRun::setService(const QByteArray& baseUrl, std::function<ServiceTally()> tally)
{
    qputenv("DICTRADESK_API_BASE_URL", baseUrl);
    // dictate() only compares counts before and after, so a new tally may start from any number.
    m_tally = std::move(tally);
}

// Makes another process the owner of the clipboard, then waits until this process sees that.
bool DictationRun::setEarlierClipboard(const QString& text)
{
    QProcess xclip;
    // The child that xclip leaves behind inherits its output channels; a pipe here would stay open
    // for as long as the child holds the selection.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(5000))
        return false;
    xclip.write(text.toUtf8());
    // xclip reads its input to the end before it offers the text, so without this it would not
    // finish.
    xclip.closeWriteChannel();
    // xclip serves the selection from a child of its own; it ends when the selection is taken.
    if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // After an earlier dictation this process still owns the clipboard, so both the change of
    // owner and the new text have to arrive before the key press.
    return waitUntil([&] { return !clipboard->ownsClipboard() && clipboard->text() == text; }, 5000);
}

// Sets the scene, types the shortcut, plays the speech and releases the keys, then waits for the
// text, the restored clipboard and the idle state in turn. A step that fails is reported through
// miss() and gives nothing, so no partial timeline reaches the figures.
std::optional<Timeline> DictationRun::dictate(const Options& options)
{
    // The number makes each text unique, so one left from dictation 1 cannot pass for that of
    // dictation 2.
    m_earlier = QStringLiteral("What the user copied before dictation %1").arg(++m_dictations);
    if (!setEarlierClipboard(m_earlier))
        return miss(QStringLiteral("xclip could not set the clipboard"));
    if (!m_target.clear() || !m_target.focus())
        return miss(QStringLiteral("the paste target lost its focus"));
    // Drops the changes noted so far, including any from the clearing above.
    m_target.takeChanges();
    const auto state = [this] { return m_app->stateManager().state().kind(); };

    m_keys.pressControlSpace();
    // Speech played before the recorder runs would be lost.
    if (!waitUntil([&] { return state() == AppState::Kind::recording; }, 3000))
        return miss(QStringLiteral("no recording after the press"));
    if (options.recording)
        options.recording();
    e2e::playIntoMicrophone(m_speech);
    // The condition is never true, so this is a plain wait of 150 ms before the release.
    waitUntil([] { return false; }, 150);
    if (options.holdShift) {
        m_keys.sendKeysym(XK_Shift_L, true);
        m_keys.sync();
    }

    // Zero stands for "not yet", which the wait for the restore relies on. All resets come before
    // the release, so that nothing the release sets off is wiped.
    m_transcribingNs = m_idleNs = m_restoredNs = 0;
    const int uploadsBefore = m_tally().uploads;
    m_stall.clear();
    m_waitingForRestore = true;
    // Taken before the key events are sent, so their own way through the X server counts towards
    // the figures.
    const qint64 releaseNs = monotonicNs();
    m_keys.releaseControlSpace();

    qint64 textNs = 0;
    // The time comes from the change itself, so the polling interval adds nothing to it. A timeout
    // shows as textNs still being 0.
    waitUntil(
        [&] {
            for (const auto& change : m_target.takeChanges()) {
                if (change.text == QString::fromUtf8(kReply))
                    textNs = change.monotonicNs;
            }
            return textNs != 0;
        },
        15000);
    // Comes before the check for failure, so that a failed dictation does not leave Shift pressed
    // on the display.
    if (options.holdShift) {
        m_keys.sendKeysym(XK_Shift_L, false);
        m_keys.sync();
    }
    if (textNs == 0)
        return miss(QStringLiteral("the text never reached the field: ") + m_app->stateManager().state().traceName());
    if (!waitUntil([&] { return m_restoredNs != 0; }, 10000))
        return miss(QStringLiteral("the clipboard never held the earlier text again"));
    waitUntil([&] { return state() == AppState::Kind::idle; }, 5000);
    const ServiceTally tally = m_tally();
    // With 3 uploads before, there must be exactly 4 now. Otherwise lastNs and lastFile might
    // belong to another request.
    if (tally.uploads != uploadsBefore + 1)
        return miss(QStringLiteral("expected one upload per dictation"));
    m_lastUpload = tally.lastFile;
    // The values are positional and must follow the order of Timeline's fields. A release at
    // 10,000,000 ns and a text at 260,000,000 ns give 250 ms.
    return Timeline{msBetween(releaseNs, m_transcribingNs), msBetween(releaseNs, tally.lastNs),
                    msBetween(releaseNs, m_idleNs),         msBetween(releaseNs, textNs),
                    msBetween(releaseNs, m_restoredNs),     m_stall.longestGapMs(releaseNs, m_restoredNs)};
}

} // namespace dictra::bench
