// SPDX-License-Identifier: MIT
#include "platform/UnavailableBackends.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUnavailable, "dictra.platform")

namespace dictra {

bool UnavailableKeyEventSource::start(Sink)
{
    qCWarning(lcUnavailable) << "global keys cannot be observed on the" << m_platformName << "platform";
    return false;
}

PasteStep UnavailableKeystrokeInjector::beginPaste()
{
    qCWarning(lcUnavailable) << "keystrokes cannot be posted on the" << m_platformName << "platform";
    return PasteStep::done(false);
}

} // namespace dictra
