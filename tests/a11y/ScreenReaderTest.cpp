// SPDX-License-Identifier: MIT
// The accessible tree of every DictraDesk window as a screen reader sees it over AT-SPI: a
// helper process shows the windows (so that the blocking libatspi calls of this process never
// wait on the event loop that has to answer them), this test walks them and acts on them.
#include "AtspiTree.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace dictra::test {
namespace {

constexpr int kWindows = 5; // pill, popover, dashboard, settings window, API-key window
constexpr int kTimeoutMs = 15000;

QString clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs inside scripts/test-env.sh";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        m_host.setProcessEnvironment(env);
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(DICTRA_A11Y_HOST), {});
        ASSERT_TRUE(m_host.waitForStarted(5000)) << "the window host did not start";
        const QDeadlineTimer deadline(kTimeoutMs);
        while (!m_host.canReadLine() && !deadline.hasExpired() && m_host.state() == QProcess::Running)
            m_host.waitForReadyRead(100);
        ASSERT_EQ(m_host.readLine().trimmed(), QByteArray("ready")) << "the window host did not show its windows";
        m_app = m_tree.findApplication(m_host.processId(), kWindows, kTimeoutMs);
        ASSERT_TRUE(m_app) << "the window host never appeared on the accessibility bus with its " << kWindows
                           << " windows";
    }

    void TearDown() override
    {
        m_app.reset();
        m_host.kill();
        m_host.waitForFinished(5000);
    }

    std::vector<AtspiRef> windows() const { return AtspiTree::children(m_app.get()); }

    // The first element of window whose role and name are these (name: a part of it).
    std::optional<AtspiNode> find(AtspiAccessible* window, const QString& role, const QString& name) const
    {
        for (AtspiNode& node : AtspiTree::walk(window)) {
            if (node.role == role && node.name.contains(name))
                return std::move(node);
        }
        return std::nullopt;
    }

    AtspiRef dashboard() const
    {
        for (AtspiRef& window : windows()) {
            if (find(window.get(), QStringLiteral("page tab"), QStringLiteral("History")))
                return std::move(window);
        }
        return nullptr;
    }

    // Every element a user can reach or act on, without a name or with a role that says nothing.
    // A scroll bar is told by its role and value; the items of a combo box's popup list by their
    // texts (the list itself and the combo's text field count). An element that could not be asked
    // about (or whose children could not be listed) is a fault too: what a screen reader cannot
    // read is not there for its user.
    static QStringList unnamedControls(AtspiAccessible* window)
    {
        QStringList faults;
        for (const AtspiNode& node : AtspiTree::walk(window)) {
            if (!node.failure.isEmpty()) {
                faults << node.path + QStringLiteral(": ") + node.failure;
                continue;
            }
            const QString ancestors = node.path.left(node.path.lastIndexOf(QStringLiteral(" > ")));
            const QString grandparents = ancestors.left(ancestors.lastIndexOf(QStringLiteral(" > ")));
            if (grandparents.contains(QStringLiteral(" > combo box ")))
                continue;
            const bool reachable = node.focusable || !node.actions.isEmpty();
            const bool unnamed = node.name.trimmed().isEmpty() && node.role != QStringLiteral("scroll bar");
            if (reachable && (unnamed || isGenericRole(node.role)))
                faults << node.path;
        }
        return faults;
    }

    QProcess m_host;
    AtspiTree m_tree;
    AtspiRef m_app;
};

