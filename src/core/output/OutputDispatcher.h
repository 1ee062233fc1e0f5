#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <QString>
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
OutputMode current();                                       // the "outputMode" preference, default paste
} // namespace outputmode

struct OutputResult {
    enum class Kind { pasted, copiedToClipboard, debounced, failed };
    Kind kind = Kind::pasted;
    QString message; // set for failed: "Could not write to clipboard"

    bool operator==(const OutputResult& other) const = default;
};

// Delivers a transcribed text: clipboard, then (in paste mode) the paste keystroke after a
// 50 ms pause. Deliveries closer than 0.5 s are debounced. Main thread only.
class OutputDispatcher final {
public:
    // clipboard and injector must outlive the dispatcher; injector may be null (no keystrokes).
    OutputDispatcher(Clipboard& clipboard, KeystrokeInjector* injector, const Clock& clock = SystemClock::instance());

    OutputResult insertText(const QString& text);

    static constexpr double debounceInterval = 0.5;

    // The pause before the keystroke; tests replace the real sleep to observe it.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    void setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

private:
    bool simulatePaste();

    Clipboard& m_clipboard;
    KeystrokeInjector* m_injector;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastPasteTime; // empty: the distant past
    Sleeper m_sleep;
};

} // namespace dictra
