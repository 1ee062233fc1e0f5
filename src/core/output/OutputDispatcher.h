// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"
#include "core/output/PasteChords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace dictra {

class Clipboard;
class KeystrokeInjector;

enum class OutputMode { paste, clipboardOnly };

namespace outputmode {
inline constexpr std::array<OutputMode, 2> allCases = {OutputMode::paste, OutputMode::clipboardOnly};
QString rawValue(OutputMode mode);                          // "paste", "clipboard"
std::optional<OutputMode> fromRawValue(const QString& raw); // exact match only
} // namespace outputmode

struct OutputResult {
    enum class Kind { pasted, copiedToClipboard, debounced, failed };
    Kind kind = Kind::pasted;
    // Set for failed ("Could not write to clipboard"), and for copiedToClipboard when the paste
    // keystroke could not be posted.
    QString message;
    // A paste that was to bring the earlier clipboard back afterwards, and will not: its copy
    // was not read in time.
    bool restoreSkipped = false;

    bool operator==(const OutputResult& other) const = default;
};

struct PasteStep;

// Delivers a transcribed text: clipboard (without control characters), then (in paste mode) the
// paste keystroke after a 50 ms pause, in the chord of the focused application (PasteChords).
// Deliveries closer than 0.5 s are debounced. With "restoreClipboard" on, the clipboard's earlier
// content comes back after a paste, once the focused application has fetched the pasted text:
// the fetches that follow the keystroke are counted (a clipboard manager copying the text as
// soon as it is set comes before it and does not count), and the earlier content comes back a
// short grace after the last one; when nothing fetches it, it comes back after a time limit.
// The paste waits (bounded) for the copy of the earlier content to be read whole, so that the
// copy is never read from our own text. The pauses and the injector's own waits are timers: the
// thread goes on meanwhile. Main thread only.
class OutputDispatcher final : public QObject {
    Q_OBJECT

public:
    // clipboard and injector must outlive the dispatcher; injector may be null (no keystrokes).
    OutputDispatcher(Clipboard& clipboard, KeystrokeInjector* injector, const Clock& clock = SystemClock::instance(),
                     QObject* parent = nullptr);
    ~OutputDispatcher() override;

    // Starts a delivery; delivered() tells its outcome, once per call: before this returns when
    // there is nothing to wait for (debounced, failed, clipboard only), else after the paste.
    // A delivery while a paste is still under way counts as debounced. restoreAlways: the
    // clipboard is copied now and comes back after the paste whatever "restoreClipboard" says
    // (an edit's result: the user asked for nothing on their clipboard).
    void insertText(const QString& text, bool restoreAlways = false);

    // A delivery is coming (a recording started): with the clipboard restore on, the clipboard's
    // content is copied now, well before the paste.
    void prepareForDelivery();

    // The user's choices, applied from the next delivery on (paste, no restore, Ctrl+V until set).
    void setMode(OutputMode mode) { m_mode = mode; }
    OutputMode mode() const { return m_mode; }
    void setRestoreClipboard(bool restore) { m_restoreClipboard = restore; }
    void setPasteChords(const PasteChordSettings& chords) { m_pasteChords = chords; }

    // Reads the text selected in the focused application: the clipboard's content is copied
    // first (whatever "restoreClipboard" says), a marker of ours takes its place, the
    // application's copy chord (copyChordFor its paste chord; Ctrl+Insert where the focused
    // application is not known and the default paste chord is Ctrl+V) is posted, and the
    // clipboard is watched for kSelectionWait after it: what replaced the marker is the
    // selection; no change, or an empty text, means nothing is selected. The earlier content comes back in either
    // case. selectionRead() tells the outcome, once per call. Not while a paste is under way
    // (nothing is found then).
    void readSelection();
    static constexpr std::chrono::milliseconds kSelectionWait{300};
    static constexpr std::chrono::milliseconds kSelectionPoll{10};
    // Whether a selection is being read.
    bool readingSelection() const { return m_selection != SelectionPhase::none; }

    static constexpr double debounceInterval = 0.5;

