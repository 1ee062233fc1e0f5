// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra::portal {

// Keeps the restore token a portal gave, so that its dialog does not come back at each start.
// Main thread.
class RestoreTokenStore {
public:
    virtual ~RestoreTokenStore() = default;
    virtual QString restoreToken() const = 0; // empty when there is none
    virtual void setRestoreToken(const QString& token) = 0;
};

} // namespace dictra::portal
