// SPDX-License-Identifier: MIT
// The clipboard restore through data-control against difficult neighbours, in the headless sway
// session of scripts/test-env-wayland.sh: paste targets that fetch the text late, owners that
// answer slowly, die in the middle of a transfer or offer very many types, and a clipboard
// manager (wl-paste --watch) that copies every new clipboard at once. Every type is compared
// byte for byte as another process (wl-paste) reads it.
#include "WaylandTestSupport.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/HostileClipboard.h"
#include "fakes/LateReader.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/wayland/WaylandConnection.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

using namespace std::chrono_literals;
using Kind = OutputResult::Kind;
using test::runTool;
using test::waitUntil;
namespace hostile = test::hostile;

// Plain ASCII, so its 14 characters are also 14 bytes of UTF-8. The clipboard manager case relies
// on that when it looks for 14 in the output of `wc -c`.
const QString kDictated = QStringLiteral("dictated words");
const QString kTextType = QStringLiteral("text/plain;charset=utf-8");

QByteArray pastedAs(const QString& type)
{
    // wl-paste would otherwise end text with a newline of its own, and the byte for byte
    // comparisons would fail.
    return runTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
}

QByteArray listedTypes()
{
    return runTool(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
}

// A helper process that stays for as long as this object lives.
class Helper {
public:
    // With waitForReady the first line of output has to be READY, otherwise started() stays false.
    // Pass false for tools such as wl-copy and wl-paste, which print no such line. The READY line
    // is consumed here, so output() does not contain it.
    Helper(const QString& program, const QStringList& arguments, bool waitForReady)
    {
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(10000);
        if (m_started && waitForReady)
            m_started =
                waitUntil([&] { return m_process.canReadLine(); }, 10000) && m_process.readLine().trimmed() == "READY";
    }
    // Ends the process in steps: its input is closed, it is asked to terminate, and it is killed
    // if it still runs after 3 seconds. The second wait collects a killed process before QProcess
    // itself is destroyed.
    ~Helper()
    {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool started() const { return m_started; }
    // Reading drains the process's buffer, so the bytes are gathered in m_output. A condition
    // polled by waitUntil therefore sees everything printed so far, not just what came since the
    // last poll.
    QByteArray output() { return m_output += m_process.readAllStandardOutput(); }

private:
    QProcess m_process;
    QByteArray m_output;
    // True once the process runs and, where asked for, has reported READY. It does not turn false
    // again when the process exits later.
    bool m_started = false;
};

std::unique_ptr<Helper> startOwner(const QStringList& arguments)
{
    return std::make_unique<Helper>(
        qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QStringLiteral("/wayland_clipboard_owner"), arguments, true);
}

class ClipboardRestoreWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // A failed ASSERT in SetUp keeps the test body from running, so without a compositor or
        // the needed clipboard features each test fails here with a clear reason.
        ASSERT_TRUE(connection.isValid()) << "no compositor at WAYLAND_DISPLAY";
        ASSERT_TRUE(clipboard.supportsSnapshots());
        ASSERT_TRUE(clipboard.reportsReads());
    }

    // Waits until our connection has seen the owner's clipboard.
    void seeOwner()
    {
        ASSERT_TRUE(waitUntil([&] { return clipboard.text().toUtf8() == hostile::plainText(); }));
    }

    // One dictation: the recording starts (the snapshot begins) and the text is delivered at
    // once, so the paste may have to wait for the snapshot.
    void dictate(OutputDispatcher& dispatcher)
    {
        dispatcher.setRestoreClipboard(true);
        // No event loop runs between this call and insertText apart from what the calls do
        // themselves, so the snapshot has hardly begun when the text is handed over.
        dispatcher.prepareForDelivery();
        std::optional<OutputResult> result;
        // Connected before insertText, so a result that arrives during that call is caught as
        // well.
        const auto connected =
            QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
        dispatcher.insertText(kDictated);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 8000));
        // The lambda writes to a local variable, while the dispatcher belongs to the caller and
        // lives on after this function.
        QObject::disconnect(connected);
        EXPECT_EQ(result->kind, Kind::pasted);
        EXPECT_FALSE(result->restoreSkipped);
        // The limit has to exceed the longest readAfter in use, 3000 ms, plus the time of the
        // fetch.
        ASSERT_TRUE(waitUntil([&] { return reader.done(); }, 8000)) << "the late reader did not finish";
        EXPECT_EQ(reader.fetched(), kDictated.toUtf8()) << "the paste target got the earlier clipboard";
        // While the restore is pending, wl-paste would still be given the dictated text, so the
        // callers may check the old clipboard only after this.
        ASSERT_TRUE(waitUntil([&] { return !dispatcher.restorePending(); }, 8000));
    }

    // Without withPng the image must be missing from the offered types altogether, and pngBytes is
    // not used.
    void expectRestored(qsizetype pngBytes, bool withPng = true)
    {
        EXPECT_EQ(pastedAs(kTextType), hostile::plainText());
        EXPECT_EQ(pastedAs(QStringLiteral("text/plain")), hostile::plainText());
        EXPECT_EQ(pastedAs(QStringLiteral("text/html")), hostile::html());
        const QByteArray types = listedTypes();
        EXPECT_FALSE(types.contains("x-kde-passwordManagerHint")) << types.toStdString();
        if (withPng) {
            const QByteArray png = pastedAs(QStringLiteral("image/png"));
            EXPECT_EQ(png.size(), pngBytes);
            // Compared inside EXPECT_TRUE so that a mismatch does not print both images, which can
            // be 5 MiB each.
            EXPECT_TRUE(png == hostile::png(pngBytes)) << "image/png differs";
        } else {
            EXPECT_FALSE(types.contains("image/png")) << types.toStdString();
        }
    }

    test::LogCapture log;
    wayland::WaylandConnection connection;
    // Built from the connection, so it has to be declared after it; members are destroyed in
    // reverse order, and the clipboard goes first.
    DataControlClipboard clipboard{connection};
    test::LateReaderInjector reader{QStringLiteral("wl-paste"),
                                    {QStringLiteral("--no-newline"), QStringLiteral("--type"), kTextType}};
};

