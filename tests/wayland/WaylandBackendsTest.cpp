// SPDX-License-Identifier: MIT
// The Wayland paste path against a real compositor (headless sway, scripts/test-env-wayland.sh):
// the virtual keyboard and the data-control clipboard deliver into text fields of other
// processes running natively on Wayland, and wl-copy / wl-paste see the clipboard as any other
// client would.
#include "WaylandTestSupport.h"
#include "platform/clipboard/ClipboardSnapshot.h"
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/injection/wayland/VirtualKeyboardInjector.h"
#include "platform/wayland/WaylandConnection.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using test::runTool;
using test::TargetWindow;
using test::waitUntil;

// These 21 characters take 31 bytes in UTF-8, because the umlaut, the sharp s, the Chinese, the
// dash and the tick need two or three bytes each. A step that decodes with the wrong charset, or
// takes a character count for a byte count, therefore changes the text and fails the comparison.
const QString kText = QString::fromUtf8("Grüße, 你好 — ✓ a/b \"q\"");

// What wl-paste reads from the clipboard right now.
QString pastedByOthers()
{
    // With -n wl-paste adds no newline of its own, so the result can be compared exactly. A failed
    // run yields the <...> note of runTool, which equals none of the expected texts, so a poll
    // simply goes on.
    return QString::fromUtf8(runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}));
}

// Another client owning the clipboard for as long as this object lives.
class WlCopy {
public:
    explicit WlCopy(const QString& text)
    {
        // In the foreground wl-copy stays the process held here, so ending m_process ends its
        // ownership too. The "--" lets the text start with a dash without being read as an option.
        m_process.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--"), text});
    }
    // Bytes of one mime type, through its standard input.
    WlCopy(const QByteArray& data, const QString& type)
    {
        m_process.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--type"), type});
        m_process.write(data);
        // wl-copy reads its input up to the end of file, so the channel has to close. QProcess
        // closes it after the buffered bytes are written, which for large data happens while a
        // later waitUntil processes events.
        m_process.closeWriteChannel();
    }
    ~WlCopy()
    {
        // A foreground wl-copy serves until another client takes the clipboard, so it would not
        // end by itself here. Waiting after the kill keeps QProcess from being destroyed while its
        // child still runs.
        m_process.kill();
        m_process.waitForFinished();
    }
    WlCopy(const WlCopy&) = delete;
    WlCopy& operator=(const WlCopy&) = delete;

private:
    QProcess m_process;
};

// One target window serves the whole suite, while each test gets a connection of its own. The
// backends are locals of the test bodies built on that connection, so they are gone before it is.
class WaylandBackendsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_target = new TargetWindow(QStringLiteral("paste_target"), QStringLiteral("DictraWaylandPasteTarget"));
        ASSERT_TRUE(s_target->start()) << "the paste target did not get the focus";
    }
    static void TearDownTestSuite()
    {
        delete s_target;
        s_target = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(connection.isValid()) << "no compositor at WAYLAND_DISPLAY";
        // Emptying the field first keeps a text pasted by an earlier test from passing for the
        // result of this one. The focus is asked for again because a test may have opened a window
        // that took it.
        ASSERT_EQ(s_target->command("clear"), "CLEARED");
        ASSERT_TRUE(s_target->focus());
    }

    static inline TargetWindow* s_target = nullptr;
    wayland::WaylandConnection connection;
};

TEST_F(WaylandBackendsTest, VirtualKeyboardPastesTheClipboardOfAnotherClient)
{
    VirtualKeyboardInjector injector(connection);
    ASSERT_TRUE(injector.canPost());
    const WlCopy owner(kText);
    // Starting wl-copy does not yet make it the owner. A keystroke sent before this wait ends
    // could paste whatever the clipboard held earlier.
    ASSERT_TRUE(waitUntil([] { return pastedByOthers() == kText; }));

    EXPECT_TRUE(injector.beginPaste().posted);
    EXPECT_EQ(s_target->fieldTextOnceItIs(kText), kText);
}

