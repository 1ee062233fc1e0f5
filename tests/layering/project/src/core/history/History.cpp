// SPDX-License-Identifier: MIT
#include "core/settings/Settings.h"