TEST_F(ClipboardRestoreWaylandTest, LateTargetsGetTheTextAndSlowOwnersGetEveryTypeBack)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds readAfter;
        QStringList owner;
        bool manager; // a clipboard manager copies every new clipboard at once
        qsizetype pngBytes;
    };
    // The owner's delays are given as type:milliseconds, and 5 << 20 is 5242880 bytes.
    const Case cases[] = {
        {"target reads after 100 ms", 100ms, {}, false, 4096},
        {"target reads after 900 ms", 900ms, {}, false, 4096},
        {"target reads after 3 s", 3000ms, {}, false, 4096},
        {"html answered after 1.5 s", 100ms, {QStringLiteral("--slow"), QStringLiteral("text/html:1500")}, false, 4096},
        {"html answered after 2 s", 900ms, {QStringLiteral("--slow"), QStringLiteral("text/html:2000")}, false, 4096},
        {"a clipboard manager fetches at once", 900ms, {}, true, 4096},
        {"a 5 MiB image in pieces", 100ms, {QStringLiteral("--pace"), QStringLiteral("5")}, false, 5 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = startOwner(QStringList{QStringLiteral("--png"), QString::number(c.pngBytes)} + c.owner);
        ASSERT_TRUE(owner->started());
        seeOwner();
        std::unique_ptr<Helper> manager;
        if (c.manager) {
            manager = std::make_unique<Helper>(
                QStringLiteral("wl-paste"),
                QStringList{QStringLiteral("--watch"), QStringLiteral("wc"), QStringLiteral("-c")}, false);
            ASSERT_TRUE(manager->started());
            // The first output shows that the manager is already watching and has handled the
            // owner's clipboard, so it will also react to the dictated text.
            ASSERT_TRUE(waitUntil([&] { return !manager->output().isEmpty(); })) << "the manager copied nothing";
        }
        OutputDispatcher dispatcher(clipboard, &reader);
        dispatcher.setRestoreClipboard(true);
        // The reader is shared by all the cases, so its delay is set anew before each dictation.
        reader.delay = c.readAfter;
        dictate(dispatcher);
        expectRestored(c.pngBytes);
        if (manager) {
            EXPECT_TRUE(waitUntil([&] {
                return manager->output().trimmed().contains(QByteArray::number(kDictated.size()));
            })) << "the clipboard manager never copied our text: "
                << manager->output().toStdString();
        }
    }
}

TEST_F(ClipboardRestoreWaylandTest, AnOwnerThatDiesMidTransferLosesOnlyTheTypeItWasWriting)
{
    // The owner dies after 1048576 of the 5242880 image bytes. The part already received must not
    // be offered as an image, while the text and html still come back.
    const auto owner = startOwner({QStringLiteral("--png"), QString::number(5 << 20), QStringLiteral("--pace"),
                                   QStringLiteral("20"), QStringLiteral("--die-after"), QString::number(1 << 20)});
    ASSERT_TRUE(owner->started());
    seeOwner();
    OutputDispatcher dispatcher(clipboard, &reader);
    dispatcher.setRestoreClipboard(true);
    dictate(dispatcher);
    expectRestored(0, false);
    EXPECT_TRUE(log.text().contains(QStringLiteral("image/png (the owner went away while handing it over)")))
        << log.text().toStdString();
}

