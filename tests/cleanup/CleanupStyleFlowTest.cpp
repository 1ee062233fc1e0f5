// SPDX-License-Identifier: MIT
// The style of a dictation comes from the application that had the focus at the key press:
// the chat service is asked in that style, verbatim asks nothing, an application the table does
// not name gets the default style, and the history keeps the style used.
#include "StyleFlow.h"
#include "fakes/TestSupport.h"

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

class CleanupStyleFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        flow.port.settings = {QStringLiteral("thunderbird => formal\nslack => message\nxterm => verbatim\n"
                                             "notes => own"),
                              Style::casual, QStringLiteral("Write numbers as digits.")};
    }

    test::FixedFocus focus;
    test::StyleFlow flow{&focus};
};

TEST_F(CleanupStyleFlowTest, TheServiceIsAskedInTheStyleOfTheFocusedApplication)
{
    struct Case {
        QStringList application;
        Style style;
        const char* stored;
    };
    const Case cases[] = {
        {{QStringLiteral("Mail"), QStringLiteral("thunderbird")}, Style::formal, "formal"},
        {{QStringLiteral("Slack")}, Style::message, "message"},
        // Not in the table: the default style.
        {{QStringLiteral("gimp"), QStringLiteral("Gimp")}, Style::casual, "casual"},
        // The desktop does not say (GNOME on Wayland): the default style too.
        {{}, Style::casual, "casual"},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        focus.names = c.application;
        flow.settled.clear();
        ASSERT_TRUE(flow.dictate(QStringLiteral("um hello there")));
        ASSERT_EQ(flow.server.requests().size(), ++sent);
        const QString system = test::systemTextOf(flow.server.requests().last());
        EXPECT_TRUE(system.contains(styleText(c.style))) << system.toStdString();
        for (const Style other : {Style::formal, Style::message, Style::casual}) {
            if (other != c.style) {
                EXPECT_FALSE(system.contains(styleText(other)));
            }
        }
        EXPECT_EQ(flow.output.texts.last(), QStringLiteral("Tidied."));
        EXPECT_EQ(flow.history.entries.last(), qMakePair(QStringLiteral("Tidied."), QString::fromLatin1(c.stored)));
    }
}

TEST_F(CleanupStyleFlowTest, VerbatimSendsNoChatRequest)
{
    focus.names = {QStringLiteral("xterm"), QStringLiteral("XTerm")};
    ASSERT_TRUE(flow.dictate(QStringLiteral("git commit dash m fix")));
    EXPECT_TRUE(flow.server.requests().isEmpty());
    EXPECT_EQ(flow.server.connectionCount(), 0) << "not even a connection opened at the press";
    EXPECT_EQ(flow.output.texts, QStringList{QStringLiteral("git commit dash m fix")});
    ASSERT_EQ(flow.history.entries.size(), 1);
    EXPECT_EQ(flow.history.entries[0].second, QStringLiteral("verbatim"));
}

TEST_F(CleanupStyleFlowTest, TheFocusIsReadOnceAtThePressAndTheOwnWishesTravelAsStyleData)
{
    focus.names = {QStringLiteral("notes")};
    flow.transcriber.succeed(QStringLiteral("buy two eggs"));
    flow.controller.startRecording();
    ASSERT_EQ(focus.reads, 1);
    // The focus moves on while the user speaks (to the pill, the history, another window): the
    // style stays the one of the application the dictation was made for.
    focus.names = {QStringLiteral("thunderbird")};
    flow.controller.stopRecording();
    ASSERT_TRUE(flow.settled.wait(10000));
    EXPECT_EQ(focus.reads, 1);
    ASSERT_EQ(flow.server.requests().size(), 1);
    EXPECT_EQ(flow.server.connectionCount(), 1) << "the connection opened at the press is used";
    const QString system = test::systemTextOf(flow.server.requests().first());
    EXPECT_FALSE(system.contains(styleText(Style::formal)));
    EXPECT_TRUE(system.contains(QStringLiteral(">\nWrite numbers as digits.\n</style-notes-"))) << system.toStdString();
    EXPECT_EQ(flow.history.entries.last().second, QStringLiteral("own"));
}

TEST_F(CleanupStyleFlowTest, ARefusedAnswerGoesOutAsSpokenWithoutAStyle)
{
    focus.names = {QStringLiteral("thunderbird")};
    flow.server.answer.body = test::chatAnswer(QStringLiteral("   "));
    ASSERT_TRUE(flow.dictate(QStringLiteral("as spoken")));
    EXPECT_EQ(flow.output.texts, QStringList{QStringLiteral("as spoken")});
    ASSERT_EQ(flow.history.entries.size(), 1);
    EXPECT_TRUE(flow.history.entries[0].second.isEmpty()) << "the text is not in the style";
}

} // namespace
} // namespace dictra
