// SPDX-License-Identifier: MIT
// Clipboard care on the X session of scripts/test-env.sh: a rich clipboard of another process
// (text, HTML, PNG) is back after a paste, a clipboard another program took in between is left
// alone, and the pasted text carries the hint that keeps it out of clipboard histories.
#include "DeliverText.h"
#include "DesktopTools.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/injection/x11/XTestInjector.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using namespace std::chrono_literals;
using Kind = OutputResult::Kind;

// Pastes with real XTest keystrokes into a separate window while a second process owns a clipboard
// of text, HTML and PNG. SetUp starts and focuses the paste target, then starts the owner and
// records its HTML and PNG as another client reads them; the tests compare later reads with these
// bytes. Each test turns the restore on, lets startDictation finish the snapshot, delivers the
// text and uses the 1500 ms before the restore to look at the clipboard or take it over. Both
// helper processes are ended in TearDown through their closed input.
class ClipboardRestoreX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_TRUE(injector.canPost()) << "needs the X session of scripts/test-env.sh";
        ASSERT_TRUE(clipboard.supportsSnapshots());

        target.start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_target"),
                     {QStringLiteral("DictraRestoreTarget")});
        ASSERT_TRUE(target.waitForStarted(10000));
        ASSERT_TRUE(target.waitForReadyRead(10000));
        ASSERT_EQ(target.readLine().trimmed(), "READY");
        // A keystroke goes to whichever window has the focus, so the target needs it before
        // anything is pasted.
        test::focusWindow(QStringLiteral("DictraRestoreTarget"));

        owner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clipboard_owner"), {});
        ASSERT_TRUE(owner.waitForStarted(10000));
        ASSERT_TRUE(owner.waitForReadyRead(10000));
        ASSERT_EQ(owner.readLine().trimmed(), "READY");
        // Read through the same tool as the later checks, so both sides of a comparison went the
        // same way.
        expectedHtml = test::clipboardAs(QStringLiteral("text/html"));
        expectedPng = test::clipboardAs(QStringLiteral("image/png"));
        // A failed read gives a text such as "<xclip ...>", and two failed reads could compare
        // equal later. These two checks make sure that real content was recorded.
        ASSERT_TRUE(expectedHtml.contains("<b>rich</b>"));
        ASSERT_TRUE(expectedPng.startsWith("\x89PNG"));
    }
    void TearDown() override
    {
        // This also runs after a fatal failure in SetUp, when a process may not have been started;
        // the waits then return at once and kill does nothing.
        for (QProcess* process : {&target, &owner}) {
            process->closeWriteChannel();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    // Recording starts: the snapshot is read while the user speaks.
    void startDictation(OutputDispatcher& dispatcher)
    {
        dispatcher.prepareForDelivery();
        // Waiting here keeps the snapshot's reading time out of these tests, so the delivery finds
        // it complete.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.snapshotSettled(); }, 5000));
    }

    QtClipboard clipboard;
    XTestInjector injector;
    QProcess target;
    QProcess owner;
    QByteArray expectedHtml;
    QByteArray expectedPng;
};

TEST_F(ClipboardRestoreX11Test, RichClipboardIsBackAfterThePaste)
{
    OutputDispatcher dispatcher(clipboard, &injector);
    dispatcher.setRestoreClipboard(true);
    // Long enough for the two xclip reads below to see the dictated text before the earlier
    // clipboard replaces it.
    dispatcher.setRestoreDelay(1500ms);
    startDictation(dispatcher);
    ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("dictated words")).kind, Kind::pasted);

    // While our text is there, clipboard managers are told to skip it.
    EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), "dictated words");
    EXPECT_EQ(test::clipboardAs(QStringLiteral("x-kde-passwordManagerHint")), "secret");

    // The comparisons make sense once the restore is over; before that they would read the
    // dictated text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 5000));
    EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), "rich clipboard text");
    EXPECT_EQ(test::clipboardAs(QStringLiteral("text/html")), expectedHtml);
    EXPECT_EQ(test::clipboardAs(QStringLiteral("image/png")), expectedPng);
    EXPECT_FALSE(test::clipboardAs(QStringLiteral("TARGETS")).contains("x-kde-passwordManagerHint"));

    // Asks the target for the text it received. The answer is one line with five leading
    // characters, which mid(5) drops, and then the text in base64.
    target.write("text\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.canReadLine(); }, 5000));
    // The clipboard holds the earlier text again by now, so this shows that the target had fetched
    // the dictated words before the restore.
    EXPECT_EQ(QByteArray::fromBase64(target.readLine().mid(5).trimmed()), "dictated words");
}

TEST_F(ClipboardRestoreX11Test, ClipboardTakenByAnotherProgramMeanwhileIsLeftAlone)
{
    OutputDispatcher dispatcher(clipboard, &injector);
    dispatcher.setRestoreClipboard(true);
    dispatcher.setRestoreDelay(1500ms);
    startDictation(dispatcher);
    ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("dictated words")).kind, Kind::pasted);

    QProcess xclip;
    // In the foreground because of -quiet, xclip goes on answering for the clipboard until it is
    // killed at the end of the test.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write("copied by someone else");
    xclip.closeWriteChannel();
    // The takeover has to be complete within the 1500 ms, so it is confirmed before the wait for
    // the restore.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::clipboardAs(QStringLiteral("UTF8_STRING")) == "copied by someone else"; }, 5000));

    // Pending also ends when the restore is given up, so the content read next decides which of
    // the two happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 5000));
    EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), "copied by someone else");
    xclip.kill();
    xclip.waitForFinished(3000);
}

} // namespace
} // namespace dictra
