// SPDX-License-Identifier: MIT
// The paste chord per application against real applications in the X session of
// scripts/test-env.sh: a shell prompt in a VTE terminal (xfce4-terminal, Ctrl+Shift+V), a GTK
// field (zenity) and a Qt field (Ctrl+V), and an application the user gave a chord of its own.
#include "DeliverText.h"
#include "DesktopTools.h"
#include "core/output/OutputDispatcher.h"
#include "core/output/PasteChords.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/injection/x11/XTestInjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using Kind = OutputResult::Kind;

// A program of the desktop under test, ended when the case ends.
class Application {
public:
    Application(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(10000);
    }
    ~Application()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool started() const { return m_started; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    bool m_started = false;
};

class PasteTargetsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_TRUE(injector.canPost()) << "needs the X session of scripts/test-env.sh";
    }

    // Waits until the focused application is the one named (its WM_CLASS), as the dispatcher sees it.
    bool focusIsOn(const QString& application)
    {
        return QTest::qWaitFor([&] { return injector.focusedApplication().contains(application, Qt::CaseInsensitive); },
                               10000);
    }

    QtClipboard clipboard;
    XTestInjector injector;
};

TEST_F(PasteTargetsX11Test, ShellPromptInAVteTerminalGetsTheTextWithoutEscapes)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xfce4-terminal"));
    ASSERT_FALSE(program.isEmpty()) << "xfce4-terminal is missing (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("line"));
    // A readline prompt, as an interactive shell shows it: bracketed paste is on, so a pasted end
    // marker would end the paste early and run what follows. An empty line (Return came before the
    // terminal had fetched the clipboard) gives the prompt again.
    const QString script = QStringLiteral("while :; do read -e -r -p 'dictra$ ' line; [ -n \"$line\" ] && break; done; "
                                          "printf '%s' \"$line\" > '%1.part' && mv '%1.part' '%1'")
                               .arg(out);
    Application terminal(program, {QStringLiteral("--disable-server"), QStringLiteral("--title=DictraTerminal"),
                                   QStringLiteral("-x"), QStringLiteral("bash"), QStringLiteral("--norc"),
                                   QStringLiteral("-c"), script});
    ASSERT_TRUE(terminal.started());
    test::focusWindow(QStringLiteral("DictraTerminal"));
    ASSERT_TRUE(focusIsOn(QStringLiteral("xfce4-terminal")));

    OutputDispatcher dispatcher(clipboard, &injector);
    const QString hostile = QStringLiteral("echo dictated \x1b[201~; touch pwned\x1b[200~");
    ASSERT_EQ(test::deliverText(dispatcher, hostile).kind, Kind::pasted);
    EXPECT_EQ(injector.pasteChord(), PasteChord::ctrlShiftV);
    // Return until the prompt takes a line: the terminal fetches the clipboard in its own time.
    QElapsedTimer deadline;
    deadline.start();
    bool accepted = false;
    while (!accepted && deadline.elapsed() < 15000) {
        test::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        accepted = QTest::qWaitFor([&] { return QFile::exists(out); }, 500);
    }
    ASSERT_TRUE(accepted) << "the prompt never got the line";
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("echo dictated [201~; touch pwned[200~"));
}

TEST_F(PasteTargetsX11Test, GtkFieldGetsTheTextWithCtrlV)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("zenity"));
    ASSERT_FALSE(program.isEmpty()) << "zenity is missing";
    Application zenity(program, {QStringLiteral("--entry"), QStringLiteral("--title=DictraGtkField")});
    ASSERT_TRUE(zenity.started());
    test::focusWindow(QStringLiteral("DictraGtkField"));
    ASSERT_TRUE(focusIsOn(QStringLiteral("zenity")));

    OutputDispatcher dispatcher(clipboard, &injector);
    const QString text = QString::fromUtf8("Grüße aus GTK");
    ASSERT_EQ(test::deliverText(dispatcher, text).kind, Kind::pasted);
    EXPECT_EQ(injector.pasteChord(), PasteChord::ctrlV);
    test::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(zenity.process().waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(zenity.process().readAllStandardOutput()).trimmed(), text);
}

class QtFieldTest : public PasteTargetsX11Test {
protected:
    void SetUp() override
    {
        PasteTargetsX11Test::SetUp();
        target.emplace(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_target"),
                       QStringList{QStringLiteral("DictraQtField")});
        ASSERT_TRUE(target->started());
        ASSERT_TRUE(target->process().waitForReadyRead(10000));
        ASSERT_EQ(target->process().readLine().trimmed(), "READY");
        test::focusWindow(QStringLiteral("DictraQtField"));
        ASSERT_TRUE(focusIsOn(QStringLiteral("paste_target")));
    }

    QString fieldTextOnceItIs(const QString& expected)
    {
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                // The event loop keeps running while the field answers: this process owns the
                // clipboard the field is reading.
                target->process().write("text\n");
                if (!QTest::qWaitFor([&] { return target->process().canReadLine(); }, 2000))
                    return false;
                text = QString::fromUtf8(QByteArray::fromBase64(target->process().readLine().mid(5).trimmed()));
                return text == expected;
            },
            5000);
        return text;
    }

    std::optional<Application> target;
};

TEST_F(QtFieldTest, GetsTheTextWithCtrlV)
{
    OutputDispatcher dispatcher(clipboard, &injector);
    ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("into Qt")).kind, Kind::pasted);
    EXPECT_EQ(injector.pasteChord(), PasteChord::ctrlV);
    EXPECT_EQ(fieldTextOnceItIs(QStringLiteral("into Qt")), QStringLiteral("into Qt"));
}

TEST_F(QtFieldTest, AnApplicationTheUserAddedGetsItsChosenChord)
{
    PasteChordSettings chords;
    ASSERT_TRUE(chords.setChord(QStringLiteral("paste_target"), PasteChord::shiftInsert));
    OutputDispatcher dispatcher(clipboard, &injector);
    dispatcher.setPasteChords(chords);
    ASSERT_EQ(test::deliverText(dispatcher, QStringLiteral("with Shift+Insert")).kind, Kind::pasted);
    EXPECT_EQ(injector.pasteChord(), PasteChord::shiftInsert);
    EXPECT_EQ(fieldTextOnceItIs(QStringLiteral("with Shift+Insert")), QStringLiteral("with Shift+Insert"));
}

} // namespace
} // namespace dictra