TEST_F(ScreenReaderTest, EveryControlOfEveryWindowHasANameAndARole)
{
    const std::vector<AtspiRef> all = windows();
    ASSERT_GE(int(all.size()), kWindows);
    for (const AtspiRef& window : all) {
        const AtspiNode top = AtspiTree::describe(window.get(), {});
        EXPECT_FALSE(top.name.isEmpty()) << "a window without a title: " << top.path.toStdString();
        const QStringList faults = unnamedControls(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.size() << " controls without a name or role:\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Each tab of the dashboard, opened the way a screen-reader user would.
    const AtspiRef board = dashboard();
    ASSERT_TRUE(board) << "no window offers the dashboard's History tab";
    for (const QString& tab : {QStringLiteral("History"), QStringLiteral("Settings"), QStringLiteral("Home")}) {
        const auto item = find(board.get(), QStringLiteral("page tab"), tab);
        ASSERT_TRUE(item) << tab.toStdString();
        ASSERT_TRUE(AtspiTree::doAction(item->object.get(), QStringLiteral("Press"))) << tab.toStdString();
        const QStringList faults = unnamedControls(board.get());
        EXPECT_TRUE(faults.isEmpty()) << tab.toStdString() << " tab: " << faults.size()
                                      << " controls without a name or role:\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// What each window offers a screen-reader user, by role and name: an empty tree, a subtree that
// could not be listed or a control that lost its name fails. The windows are told apart by their
// content, not their order on the bus.
TEST_F(ScreenReaderTest, EachWindowOffersItsControlsByRoleAndName)
{
    using Item = std::pair<QString, QString>;
    const auto item = [](const char* role, const char* name) {
        return Item(QLatin1String(role), QString::fromUtf8(name));
    };
    struct Window {
        const char* what;
        std::vector<Item> items;
    };
    const std::vector<Window> expected = {
        {"pill",
         {item("filler", "Recording"), item("label", "Recording..."), item("push button", "Stop"),
          item("push button", "Cancel")}},
        {"popover",
         {item("label", "Recent:"), item("push button", "Settings"), item("push button", "Start Recording"),
          item("push button", "Copy"), item("push button", "Open Dashboard"), item("push button", "Quit")}},
        {"dashboard",
         {item("page tab", "Home"), item("page tab", "History"), item("page tab", "Settings"),
          item("push button", "View All"), item("push button", "Record"), item("list", "History"),
          item("password text", "OpenAI API Key"), item("radio button", "Control + Space"),
          item("radio button", "Auto-paste"), item("radio button", "Copy to clipboard only"),
          item("combo box", "System default"), item("check box", "Restore my clipboard after pasting"),
          item("push button", "Save Settings")}},
        {"settings window",
         {item("filler", "Dictra Settings"), item("push button", "Close"), item("password text", "OpenAI API Key"),
          item("radio button", "Control + Space"), item("spin button", "Maximum length"),
          item("check box", "Restore my clipboard after pasting"), item("push button", "Reset to Defaults"),
          item("push button", "Save")}},
        {"API-key window",
         {item("filler", "Add API Key"), item("push button", "How to get an API key"),
          item("password text", "Your API Key"), item("push button", "Show or hide the key"),
          item("push button", "Save API Key")}},
    };

    // Each window's elements, as (role, name), and what could not be read.
    std::vector<std::vector<Item>> trees;
    for (const AtspiRef& window : windows()) {
        std::vector<Item> tree;
        for (const AtspiNode& node : AtspiTree::walk(window.get())) {
            EXPECT_TRUE(node.failure.isEmpty()) << node.path.toStdString() << ": " << node.failure.toStdString();
            tree.emplace_back(node.role, node.name);
        }
        trees.push_back(std::move(tree));
    }
    ASSERT_EQ(int(trees.size()), kWindows);

    std::vector<bool> taken(trees.size(), false);
    for (const Window& window : expected) {
        // The window that misses the fewest of the items is this one; it must miss none.
        std::optional<size_t> best;
        QStringList bestMissing;
        for (size_t i = 0; i < trees.size(); ++i) {
            if (taken[i])
                continue;
            QStringList missing;
            for (const Item& wanted : window.items) {
                if (std::find(trees[i].begin(), trees[i].end(), wanted) == trees[i].end())
                    missing << wanted.first + QStringLiteral(" \"") + wanted.second + QLatin1Char('"');
            }
            if (!best || missing.size() < bestMissing.size()) {
                best = i;
                bestMissing = missing;
            }
        }
        ASSERT_TRUE(best) << window.what;
        taken[*best] = true;
        EXPECT_TRUE(bestMissing.isEmpty()) << "the " << window.what << " lacks:\n"
                                           << bestMissing.join(QLatin1Char('\n')).toStdString();
    }
}

// Each combo box of the settings, its popup opened: the list (and an editable combo's text
// field) is announced with the combo box's name, not as a bare "list". (Over AT-SPI a combo box
// itself is announced by its current value and its label.)
TEST_F(ScreenReaderTest, ComboBoxPopupsAndFieldsCarryTheComboName)
{
    const AtspiRef board = dashboard();
    ASSERT_TRUE(board);
    const auto tab = find(board.get(), QStringLiteral("page tab"), QStringLiteral("Settings"));
    ASSERT_TRUE(tab && AtspiTree::doAction(tab->object.get(), QStringLiteral("Press")));

    QStringList named; // the names of the opened lists
    QStringList fields;
    for (const AtspiRef& window : windows()) {
        for (const AtspiNode& combo : AtspiTree::walk(window.get())) {
            if (combo.role != QStringLiteral("combo box") || !combo.showing)
                continue;
            const std::string where = combo.path.toStdString();
            ASSERT_TRUE(AtspiTree::doAction(combo.object.get(), QStringLiteral("Press"))) << where;
            std::optional<AtspiNode> list;
            const QDeadlineTimer opened(kTimeoutMs);
            while (!list && !opened.hasExpired()) {
                for (const AtspiRef& part : AtspiTree::children(combo.object.get())) {
                    AtspiNode node = AtspiTree::describe(part.get(), combo.path);
                    if (node.role == QStringLiteral("list") && node.showing)
                        list = std::move(node);
                }
                if (!list)
                    QThread::msleep(20);
            }
            ASSERT_TRUE(list) << "the popup list did not open: " << where;
            EXPECT_FALSE(list->name.trimmed().isEmpty()) << list->path.toStdString();
            named << list->name;
            for (const AtspiRef& part : AtspiTree::children(combo.object.get())) {
                const AtspiNode node = AtspiTree::describe(part.get(), combo.path);
                if (node.role == QStringLiteral("list"))
                    continue;
                EXPECT_EQ(node.name.toStdString(), list->name.toStdString()) << node.path.toStdString();
                fields << node.name;
            }
            // Pressed again, the popup closes.
            ASSERT_TRUE(AtspiTree::doAction(combo.object.get(), QStringLiteral("Press"))) << where;
        }
    }
    for (const QString& name : {QStringLiteral("Microphone"), QStringLiteral("Recording mode"),
                                QStringLiteral("Language"), QStringLiteral("Model"), QStringLiteral("Paste with")})
        EXPECT_TRUE(named.contains(name))
            << "no popup list named " << name.toStdString() << " among " << named.join(u',').toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("Model"))) << "the model's editable text is not named";
}

TEST_F(ScreenReaderTest, HistoryRowsCopyAndDeleteThroughTheirActions)
{
    const AtspiRef board = dashboard();
    ASSERT_TRUE(board);
    const auto tab = find(board.get(), QStringLiteral("page tab"), QStringLiteral("History"));
    ASSERT_TRUE(tab && AtspiTree::doAction(tab->object.get(), QStringLiteral("Press")));

    const QString text = QStringLiteral("Ship it.");
    auto row = find(board.get(), QStringLiteral("list item"), text);
    ASSERT_TRUE(row) << "the history list shows no row for the entry";
    EXPECT_TRUE(row->actions.contains(QStringLiteral("copy"))) << row->actions.join(u',').toStdString();
    EXPECT_TRUE(row->actions.contains(QStringLiteral("delete"))) << row->actions.join(u',').toStdString();

    ASSERT_TRUE(AtspiTree::doAction(row->object.get(), QStringLiteral("copy")));
    const QDeadlineTimer copied(kTimeoutMs);
    while (clipboardText() != text && !copied.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(clipboardText(), text);

    ASSERT_TRUE(AtspiTree::doAction(row->object.get(), QStringLiteral("delete")));
    const QDeadlineTimer deleted(kTimeoutMs);
    while (find(board.get(), QStringLiteral("list item"), text) && !deleted.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(find(board.get(), QStringLiteral("list item"), text)) << "the deleted entry is still listed";
    EXPECT_TRUE(find(board.get(), QStringLiteral("list item"), QStringLiteral("invoice"))) << "another entry went too";
}

} // namespace
} // namespace dictra::test
