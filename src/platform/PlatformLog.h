// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// "dictra.platform": which desktop backends were chosen, and the ones a platform lacks.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