TEST_F(WaylandBackendsTest, ClipboardIsSharedWithOtherClients)
{
    DataControlClipboard clipboard(connection);
    ASSERT_TRUE(DataControlClipboard::isAvailable(connection));
    ASSERT_TRUE(clipboard.isValid());
    struct Case {
        QString text;
        bool transient; // marked for clipboard managers to leave out of their history
    };
    // More than a pipe holds at once: the reader gets the rest as it reads.
    const Case cases[] = {{kText, false}, {QString(kText).repeated(5000), true}};
    // The second text is 5000 times 31 bytes, so 155000 bytes against the 64 KiB a Linux pipe
    // holds by default. The trace names the case by its length, 21 or 105000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        ASSERT_TRUE(c.transient ? clipboard.setTransientText(c.text) : clipboard.setText(c.text));
        EXPECT_EQ(clipboard.text(), c.text);
        EXPECT_EQ(pastedByOthers(), c.text);
        const QByteArray types = runTool(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
        EXPECT_TRUE(types.contains("text/plain;charset=utf-8")) << types.toStdString();
        // Comparing with the flag checks both directions: the hint has to be there for the
        // transient text and has to be missing for the ordinary one.
        EXPECT_EQ(types.contains("x-kde-passwordManagerHint"), c.transient) << types.toStdString();
    }

    const QString theirs = QStringLiteral("set by wl-copy ✓");
    const WlCopy owner(theirs);
    // The new owner becomes known only some time after its process starts, hence the poll. Cutting
    // the message to 80 characters keeps the 105000 characters of the last case out of the output
    // if the change never arrives.
    EXPECT_TRUE(waitUntil([&] { return clipboard.text() == theirs; })) << clipboard.text().left(80).toStdString();
}

TEST_F(WaylandBackendsTest, OurClipboardAndKeystrokeLandTheTextInTheFocusedField)
{
    DataControlClipboard clipboard(connection);
    VirtualKeyboardInjector injector(connection);
    ASSERT_TRUE(clipboard.setText(kText));
    ASSERT_TRUE(injector.beginPaste().posted);
    EXPECT_EQ(s_target->fieldTextOnceItIs(kText), kText);
}

// What wl-paste reads as one type.
QByteArray pastedAs(const QString& type)
{
    return runTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
}

