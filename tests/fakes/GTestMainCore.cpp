// SPDX-License-Identifier: MIT
// main() for tests that need a QCoreApplication (event loop, timers, network).
#include "core/DebugLog.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    dictra::test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