    // How long the pasted text stays on the clipboard after the last fetch that followed the
    // keystroke (with a clipboard that cannot tell fetches: after the keystroke).
    static constexpr std::chrono::milliseconds kDefaultRestoreDelay{300};
    void setRestoreDelay(std::chrono::milliseconds delay) { m_graceTimer.setInterval(delay); }
    // How long a paste's text waits for its first fetch before the earlier content comes back
    // anyway (the target may never fetch it: no text field had the focus).
    static constexpr std::chrono::milliseconds kDefaultReadLimit{5000};
    void setReadLimit(std::chrono::milliseconds limit) { m_readLimitTimer.setInterval(limit); }
    // Fetches that go on and on (an application that polls the clipboard) hold the earlier
    // content back this long after the keystroke at most.
    static constexpr std::chrono::milliseconds kRestoreAtLatest{15000};
    // How long the paste waits for the copy of the earlier content; past it the text is pasted
    // and stays. The copy gives up by itself well before.
    static constexpr std::chrono::milliseconds kDefaultSnapshotWait{3500};
    void setSnapshotWait(std::chrono::milliseconds wait) { m_snapshotWait.setInterval(wait); }
    // Whether a paste's restore is still to come.
    bool restorePending() const { return m_graceTimer.isActive() || m_readLimitTimer.isActive(); }

    // Runs `then` after `pause` on this thread (a single-shot timer); tests replace it to observe
    // the pauses.
    using Scheduler = std::function<void(std::chrono::milliseconds pause, std::function<void()> then)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

signals:
    void delivered(const dictra::OutputResult& result);
    void selectionRead(const QString& text, bool found);

private:
    enum class SelectionPhase { none, snapshot, copying, watching };
    void selectionSnapshotSettled();
    void postCopy();
    void followCopy(const PasteStep& step);
    void watchSelection();
    void endSelection(const QString& text, bool found);

    void writeAndPaste(const QString& text, bool paste, bool restore);
    void snapshotSettled();
    void snapshotTooSlow();
    void beginPaste();
    void followPaste(const PasteStep& step);
    void finishPaste(bool posted);
    void endDelivery(const OutputResult& result);
    void textFetched(quint64 reader);
    void noFetchInTime();
    void restoreNow();
    void cancelPendingRestore();

    Clipboard& m_clipboard;
    KeystrokeInjector* m_injector;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastPasteTime; // empty: the distant past
    Scheduler m_schedule;
    OutputMode m_mode = OutputMode::paste;
    bool m_restoreClipboard = false;
    PasteChordSettings m_pasteChords;
    QTimer m_snapshotWait;   // runs while the paste waits for the copy of the earlier content
    QTimer m_graceTimer;     // from the last fetch to the restore
    QTimer m_readLimitTimer; // from the keystroke to a restore without any fetch
    QElapsedTimer m_sinceKeystroke;
    QString m_pendingText;              // the text waiting for the copy to settle
    bool m_pasting = false;             // from the start of a delivery that waits to the end of its keystroke
    bool m_restoreAfter = false;        // whether the paste under way brings the earlier clipboard back
    bool m_restoreSkipped = false;      // the copy was too slow: this paste's text stays
    bool m_watchFetches = false;        // fetches count: from the keystroke to the restore
    int m_fetches = 0;                  // fetches since the keystroke
    bool m_collectEarlyReaders = false; // from our text's write to the keystroke
    QSet<quint64> m_earlyReaders;       // who fetched it then (clipboard managers)
    bool m_prepareAfterPaste = false;   // a recording started during the paste: its snapshot follows it
    bool m_prepareAfterRestore = false; // a recording started before the target fetched the text

    SelectionPhase m_selection = SelectionPhase::none;
    QString m_selectionMarker; // what the clipboard holds until the copy replaces it
    QString m_textBefore;      // the clipboard's text, where no snapshot can be taken
    QTimer m_selectionTimer;   // the watch of the clipboard after the copy chord
    QElapsedTimer m_sinceCopy; // since the copy chord was posted
};

} // namespace dictra
