// SPDX-License-Identifier: MIT
// main() for tests that need a QApplication (widgets, clipboard, screens).
#include "core/DebugLog.h"
#include "fakes/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    dictra::test::requireIsolatedEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
