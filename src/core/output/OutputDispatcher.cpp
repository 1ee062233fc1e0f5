#include "core/output/OutputDispatcher.h"

#include "core/Preferences.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"

#include <cstdlib>
#include <thread>

namespace dictra {

namespace outputmode {

QString rawValue(OutputMode mode)
{
    switch (mode) {
    case OutputMode::paste:
        return QStringLiteral("paste");
    case OutputMode::clipboardOnly:
        return QStringLiteral("clipboard");
    }
    return QStringLiteral("paste");
}

std::optional<OutputMode> fromRawValue(const QString& raw)
{
    for (const OutputMode mode : allCases) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

OutputMode current()
{
    const std::optional<QString> raw = prefs::readText(QString::fromLatin1(prefs::kOutputMode));
    if (!raw)
        return OutputMode::paste;
    return fromRawValue(*raw).value_or(OutputMode::paste);
}

} // namespace outputmode

namespace {

constexpr std::chrono::milliseconds kPauseBeforePaste{50};
constexpr qint64 kDebounceMs = static_cast<qint64>(OutputDispatcher::debounceInterval * 1000);

} // namespace

OutputDispatcher::OutputDispatcher(Clipboard& clipboard, KeystrokeInjector* injector, const Clock& clock)
    : m_clipboard(clipboard), m_injector(injector), m_clock(clock),
      m_sleep([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); })
{}

OutputResult OutputDispatcher::insertText(const QString& text)
{
    const QDateTime now = m_clock.now();
    if (m_lastPasteTime) {
        // A wall clock that was set back by more than the interval must not hold every
        // later delivery back until it has caught up again, so only the distance counts.
        const qint64 elapsedMs = m_lastPasteTime->msecsTo(now);
        if (std::llabs(elapsedMs) < kDebounceMs)
            return {OutputResult::Kind::debounced, {}};
    }
    // From here on the call counts as a delivery for the debounce, whatever its outcome.
    m_lastPasteTime = now;

    if (!m_clipboard.setText(text))
        return {OutputResult::Kind::failed, QStringLiteral("Could not write to clipboard")};

    if (outputmode::current() == OutputMode::clipboardOnly)
        return {OutputResult::Kind::copiedToClipboard, {}};

    // Without anything that can post keystrokes there is nothing to wait for.
    if (m_injector == nullptr || !m_injector->canPost())
        return {OutputResult::Kind::copiedToClipboard, {}};

    // The focused application gets a moment to see the new clipboard owner.
    if (m_sleep)
        m_sleep(kPauseBeforePaste);
    return simulatePaste() ? OutputResult{OutputResult::Kind::pasted, {}}
                           : OutputResult{OutputResult::Kind::copiedToClipboard, {}};
}

bool OutputDispatcher::simulatePaste()
{
    return m_injector != nullptr && m_injector->postPaste();
}

} // namespace dictra
