// SPDX-License-Identifier: MIT
// The style of the application that has the focus on X11, read from its WM_CLASS at the key
// press by the real backend, against real windows of other processes in the X session of
// scripts/test-env.sh: a Tk window and a Qt window. The fake chat service sees each one's style.
#include "StyleFlow.h"
#include "fakes/TestSupport.h"
#include "output/DesktopTools.h"
#include "platform/focus/x11/X11FocusSource.h"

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

using cleanup::Style;
using cleanup::styleText;

// A window of another process, ended with the case.
class Window {
public:
    Window(const QString& program, const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~Window()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True once it printed READY.
    bool ready()
    {
        return m_process.waitForStarted(10000) && QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000) &&
               m_process.readLine().trimmed() == "READY";
    }

private:
    QProcess m_process;
};

class CleanupStyleX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_TRUE(source.canTell()) << "needs the X session of scripts/test-env.sh";
        flow.port.settings = {QStringLiteral("DictraTkMail => formal\npaste_target => message"), Style::casual, {}};
    }

    // Focuses the window with this title and waits until the backend names this application.
    bool focusOn(const QString& title, const QString& application)
    {
        test::focusWindow(title);
        return QTest::qWaitFor([&] { return source.focusedApplication().contains(application); }, 10000);
    }

    // One dictation; the system text the service was asked with.
    QString dictateAndReadTheRequest()
    {
        const qsizetype before = flow.server.requests().size();
        flow.settled.clear();
        if (!flow.dictate(QStringLiteral("um please send it today")) || flow.server.requests().size() != before + 1)
            return QStringLiteral("<no request>");
        return test::systemTextOf(flow.server.requests().last());
    }

    X11FocusSource source;
    test::SourceFocus focus{source};
    test::StyleFlow flow{&focus};
};

TEST_F(CleanupStyleX11Test, ATkAndAQtWindowEachGetTheirStyleByWmClass)
{
    const QString wish = QStandardPaths::findExecutable(QStringLiteral("wish"));
    ASSERT_FALSE(wish.isEmpty()) << "wish is missing (scripts/install-deps.sh installs tk)";
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("mail.tcl"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A top-level window of class DictraTkMail (WM_CLASS "mail", "DictraTkMail").
    file.write("wm withdraw .\n"
               "toplevel .mail -class DictraTkMail\n"
               "wm title .mail DictraTkMail\n"
               "entry .mail.field\n"
               "pack .mail.field\n"
               "focus .mail.field\n"
               "update\n"
               "puts READY\n"
               "flush stdout\n");
    file.close();
    Window tk(wish, {script});
    ASSERT_TRUE(tk.ready());
    Window qt(QStringLiteral(DICTRA_PASTE_TARGET), {QStringLiteral("DictraQtChat")});
    ASSERT_TRUE(qt.ready());

    ASSERT_TRUE(focusOn(QStringLiteral("DictraTkMail"), QStringLiteral("DictraTkMail")));
    QString system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::formal))) << system.toStdString();
    EXPECT_EQ(flow.history.entries.last().second, QStringLiteral("formal"));

    ASSERT_TRUE(focusOn(QStringLiteral("DictraQtChat"), QStringLiteral("paste_target")));
    system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::message))) << system.toStdString();
    EXPECT_EQ(flow.history.entries.last().second, QStringLiteral("message"));
}

TEST_F(CleanupStyleX11Test, AWindowTheTableDoesNotNameGetsTheDefaultStyle)
{
    Window qt(QStringLiteral(DICTRA_PASTE_TARGET), {QStringLiteral("DictraQtOther")});
    ASSERT_TRUE(qt.ready());
    ASSERT_TRUE(focusOn(QStringLiteral("DictraQtOther"), QStringLiteral("paste_target")));
    flow.port.settings.appStyles = QStringLiteral("DictraTkMail => formal");
    const QString system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::casual))) << system.toStdString();
    EXPECT_FALSE(system.contains(styleText(Style::message)));
}

} // namespace
} // namespace dictra