TEST_F(WaylandBackendsTest, AnotherClientsClipboardIsBackAfterThePasteUnlessItChangedMeanwhile)
{
    DataControlClipboard clipboard(connection);
    ASSERT_TRUE(clipboard.supportsSnapshots());
    // The length is given because the bytes contain zeros, at which a plain C string would end: 8
    // bytes of signature, 4 of length and 4 of chunk name make 16.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png.append(QByteArray(300000, '\x7f')); // more than a pipe holds at once
    const QByteArray tooLarge(ClipboardSnapshot::kMaxBytes + 1, 'x');
    struct Case {
        const char* name;
        QByteArray data;
        QString type;
        bool takenMeanwhile;
        bool restored;
    };
    // The two cases that are not restored differ in their reason: in one the clipboard has a newer
    // owner whose content must stay, in the other the data is one byte over the limit.
    const Case cases[] = {
        {"binary type", png, QStringLiteral("image/png"), false, true},
        {"text in every text type", kText.toUtf8(), {}, false, true},
        {"taken by another client after the paste", png, QStringLiteral("image/png"), true, false},
        {"larger than a snapshot keeps", tooLarge, QStringLiteral("text/plain"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = c.type.isEmpty() ? std::make_unique<WlCopy>(QString::fromUtf8(c.data))
                                            : std::make_unique<WlCopy>(c.data, c.type);
        const QString type = c.type.isEmpty() ? QStringLiteral("text/plain;charset=utf-8") : c.type;
        // The size is enough to tell that the new owner is in place, since neighbouring cases
        // differ in it: 300016 bytes, 31, 300016, then the limit plus one. The content is compared
        // after the restore.
        ASSERT_TRUE(waitUntil([&] { return pastedAs(type).size() == c.data.size(); }));

        clipboard.takeSnapshot();
        // Setting a text replaces the other client's offer, after which its data can no longer be
        // fetched. The snapshot therefore has to settle before the next step.
        ASSERT_TRUE(waitUntil([&] { return clipboard.snapshotSettled(); }));
        ASSERT_TRUE(clipboard.setTransientText(QStringLiteral("dictated words")));
        ASSERT_TRUE(waitUntil([] { return pastedByOthers() == QStringLiteral("dictated words"); }));
        // Declared outside the branch so that the third owner lives until the checks at the end of
        // the round are done.
        std::unique_ptr<WlCopy> meanwhile;
        if (c.takenMeanwhile) {
            meanwhile = std::make_unique<WlCopy>(QStringLiteral("copied by someone else"));
            ASSERT_TRUE(waitUntil([] { return pastedByOthers() == QStringLiteral("copied by someone else"); }));
        }

        EXPECT_EQ(clipboard.restoreSnapshot(), c.restored);
        if (c.restored) {
            EXPECT_EQ(pastedAs(type), c.data) << "every byte of the type, whoever offers it now";
            const QByteArray types = runTool(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
            // The hint went with the dictated words. The restored content is the user's own copy
            // and has to come back without it.
            EXPECT_FALSE(types.contains("x-kde-passwordManagerHint")) << types.toStdString();
            if (c.type.isEmpty()) {
                EXPECT_EQ(pastedByOthers(), kText);
            }
        } else {
            // Without a restore the clipboard keeps what was set last: the other client's text if
            // one stepped in, otherwise the dictated words.
            EXPECT_EQ(pastedByOthers(),
                      c.takenMeanwhile ? QStringLiteral("copied by someone else") : QStringLiteral("dictated words"));
        }
    }
}

TEST_F(WaylandBackendsTest, EachChordDeliversItsKeysAndNothingElse)
{
    // This window takes the focus from the shared paste target, so the chords arrive here. SetUp
    // hands the focus back for the next test.
    TargetWindow echo(QStringLiteral("wayland_key_echo"), QStringLiteral("DictraWaylandKeyEcho"));
    ASSERT_TRUE(echo.start()) << "the key echo window did not get the focus";
    struct Case {
        PasteChord chord;
        const char* delivered; // as Qt names the shortcut it receives
    };
    const Case cases[] = {
        {PasteChord::ctrlV, "KEY Ctrl+V"},
        {PasteChord::ctrlShiftV, "KEY Ctrl+Shift+V"},
        {PasteChord::shiftInsert, "KEY Shift+Ins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pasteChordKeys(c.chord).displayName);
        // The chord is passed at construction, so each case builds its own injector. Lines are
        // read in the order they were printed: a surplus key press from Ctrl+V would be read in
        // the next round and fail against "KEY Ctrl+Shift+V".
        VirtualKeyboardInjector injector(connection, c.chord);
        ASSERT_TRUE(injector.beginPaste().posted);
        // Each chord arrives alone: a modifier left down would show in the next one.
        EXPECT_EQ(echo.readLine(), c.delivered);
    }
}

TEST(WaylandWithoutCompositorTest, BackendsReportUnavailable)
{
    // This is a plain TEST because the fixture insists on a valid connection. Both backends are
    // built on the invalid one and have to report failure from each call instead of relying on the
    // caller to check first.
    wayland::WaylandConnection connection(QStringLiteral("dictra-no-compositor-here"));
    ASSERT_FALSE(connection.isValid());

    VirtualKeyboardInjector injector(connection);
    EXPECT_FALSE(injector.canPost());
    EXPECT_FALSE(injector.beginPaste().posted);

    DataControlClipboard clipboard(connection);
    EXPECT_FALSE(DataControlClipboard::isAvailable(connection));
    EXPECT_FALSE(clipboard.setText(kText));
    EXPECT_EQ(clipboard.text(), QString());
}

} // namespace
} // namespace dictra
