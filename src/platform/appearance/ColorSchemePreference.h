// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {

// What the desktop asks of applications' colours.
enum class ColorSchemePreference {
    none,  // no preference, or nobody to ask: the toolkit's palette decides
    dark,  // dark windows
    light, // light windows
};

} // namespace dictra
