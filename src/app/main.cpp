#include "CommandLine.h"
#include "GuiApp.h"

int main(int argc, char** argv)
{
    if (const std::optional<int> exitCode = dictra::runCommandLine(argc, argv))
        return *exitCode;
    return dictra::runGuiApp(argc, argv);
}
