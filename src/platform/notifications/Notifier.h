// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// Desktop notifications: a short message the user sees even while DictraDesk has no window open.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows the message; never blocks. Where the desktop has no notification service the
    // message goes to the log only.
    virtual void notify(const QString& summary, const QString& body) = 0;
};

} // namespace dictra
