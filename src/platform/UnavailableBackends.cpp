// SPDX-License-Identifier: MIT
#include "platform/UnavailableBackends.h"

#include "platform/PlatformLog.h"

#include <QLoggingCategory>

namespace dictra {

// The unnamed sink is dropped, so it is never called, and isRunning() stays false after this.
bool UnavailableKeyEventSource::start(Sink)
{
    qCWarning(lcPlatform) << "global keys cannot be observed on the" << m_platformName << "platform";
    return false;
}

// Each attempt logs again and returns done(false) without posting anything, in line with
// canPost().
PasteStep UnavailableKeystrokeInjector::beginPaste()
{
    qCWarning(lcPlatform) << "keystrokes cannot be posted on the" << m_platformName << "platform";
    return PasteStep::done(false);
}

} // namespace dictra
