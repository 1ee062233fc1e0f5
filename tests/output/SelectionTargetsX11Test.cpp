// SPDX-License-Identifier: MIT
// Reading the selection of real applications in the X session of scripts/test-env.sh: a GTK
// field (zenity) copies its selected text at Ctrl+C, and a VTE terminal (xfce4-terminal) gets
// Ctrl+Shift+C, which never interrupts the program running in it as Ctrl+C would; the
// clipboard's earlier content (another process's) is back afterwards either way.
#include "DesktopTools.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/injection/x11/XTestInjector.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

struct Read {
    bool arrived = false;
    QString text;
    bool found = false;
};

class SelectionTargetsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_TRUE(injector.canPost()) << "needs the X session of scripts/test-env.sh";
        // The user's clipboard, owned by another process.
        owner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clipboard_owner"), {});
        ASSERT_TRUE(owner.waitForStarted(10000));
        ASSERT_TRUE(owner.waitForReadyRead(10000));
        ASSERT_EQ(owner.readLine().trimmed(), "READY");
    }
    void TearDown() override
    {
        owner.closeWriteChannel();
        owner.waitForFinished(5000);
        for (QProcess* app : {&application}) {
            if (app->state() != QProcess::NotRunning) {
                app->terminate();
                if (!app->waitForFinished(3000))
                    app->kill();
                app->waitForFinished(3000);
            }
        }
    }

    bool focusIsOn(const QString& name)
    {
        return QTest::qWaitFor([&] { return injector.focusedApplication().contains(name, Qt::CaseInsensitive); },
                               10000);
    }

    Read read()
    {
        Read result;
        const auto connection =
            QObject::connect(&dispatcher, &OutputDispatcher::selectionRead, [&](const QString& text, bool found) {
                result = {true, text, found};
            });
        dispatcher.readSelection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.arrived; }, 8000));
        QObject::disconnect(connection);
        return result;
    }

    // The owner's rich clipboard came back: its text and its image, as another client reads them.
    static bool clipboardIsTheOwners()
    {
        return QTest::qWaitFor(
            [] {
                return test::clipboardAs(QStringLiteral("UTF8_STRING")) == "rich clipboard text" &&
                       test::clipboardAs(QStringLiteral("image/png")).startsWith("\x89PNG");
            },
            5000);
    }

    QtClipboard clipboard;
    XTestInjector injector;
    OutputDispatcher dispatcher{clipboard, &injector};
    QProcess owner;
    QProcess application;
};

TEST_F(SelectionTargetsX11Test, AGtkFieldCopiesItsSelectionAtCtrlC)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("zenity"));
    ASSERT_FALSE(program.isEmpty()) << "zenity is missing";
    // A GTK entry selects its whole text when it takes the focus.
    application.start(program, {QStringLiteral("--entry"), QStringLiteral("--title=DictraGtkSelection"),
                                QString::fromUtf8("--entry-text=Grüße, selected in GTK")});
    ASSERT_TRUE(application.waitForStarted(10000));
    test::focusWindow(QStringLiteral("DictraGtkSelection"));
    ASSERT_TRUE(focusIsOn(QStringLiteral("zenity")));
    const Read result = read();
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.text, QString::fromUtf8("Grüße, selected in GTK"));
    EXPECT_EQ(injector.pasteChord(), PasteChord::ctrlC);
    EXPECT_TRUE(clipboardIsTheOwners());
}

TEST_F(SelectionTargetsX11Test, ATerminalGetsCtrlShiftCAndItsProgramRunsOn)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xfce4-terminal"));
    ASSERT_FALSE(program.isEmpty()) << "xfce4-terminal is missing (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const QString interrupted = dir.filePath(QStringLiteral("interrupted"));
    const QString out = dir.filePath(QStringLiteral("line"));
    // A program waiting for a line; Ctrl+C would interrupt it (and its trap would say so).
    const QString script = QStringLiteral("trap 'touch \"%1\"' INT; printf 'dictra$ '; read -r line; "
                                          "printf '%s' \"$line\" > '%2.part' && mv '%2.part' '%2'")
                               .arg(interrupted, out);
    application.start(program, {QStringLiteral("--disable-server"), QStringLiteral("--title=DictraSelectionTerminal"),
                                QStringLiteral("-x"), QStringLiteral("bash"), QStringLiteral("--norc"),
                                QStringLiteral("-c"), script});
    ASSERT_TRUE(application.waitForStarted(10000));
    test::focusWindow(QStringLiteral("DictraSelectionTerminal"));
    ASSERT_TRUE(focusIsOn(QStringLiteral("xfce4-terminal")));
    QTest::qWait(300); // the shell's prompt is up

    const Read result = read();
    EXPECT_EQ(injector.pasteChord(), PasteChord::ctrlShiftC);
    EXPECT_FALSE(result.found) << "nothing is selected in the terminal: " << result.text.toStdString();
    EXPECT_TRUE(clipboardIsTheOwners());
    // The program still waits for its line.
    test::runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("still here")});
    test::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000)) << "the program did not get its line";
    EXPECT_FALSE(QFile::exists(interrupted)) << "the copy keystroke interrupted the terminal's program";
    QFile line(out);
    ASSERT_TRUE(line.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(line.readAll()), QStringLiteral("still here"));
}

} // namespace
} // namespace dictra
