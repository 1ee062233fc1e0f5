// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"
#include "platform/keyevents/KeyEventSource.h"

#include <QString>

namespace dictra {

// Stand in where the desktop offers no way to observe global keys or post keystrokes (the
// offscreen platform; Wayland until it has its own backend). They say so honestly: the hotkey
// monitor then fails to start with its usual log lines, and the output stays on the clipboard.
class UnavailableKeyEventSource final : public KeyEventSource {
public:
    explicit UnavailableKeyEventSource(QString platformName) : m_platformName(std::move(platformName)) {}

    bool canObserve() const override { return false; }
    bool start(Sink sink) override;
    void stop() override {}
    bool isRunning() const override { return false; }

private:
    QString m_platformName;
};

class UnavailableKeystrokeInjector final : public KeystrokeInjector {
public:
    explicit UnavailableKeystrokeInjector(QString platformName) : m_platformName(std::move(platformName)) {}

    bool canPost() const override { return false; }
    PasteStep beginPaste() override;

private:
    QString m_platformName;
};

} // namespace dictra
