// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"
#include "core/output/PasteChords.h"

#include <QDateTime>
#include <QObject>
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

    bool operator==(const OutputResult& other) const = default;
};

struct PasteStep;

// Delivers a transcribed text: clipboard (without control characters), then (in paste mode) the
// paste keystroke after a 50 ms pause, in the chord of the focused application (PasteChords).
// Deliveries closer than 0.5 s are debounced. With "restoreClipboard" on, the clipboard's earlier
// content comes back a moment after a paste. The pause and the injector's own waits are timers:
// the thread goes on meanwhile. Main thread only.
class OutputDispatcher final : public QObject {
    Q_OBJECT

public:
    // clipboard and injector must outlive the dispatcher; injector may be null (no keystrokes).
    OutputDispatcher(Clipboard& clipboard, KeystrokeInjector* injector, const Clock& clock = SystemClock::instance(),
                     QObject* parent = nullptr);

    // Starts a delivery; delivered() tells its outcome, once per call: before this returns when
    // there is nothing to wait for (debounced, failed, clipboard only), else after the paste.
    // A delivery while a paste is still under way counts as debounced.
    void insertText(const QString& text);

    // A delivery is coming (a recording started): with the clipboard restore on, the clipboard's
    // content is copied now, well before the paste.
    void prepareForDelivery();

    // The user's choices, applied from the next delivery on (paste, no restore, Ctrl+V until set).
    void setMode(OutputMode mode) { m_mode = mode; }
    OutputMode mode() const { return m_mode; }
    void setRestoreClipboard(bool restore) { m_restoreClipboard = restore; }
    void setPasteChords(const PasteChordSettings& chords) { m_pasteChords = chords; }

    static constexpr double debounceInterval = 0.5;

    // How long the pasted text stays on the clipboard before the earlier content comes back:
    // the focused application reads it after the keystroke, in its own time.
    static constexpr std::chrono::milliseconds kDefaultRestoreDelay{750};
    void setRestoreDelay(std::chrono::milliseconds delay) { m_restoreTimer.setInterval(delay); }
    // Whether a paste's restore is still to come.
    bool restorePending() const { return m_restoreTimer.isActive(); }

    // Runs `then` after `pause` on this thread (a single-shot timer); tests replace it to observe
    // the pauses.
    using Scheduler = std::function<void(std::chrono::milliseconds pause, std::function<void()> then)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

signals:
    void delivered(const dictra::OutputResult& result);

private:
    void beginPaste();
    void followPaste(const PasteStep& step);
    void finishPaste(bool posted);

    Clipboard& m_clipboard;
    KeystrokeInjector* m_injector;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastPasteTime; // empty: the distant past
    Scheduler m_schedule;
    OutputMode m_mode = OutputMode::paste;
    bool m_restoreClipboard = false;
    PasteChordSettings m_pasteChords;
    QTimer m_restoreTimer;
    bool m_pasting = false;           // between the clipboard write and the end of the keystroke
    bool m_restoreAfter = false;      // whether the paste under way brings the earlier clipboard back
    bool m_prepareAfterPaste = false; // a recording started during the paste: its snapshot follows it
};

} // namespace dictra