TEST_F(ClipboardRestoreWaylandTest, ACopyMadeWhileTheSnapshotIsReadReplacesItWhole)
{
    // The html comes late: the user copies something else while the snapshot waits for it.
    const auto owner = startOwner({QStringLiteral("--slow"), QStringLiteral("text/html:1500")});
    ASSERT_TRUE(owner->started());
    seeOwner();
    OutputDispatcher dispatcher(clipboard, &reader);
    dispatcher.setRestoreClipboard(true);
    dispatcher.prepareForDelivery();
    // The owner reports the request for html, which it answers only after 1.5 seconds. That leaves
    // a window in which the snapshot is certain to be unfinished.
    ASSERT_TRUE(waitUntil([&] { return owner->output().contains("ASKED text/html"); }));
    ASSERT_FALSE(clipboard.snapshotSettled());
    // By default wl-copy moves to the background; --foreground keeps it a child that Helper can
    // end.
    const Helper newer(QStringLiteral("wl-copy"),
                       {QStringLiteral("--foreground"), QStringLiteral("--"), QStringLiteral("newer copy")}, false);
    ASSERT_TRUE(newer.started());
    // The text may be delivered only once our own connection knows of the newer copy, otherwise
    // the test would depend on which arrives first.
    ASSERT_TRUE(waitUntil([&] { return clipboard.text() == QStringLiteral("newer copy"); }));

    std::optional<OutputResult> result;
    QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(kDictated);
    ASSERT_TRUE(waitUntil([&] { return result.has_value() && reader.done(); }, 8000));
    EXPECT_EQ(reader.fetched(), kDictated.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return !dispatcher.restorePending(); }, 8000));
    EXPECT_EQ(pastedAs(kTextType), "newer copy");
    const QByteArray types = listedTypes();
    // The newer copy offers text only, so html or an image here would mean that two owners' types
    // were mixed.
    EXPECT_FALSE(types.contains("text/html")) << "a type of the earlier owner: " << types.toStdString();
    EXPECT_FALSE(types.contains("image/png")) << "a type of the earlier owner: " << types.toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("another client took the clipboard while it was copied")))
        << log.text().toStdString();
}

TEST_F(ClipboardRestoreWaylandTest, ManyTypesKeepTheTextAndTheImage)
{
    const auto owner = startOwner({QStringLiteral("--extra"), QString::number(80)});
    ASSERT_TRUE(owner->started());
    seeOwner();
    OutputDispatcher dispatcher(clipboard, &reader);
    dispatcher.setRestoreClipboard(true);
    dictate(dispatcher);
    // No --png is passed here: 4096 bytes is the size expected of the owner's image when none is
    // given.
    expectRestored(4096);
    // The extra types are the ones to give way when there are too many, not the text or the image.
    EXPECT_FALSE(listedTypes().contains("application/x-dictra-extra-0"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("and 76 more (more types than a snapshot keeps)")))
        << log.text().toStdString();
}

TEST_F(ClipboardRestoreWaylandTest, WithoutAnyFetchTheClipboardComesBackAfterTheLimit)
{
    const auto owner = startOwner({});
    ASSERT_TRUE(owner->started());
    seeOwner();
    test::LateReaderInjector silent{QStringLiteral("true"), {}}; // fetches nothing
    // Uses the silent reader in place of the fixture's, which is why dictate() does not fit here:
    // it waits for the fixture's reader to finish.
    OutputDispatcher dispatcher(clipboard, &silent);
    dispatcher.setRestoreClipboard(true);
    dispatcher.prepareForDelivery();
    // With the snapshot complete beforehand, the time measured below is not lengthened by waiting
    // for it.
    ASSERT_TRUE(waitUntil([&] { return clipboard.snapshotSettled(); }));
    QElapsedTimer sincePaste;
    dispatcher.insertText(kDictated);
    sincePaste.start();
    // Wait for the restore to become pending first; checking only for "not pending" could succeed
    // before the paste has even happened.
    ASSERT_TRUE(waitUntil([&] { return dispatcher.restorePending(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return !dispatcher.restorePending(); }, 8000));
    // A lower bound only: the clipboard must not come back before the limit has passed. The 8
    // second wait above bounds it from the other side.
    EXPECT_GE(sincePaste.elapsed(), OutputDispatcher::kDefaultReadLimit.count());
    EXPECT_EQ(pastedAs(kTextType), hostile::plainText());
    EXPECT_TRUE(log.text().contains(QStringLiteral("No application fetched the pasted text")))
        << log.text().toStdString();
}

} // namespace
} // namespace dictra
