// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// "dictra.secrets.keychain": the Secret Service store behind the API key.
Q_DECLARE_LOGGING_CATEGORY(lcSecrets)
