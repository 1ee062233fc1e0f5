// SPDX-License-Identifier: MIT
// The pill window on the session's X server (Xvfb + openbox): placement and focus behaviour.
#include "core/AppState.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeKeySource.h"
#include "fakes/TestSupport.h"
#include "ui/common/Spring.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Runs a command without blocking the Qt event loop; returns its standard output.
QString run(const QString& program, const QStringList& args, int timeoutMs = 5000)
{
    // The result is empty both when the program cannot be started and when it prints nothing;
    // error output and the exit code are not looked at. If the time runs out, whatever has arrived
    // is returned and the QProcess destructor kills the program.
    QProcess p;
    p.start(program, args);
    // Blocks just for the launch. The wait after it keeps processing events, because the pill
    // window lives in this process and must react while xdotool moves the pointer over it.
    if (!p.waitForStarted(timeoutMs))
        return {};
    (void)QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// xdotool chains the two commands: the window found by getwindowfocus is the one getwindowname
// reads. A failed call gives an empty string, which matches no expected title.
QString focusedWindowName()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
}

// Puts a fresh pill window on the screen for each test and counts its recording requests in
// starts. Members are destroyed in reverse order, so the window goes before hotkeys and state, and
// hotkeys before the key source it was built on.
class PillWindowX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "needs the X11 session of scripts/test-env.sh";
        test::clearPreferences();
        // Emptied before the window is created and placed, so the log lines counted later belong
        // to this setup.
        test::clearDebugLog();
        // The switch is static and outlives the fixture, so TearDown has to turn it back on.
        SpringAnimation::setAnimationsEnabled(false);
        hotkeys = std::make_unique<HotkeyManager>(keys);
        window = std::make_unique<PillWindow>();
        auto* view = new PillView(state, *hotkeys);
        QObject::connect(view, &PillView::startRecordingRequested, [this] { ++starts; });
        window->setHostedView(view);
        window->positionAtBottomCenter();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        SpringAnimation::setAnimationsEnabled(true);
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(2000);
        }
    }

    test::FakeKeySource keys;
    AppStateManager state;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<PillWindow> window;
    QProcess target;
    int starts = 0;
};

TEST_F(PillWindowX11, SitsAtTheBottomCentreOfTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect frame = screen->geometry();
    const QRect avail = screen->availableGeometry();
    const QRect g = window->geometry();
    EXPECT_EQ(g.size(), QSize(400, 50));
    // With the 1280 by 800 screen expected in the log lines below, x is 0 + 640 - 200 = 440.
    EXPECT_EQ(g.x(), frame.x() + frame.width() / 2 - 200);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 on both sides. If
    // nothing reserves space, the window ends at 800 - 15 = 785 and its top is at 735.
    EXPECT_EQ(g.bottom() + 1, avail.bottom() + 1 - 15);

    // Where the X server really has it (the window manager does not move it).
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    ASSERT_TRUE(x.hasMatch() && y.hasMatch()) << info.toStdString();
    EXPECT_EQ(QPoint(x.captured(1).toInt(), y.captured(1).toInt()), g.topLeft());

    const QStringList log = test::debugLogLines();
    // Four lines mean one placement, the one in SetUp. The check is fatal because the indexing
    // below needs all four.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("[PillWindow] All screens: ((0.0, 0.0, 1280.0, 800.0))")));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("[PillWindow] Target screen frame: (0.0, 0.0, 1280.0, 800.0)")));
    EXPECT_TRUE(log[2].contains(QStringLiteral("[PillWindow] Visible frame: (")));
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("[PillWindow] Final position: x=%1, y=%2").arg(g.x()).arg(g.y())));
}

TEST_F(PillWindowX11, ClickingThePillLeavesTheFocusWhereItWas)
{
    const QString title = QStringLiteral("DictraFocusTarget");
    target.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("typing here")});
    ASSERT_TRUE(target.waitForStarted(3000));
    // With --sync xdotool waits for a match, and the time limit in run() bounds that wait; on a
    // timeout id is empty.
    const QString id =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    ASSERT_FALSE(id.isEmpty());
    // The window manager may let a fresh window come up without the focus, or drop an activation
    // request that races its mapping; ask again (and set the input focus directly) until it holds.
    const QString first = id.section(QLatin1Char('\n'), 0, 0);
    bool focused = false;
    for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), first});
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), first});
        focused = QTest::qWaitFor([&] { return focusedWindowName() == title; }, 500);
    }
    ASSERT_TRUE(focused) << "windows named " << title.toStdString() << ": " << id.toStdString() << "; focus on: '"
                         << focusedWindowName().toStdString() << "'";

    // Point at the collapsed bar, let it open, click the capsule.
    const QPoint bar = window->mapToGlobal(window->hostedView()->pillRect().center().toPoint());
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(bar.x()), QString::number(bar.y())});
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->hostedView()->isHovering(); }, 5000));
    // The rectangle is read again because hovering opens the bar, so the earlier point need not be
    // the centre of the capsule.
    const QPoint capsule = window->mapToGlobal(window->hostedView()->pillRect().center().toPoint());
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(capsule.x()),
                                    QString::number(capsule.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return starts > 0; }, 5000));
    EXPECT_EQ(starts, 1);
    // Focus is checked from both sides: the X server still names the other window, and Qt reports
    // no focus window in this process.
    EXPECT_EQ(focusedWindowName(), title);
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(QGuiApplication::focusWindow());
}

} // namespace
} // namespace dictra
