#include "CommandLine.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (const std::optional<int> exitCode = dictra::runCommandLine(argc, argv))
        return *exitCode;
    std::fputs(dictra::commandLineHelp().toUtf8().constData(), stdout);
    return 0;
}
