// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// The project's pages and the service's key format, as the settings give them; the views that
// show them are handed one.
struct ProjectLinks {
    QString authorPage;
    QString apiKeysPage;
    QString apiKeyPrefix; // what every key of the service begins with
};

} // namespace dictra
