// SPDX-License-Identifier: MIT
// The style of the application that has the focus on a wlroots compositor: the real backend reads
// the activated toplevel's app_id through wlr-foreign-toplevel-management from headless sway
// (scripts/test-env-wayland.sh), with windows of other processes running natively on Wayland.
// The fake chat service sees each one's style.
#include "StyleFlow.h"
#include "fakes/TestSupport.h"
#include "platform/focus/wlroots/ForeignToplevelFocus.h"
#include "platform/wayland/WaylandConnection.h"
#include "wayland/WaylandTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using cleanup::Style;
using cleanup::styleText;

// The app_id sway gives the focused window, as its own tree tells.
QString focusedAppIdIn(const QJsonObject& node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("app_id")).toString();
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QString appId = focusedAppIdIn(child.toObject());
            if (!appId.isEmpty())
                return appId;
        }
    }
    return {};
}

QString swayFocusedAppId()
{
    const QByteArray tree =
        test::runTool(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    return focusedAppIdIn(QJsonDocument::fromJson(tree).object());
}

class CleanupStyleWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        ASSERT_TRUE(connection.isValid()) << "no compositor at WAYLAND_DISPLAY";
        ASSERT_TRUE(source.canTell()) << "sway offers no zwlr_foreign_toplevel_manager_v1";
    }

    // Focuses the window and waits until the backend names the app_id sway reports for it.
    QString focusOn(test::TargetWindow& window)
    {
        if (!window.focus())
            return QStringLiteral("<not focused>");
        const QString appId = swayFocusedAppId();
        if (appId.isEmpty())
            return QStringLiteral("<no app_id>");
        return test::waitUntil([&] { return source.focusedApplication() == QStringList{appId}; })
                   ? appId
                   : QStringLiteral("<backend says %1>").arg(source.focusedApplication().join(QLatin1Char(',')));
    }

    QString dictateAndReadTheRequest()
    {
        const qsizetype before = flow.server.requests().size();
        flow.settled.clear();
        if (!flow.dictate(QStringLiteral("um see you at eight")) || flow.server.requests().size() != before + 1)
            return QStringLiteral("<no request>");
        return test::systemTextOf(flow.server.requests().last());
    }

    wayland::WaylandConnection connection;
    ForeignToplevelFocus source{connection};
    test::SourceFocus focus{source};
    test::StyleFlow flow{&focus};
};

TEST_F(CleanupStyleWaylandTest, TheActivatedWindowsAppIdChoosesTheStyle)
{
    test::TargetWindow chat(QStringLiteral("paste_target"), QStringLiteral("DictraWaylandChat"));
    ASSERT_TRUE(chat.start());
    test::TargetWindow other(QStringLiteral("wayland_key_echo"), QStringLiteral("DictraWaylandOther"));
    ASSERT_TRUE(other.start());

    const QString chatId = focusOn(chat);
    ASSERT_EQ(chatId, QStringLiteral("paste_target"));
    flow.port.settings = {chatId + QStringLiteral(" => message"), Style::formal, {}};
    QString system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::message))) << system.toStdString();
    EXPECT_EQ(flow.history.entries.last().second, QStringLiteral("message"));

    // Another application, not in the table: the default style.
    const QString otherId = focusOn(other);
    ASSERT_FALSE(otherId.startsWith(QLatin1Char('<'))) << otherId.toStdString();
    ASSERT_NE(otherId, chatId);
    system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::formal))) << system.toStdString();
    EXPECT_FALSE(system.contains(styleText(Style::message)));

    // Back to the first: the backend follows every activation.
    ASSERT_EQ(focusOn(chat), chatId);
    system = dictateAndReadTheRequest();
    EXPECT_TRUE(system.contains(styleText(Style::message))) << system.toStdString();
}

TEST_F(CleanupStyleWaylandTest, AClosedWindowIsForgotten)
{
    {
        test::TargetWindow gone(QStringLiteral("paste_target"), QStringLiteral("DictraWaylandGone"));
        ASSERT_TRUE(gone.start());
        ASSERT_EQ(focusOn(gone), QStringLiteral("paste_target"));
    }
    // With no window left the compositor reports none active: nothing is named, so the default.
    EXPECT_TRUE(test::waitUntil([&] { return !source.focusedApplication().contains(QStringLiteral("paste_target")); }));
}

} // namespace
} // namespace dictra
