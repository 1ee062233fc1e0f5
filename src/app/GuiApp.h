// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {

// Starts DictraDesk as a tray utility on the desktop session and runs it until it quits.
int runGuiApp(int argc, char** argv);

} // namespace dictra
