// SPDX-License-Identifier: MIT
#include "CommandLine.h"
#include "GuiApp.h"
#include "core/DebugLog.h"

int main(int argc, char** argv)
{
    // One log: every module's messages go to the debug log, whichever way the program runs.
    dictra::installLogMessageHandler();
    if (const std::optional<int> exitCode = dictra::runCommandLine(argc, argv))
        return *exitCode;
    return dictra::runGuiApp(argc, argv);
}
