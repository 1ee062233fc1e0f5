// SPDX-License-Identifier: MIT
// The real output path in the headless X session: QtClipboard and XTestInjector deliver into a
// text field of another process, and xclip reads the clipboard as any other client would.
#include "DeliverText.h"
#include "X11KeyState.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/FakeClock.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/injection/x11/XTestInjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using Kind = OutputResult::Kind;

const QString kTitle = QStringLiteral("DictraPasteTarget");
const QString kText = QString::fromUtf8("Grüße, 你好 — ✓ a/b \"q\"");

// Runs a helper program without blocking this process's event loop: the clipboard owner (this
// process) must keep answering selection requests while xclip or xdotool wait for it.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "<" + program.toUtf8() + " did not start>";
    (void)QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 10000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return "<" + program.toUtf8() + " timed out>";
    }
    return process.readAllStandardOutput();
}

QString clipboardAsOthersSeeIt()
{
    return QString::fromUtf8(runTool(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}));
}

class OutputX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_target = new QProcess;
        s_target->start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_target"), {kTitle});
        ASSERT_TRUE(s_target->waitForStarted(10000));
        ASSERT_EQ(readReply(), "READY");
        focusTarget();
    }
    static void TearDownTestSuite()
    {
        s_target->closeWriteChannel();
        s_target->waitForFinished(5000);
        delete s_target;
        s_target = nullptr;
    }
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_EQ(command("clear"), "CLEARED");
        focusTarget();
    }

    static void focusTarget()
    {
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), kTitle, QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    }

    static QByteArray readReply()
    {
        QElapsedTimer timer;
        timer.start();
        while (!s_target->canReadLine() && timer.elapsed() < 10000) {
            s_target->waitForReadyRead(10);
            QCoreApplication::processEvents();
        }
        return s_target->readLine().trimmed();
    }

    static QByteArray command(const char* name)
    {
        s_target->write(QByteArray(name) + '\n');
        s_target->waitForBytesWritten(1000);
        return readReply();
    }

    static QString targetText()
    {
        const QByteArray reply = command("text");
        if (!reply.startsWith("TEXT"))
            return QStringLiteral("<no reply: %1>").arg(QString::fromUtf8(reply));
        return QString::fromUtf8(QByteArray::fromBase64(reply.mid(4).trimmed()));
    }

    // The field's text once it is the expected one, or whatever it holds after 5 s.
    static QString targetTextOnceItIs(const QString& expected)
    {
        QString text;
        (void)QTest::qWaitFor([&] { return (text = targetText()) == expected; }, 5000);
        return text;
    }

    static inline QProcess* s_target = nullptr;
    QtClipboard clipboard;
    XTestInjector injector;
};

TEST_F(OutputX11Test, PasteModeTypesIntoTheFocusedApplication)
{
    ASSERT_TRUE(injector.canPost());
    OutputDispatcher dispatcher(clipboard, &injector);
    EXPECT_EQ(test::deliverText(dispatcher, kText).kind, Kind::pasted);
    EXPECT_EQ(targetTextOnceItIs(kText), kText);
    EXPECT_EQ(clipboardAsOthersSeeIt(), kText);
}

TEST_F(OutputX11Test, ClipboardModePostsNoKeystroke)
{
    OutputDispatcher dispatcher(clipboard, &injector);
    dispatcher.setMode(OutputMode::clipboardOnly);
    const QString text = QStringLiteral("only on the clipboard");
    EXPECT_EQ(test::deliverText(dispatcher, text).kind, Kind::copiedToClipboard);
    EXPECT_EQ(clipboardAsOthersSeeIt(), text);
    // A key typed now reaches the field after anything the dispatcher posted: once it is there,
    // it must be all there is.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("x")});
    EXPECT_EQ(targetTextOnceItIs(QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(OutputX11Test, SecondDeliveryWithinTheWindowIsDebounced)
{
    test::FakeClock clock;
    OutputDispatcher dispatcher(clipboard, &injector, clock);
    dispatcher.setMode(OutputMode::clipboardOnly);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("first")).kind, Kind::copiedToClipboard);
    clock.advanceMs(300);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("second")).kind, Kind::debounced);
    EXPECT_EQ(clipboardAsOthersSeeIt(), "first");
}

TEST_F(OutputX11Test, HeldModifierDoesNotChangeTheShortcutAndIsNotLeftDown)
{
    // The user still holds Shift (and AltGr) from the hotkey: the paste must stay Ctrl+V.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift+ISO_Level3_Shift")});
    OutputDispatcher dispatcher(clipboard, &injector);
    // The wait for the held keys runs on timers: the thread goes on meanwhile.
    std::optional<OutputResult> result;
    QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(kText);
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(result->kind, Kind::pasted);
    EXPECT_EQ(targetTextOnceItIs(kText), kText);

    EXPECT_EQ(test::keysDownAmong({QStringLiteral("Shift_L"), QStringLiteral("Control_L"),
                                   QStringLiteral("ISO_Level3_Shift"), QStringLiteral("v")}),
              QStringList());
}

TEST_F(OutputX11Test, PasteFollowsTheKeyboardLayoutInForce)
{
    const int usV = test::ScopedKeyMapping::keycodeOf(QStringLiteral("v"));
    const int usQ = test::ScopedKeyMapping::keycodeOf(QStringLiteral("q"));
    ASSERT_NE(usV, 0);
    ASSERT_NE(usQ, 0);
    struct Case {
        const char* name;
        const char* keyOfV; // what the usual V key gives in the layout
        bool vElsewhere;    // whether V sits on the usual Q key instead
    };
    const Case cases[] = {
        {"V on another key", "q", true},
        {"no V anywhere", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(command("clear"), "CLEARED");
        {
            test::ScopedKeyMapping layout;
            layout.set(usV, QString::fromLatin1(c.keyOfV));
            if (c.vElsewhere)
                layout.set(usQ, QStringLiteral("v"));
            // No wait: the server sends the mapping notice to every client before the keys posted
            // after it, so the target reads the paste with the new layout.
            XTestInjector fresh;
            OutputDispatcher dispatcher(clipboard, &fresh);
            const QString text = QStringLiteral("layout: %1").arg(QString::fromLatin1(c.name));
            EXPECT_EQ(test::deliverText(dispatcher, text).kind, Kind::pasted);
            EXPECT_EQ(targetTextOnceItIs(text), text);
        }
        EXPECT_EQ(test::ScopedKeyMapping::keycodeOf(QStringLiteral("v")), usV);
    }
}

TEST_F(OutputX11Test, APasteCutShortByTheNextGivesItsBorrowedKeyBack)
{
    const int usV = test::ScopedKeyMapping::keycodeOf(QStringLiteral("v"));
    ASSERT_NE(usV, 0);
    test::ScopedKeyMapping layout;
    layout.set(usV, QString()); // no V anywhere: each paste lends V to a spare keycode
    XTestInjector fresh;
    ASSERT_FALSE(fresh.beginPaste().finished) << "the borrowed key is held for a moment";
    EXPECT_NE(test::ScopedKeyMapping::keycodeOf(QStringLiteral("v")), 0);

    PasteStep step = fresh.beginPaste(); // the next paste, before the first took its key back
    while (!step.finished)
        step = fresh.continuePaste();
    EXPECT_TRUE(step.posted);
    EXPECT_EQ(test::ScopedKeyMapping::keycodeOf(QStringLiteral("v")), 0) << "no keycode left lending V";
}

} // namespace
} // namespace dictra
