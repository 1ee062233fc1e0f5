// SPDX-License-Identifier: MIT
// The clipboard restore against difficult neighbours on the X session of scripts/test-env.sh:
// paste targets that fetch the text late, owners that answer slowly, die in the middle of a
// transfer or offer very many formats, and a clipboard manager that copies every new clipboard
// at once. Every format is compared byte for byte as another process (xclip) reads it.
#include "DesktopTools.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/HostileClipboard.h"
#include "fakes/LateReader.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

using namespace std::chrono_literals;
using Kind = OutputResult::Kind;
namespace hostile = test::hostile;

// Runs dictations through OutputDispatcher on the real X clipboard and checks what another process
// reads afterwards. A Peer process owns the clipboard first, since the snapshot is of whatever is
// there when prepareForDelivery is called. The text is then delivered, and the injector handed to
// the dispatcher starts a program in place of a keystroke, in most tests an xclip that fetches the
// text. The formats are compared once restorePending turns false. The waits use QTest::qWaitFor
// because this process owns the clipboard after the paste and must keep its event loop running to
// answer the others.
const QString kDictated = QStringLiteral("dictated words");

// x11_clipboard_peer in one of its roles, for as long as this object lives.
class Peer {
public:
    // A peer counts as started once its first output line is READY; the start and that line have
    // up to 10 s each. A failure is just kept in m_started, because ASSERT_TRUE cannot be used in
    // a constructor, so a test has to assert started() before it relies on the peer.
    explicit Peer(const QStringList& arguments)
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/x11_clipboard_peer"), arguments);
        m_started = m_process.waitForStarted(10000) &&
                    QTest::qWaitFor([&] { return m_process.canReadLine(); }, 10000) &&
                    m_process.readLine().trimmed() == "READY";
    }
    ~Peer()
    {
        // The closed input lets the peer end by itself. After 3 s it is killed, and the second
        // wait collects it, so that the QProcess is not destroyed while its process still runs.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return m_started; }
    // Returns everything printed since the READY line, not just the news: each call drains the
    // pipe into m_output. A polling contains() therefore finds a word that came in two pieces or
    // before the first call.
    QByteArray output() { return m_output += m_process.readAllStandardOutput(); }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

class ClipboardRestoreHostileX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings stored by an earlier test must not steer this one.
        test::clearPreferences();
        // A fatal failure in SetUp keeps the test body from running, so without a suitable X
        // session there is one clear message instead of a row of timeouts.
        ASSERT_TRUE(clipboard.supportsSnapshots()) << "needs the X session of scripts/test-env.sh";
        ASSERT_TRUE(clipboard.reportsReads());
    }

    // One dictation against whatever owns the clipboard now: the recording starts (the
    // snapshot begins) and the text is delivered at once, so the paste may have to wait for it.
    void dictate(OutputDispatcher& dispatcher)
    {
        // This has to come before prepareForDelivery, which takes no snapshot while the restore is
        // off.
        dispatcher.setRestoreClipboard(true);
        dispatcher.prepareForDelivery();
        std::optional<OutputResult> result;
        // Connected before insertText so that no outcome can be missed, and disconnected below
        // because the lambda writes to a local of this function while the dispatcher lives on in
        // the test.
        const auto connection =
            QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
        dispatcher.insertText(kDictated);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 8000));
        QObject::disconnect(connection);
        EXPECT_EQ(result->kind, Kind::pasted);
        EXPECT_FALSE(result->restoreSkipped);
        // The outcome tells that the paste was posted, not that the text was fetched: the reader
        // may come up to 3 s later, well within these 8 s. A restore that ran before the fetch
        // would hand it the owner's text, which the next check would show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.done(); }, 8000)) << "the late reader did not finish";
        EXPECT_EQ(reader.fetched(), kDictated.toUtf8()) << "the paste target got the earlier clipboard";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 8000));
    }

    // Whether each format came back whole.
    void expectRestored(qsizetype pngBytes, bool withPng = true)
    {
        // The plain text is offered under two targets, and both must give the same bytes.
        EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), hostile::plainText());
        EXPECT_EQ(test::clipboardAs(QStringLiteral("text/plain")), hostile::plainText());
        EXPECT_EQ(test::clipboardAs(QStringLiteral("text/html")), hostile::html());
        const QByteArray targets = test::clipboardAs(QStringLiteral("TARGETS"));
        // The hint belongs to the dictated text alone; left on the restored content, it would keep
        // the user's own copy out of clipboard histories.
        EXPECT_FALSE(targets.contains("x-kde-passwordManagerHint")) << targets.toStdString();
        if (withPng) {
            const QByteArray png = test::clipboardAs(QStringLiteral("image/png"));
            EXPECT_EQ(png.size(), pngBytes);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two images of up to 5
            // MiB; the size check above already gives a readable number.
            EXPECT_TRUE(png == hostile::png(pngBytes)) << "image/png differs";
        } else {
            // An incomplete image must not be offered at all. pngBytes plays no part in this
            // branch.
            EXPECT_FALSE(targets.contains("image/png")) << targets.toStdString();
        }
    }

    test::LogCapture log;
    QtClipboard clipboard;
    // Stands in for the keystroke: the program it runs is the paste target, and what xclip prints
    // is what the target got. A test sets its delay before dictating.
    test::LateReaderInjector reader{QStringLiteral("xclip"),
                                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                     QStringLiteral("-t"), QStringLiteral("UTF8_STRING")}};
};

TEST_F(ClipboardRestoreHostileX11Test, LateTargetsGetTheTextAndSlowOwnersGetEveryFormatBack)
{
    struct Case {
        const char* name;
        // How late the target fetches the text.
        std::chrono::milliseconds readAfter;
        // Added after "owner --png <pngBytes>", which each row passes.
        QStringList owner;
        QStringList manager; // a clipboard manager copies every new clipboard at once
        qsizetype pngBytes;
    };
    // The rows vary one difficulty at a time. In the slow rows the text is delivered while the
    // html is still awaited, so the paste has to wait for the snapshot. In the manager rows
    // another client fetches long before the target does at 900 ms; if that first fetch ended the
    // wait, the target would get the earlier clipboard. The last row's image has 5 << 20 =
    // 5,242,880 bytes.
    const Case cases[] = {
        {"target reads after 100 ms", 100ms, {}, {}, 4096},
        {"target reads after 900 ms", 900ms, {}, {}, 4096},
        {"target reads after 3 s", 3000ms, {}, {}, 4096},
        {"html answered after 1.5 s", 100ms, {QStringLiteral("--slow"), QStringLiteral("text/html:1500")}, {}, 4096},
        {"html answered after 2 s", 900ms, {QStringLiteral("--slow"), QStringLiteral("text/html:2000")}, {}, 4096},
        {"a clipboard manager fetches at once", 900ms, {}, {QStringLiteral("manager")}, 4096},
        {"a clipboard manager fetches at once and again after the keystroke",
         900ms,
         {},
         {QStringLiteral("manager"), QStringLiteral("--again-after"), QStringLiteral("150")},
         4096},
        {"a 5 MiB image in pieces", 100ms, {QStringLiteral("--png"), QString::number(5 << 20)}, {}, 5 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has processes of its own. They end with the row in reverse order: first the
        // dispatcher, then the manager, then the owner.
        const Peer owner(QStringList{QStringLiteral("owner"), QStringLiteral("--png"), QString::number(c.pngBytes)} +
                         c.owner);
        ASSERT_TRUE(owner.started());
        std::unique_ptr<Peer> manager;
        if (!c.manager.isEmpty()) {
            manager = std::make_unique<Peer>(c.manager);
            ASSERT_TRUE(manager->started());
        }
        OutputDispatcher dispatcher(clipboard, &reader);
        // The reader is shared by the rows, so its delay is set anew in each.
        reader.delay = c.readAfter;
        dictate(dispatcher);
        expectRestored(c.pngBytes);
        if (manager) {
            // Without this a row could pass although the manager never interfered.
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->output().contains("FETCHED"); }, 3000))
                << "the clipboard manager never copied our text";
        }
    }
}

// The owner dies after 1 << 20 = 1,048,576 of the image's 5,242,880 bytes. The image is read last,
// so the texts are already in the snapshot by then and come back, while the partial image is
// dropped and named in the log.
TEST_F(ClipboardRestoreHostileX11Test, AnOwnerThatDiesMidTransferLosesOnlyTheFormatItWasSending)
{
    const Peer owner({QStringLiteral("owner"), QStringLiteral("--png"), QString::number(5 << 20),
                      QStringLiteral("--die-after"), QString::number(1 << 20)});
    ASSERT_TRUE(owner.started());
    OutputDispatcher dispatcher(clipboard, &reader);
    dictate(dispatcher);
    expectRestored(0, false);
    EXPECT_TRUE(log.text().contains(QStringLiteral("image/png (the owner went away while handing it over)")))
        << log.text().toStdString();
}

TEST_F(ClipboardRestoreHostileX11Test, OwnerTooSlowForTheSnapshotLosesWhatItDidNotHandOverInTime)
{
    // Formats are read one after another: plain text, other text (html), the image last.
    struct Case {
        const char* slow;
        QList<QByteArray> kept;
        QStringList leftOut; // as the log names them
    };
    // In the first row the image alone is late, and as the last format it costs nothing else. In
    // the second the html uses up the time, so the image behind it is not read at all and is
    // logged with a different reason.
    const Case cases[] = {
        {"image/png:6000",
         {"UTF8_STRING", "text/plain", "text/html"},
         {QStringLiteral("image/png (the owner did not hand it over in time)")}},
        {"text/html:6000",
         {"UTF8_STRING", "text/plain"},
         {QStringLiteral("text/html (the owner did not hand it over in time)"),
          QStringLiteral("image/png (not read within the time limit)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slow);
        const Peer owner({QStringLiteral("owner"), QStringLiteral("--slow"), QString::fromLatin1(c.slow)});
        ASSERT_TRUE(owner.started());
        OutputDispatcher dispatcher(clipboard, &reader);
        dictate(dispatcher);
        const QByteArray targets = test::clipboardAs(QStringLiteral("TARGETS"));
        for (const char* type : {"UTF8_STRING", "text/plain", "text/html", "image/png"}) {
            SCOPED_TRACE(type);
            // qstrcmp compares the characters, where == on two const char* would compare
            // addresses. The owner was given no --png, so its image has the default 4096 bytes.
            const QByteArray original = qstrcmp(type, "text/html") == 0   ? hostile::html()
                                        : qstrcmp(type, "image/png") == 0 ? hostile::png(4096)
                                                                          : hostile::plainText();
            // A format that was not kept must be missing from TARGETS, not offered with empty or
            // partial content.
            if (c.kept.contains(type))
                EXPECT_TRUE(test::clipboardAs(QString::fromLatin1(type)) == original);
            else
                EXPECT_FALSE(targets.contains(type)) << targets.toStdString();
        }
        for (const QString& line : c.leftOut)
            EXPECT_TRUE(log.text().contains(line)) << log.text().toStdString();
    }
}

TEST_F(ClipboardRestoreHostileX11Test, ACopyMadeWhileTheSnapshotIsReadReplacesItWhole)
{
    // The html comes late: the user copies something else while the snapshot waits for it.
    Peer owner({QStringLiteral("owner"), QStringLiteral("--slow"), QStringLiteral("text/html:1500")});
    ASSERT_TRUE(owner.started());
    OutputDispatcher dispatcher(clipboard, &reader);
    dispatcher.setRestoreClipboard(true);
    dispatcher.prepareForDelivery();
    // The peer reports the request as it comes in. From then on the html is outstanding for 1.5 s,
    // with the plain text already read, and the new copy has to fall into that gap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.output().contains("ASKED text/html"); }, 5000));
    // Had the snapshot settled already, the copy would come after it and the test would check
    // something else.
    ASSERT_FALSE(clipboard.snapshotSettled());
    QProcess xclip;
    // With -quiet xclip stays in the foreground, so this QProcess is the process that owns the
    // clipboard and can be killed at the end.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write("newer copy");
    xclip.closeWriteChannel();
    // A started process does not own the clipboard yet, so the new content is polled for before
    // the text is delivered.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return test::clipboardAs(QStringLiteral("UTF8_STRING")) == "newer copy"; }, 5000));

    std::optional<OutputResult> result;
    QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(kDictated);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value() && reader.done(); }, 8000));
    EXPECT_EQ(reader.fetched(), kDictated.toUtf8());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 8000));
    EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), "newer copy");
    const QByteArray targets = test::clipboardAs(QStringLiteral("TARGETS"));
    // The half-read snapshot of the earlier owner must be gone altogether: its html beside the
    // newer text would mix two copies.
    EXPECT_FALSE(targets.contains("text/html")) << "a format of the earlier owner: " << targets.toStdString();
    EXPECT_FALSE(targets.contains("image/png")) << "a format of the earlier owner: " << targets.toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("another application took the clipboard while it was copied")))
        << log.text().toStdString();
    xclip.kill();
    xclip.waitForFinished(3000);
}

TEST_F(ClipboardRestoreHostileX11Test, ManyFormatsKeepTheTextAndTheImage)
{
    // The log names four of the 80 extra formats and counts the other 76, so none of them is kept,
    // while the texts and the default image of 4096 bytes are.
    const Peer owner({QStringLiteral("owner"), QStringLiteral("--extra"), QString::number(80)});
    ASSERT_TRUE(owner.started());
    OutputDispatcher dispatcher(clipboard, &reader);
    dictate(dispatcher);
    expectRestored(4096);
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("application/x-dictra-extra-0, application/x-dictra-extra-1, application/x-dictra-extra-2, "
                       "application/x-dictra-extra-3 and 76 more (more formats than a snapshot keeps)")))
        << log.text().toStdString();
}

TEST_F(ClipboardRestoreHostileX11Test, WithoutAnyFetchTheClipboardComesBackAfterTheLimit)
{
    const Peer owner({QStringLiteral("owner")});
    ASSERT_TRUE(owner.started());
    test::LateReaderInjector silent{QStringLiteral("true"), {}}; // fetches nothing
    OutputDispatcher dispatcher(clipboard, &silent);
    dispatcher.setRestoreClipboard(true);
    dispatcher.prepareForDelivery();
    // The snapshot is finished first so that its reading time does not count towards the measured
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.snapshotSettled(); }, 5000));
    QElapsedTimer sincePaste;
    dispatcher.insertText(kDictated);
    sincePaste.start();
    // Waits for the restore to become pending before waiting for its end; the second condition
    // alone would already hold before the paste.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dispatcher.restorePending(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatcher.restorePending(); }, 8000));
    // Checks the lower bound; the 8 s wait above is the upper one.
    EXPECT_GE(sincePaste.elapsed(), OutputDispatcher::kDefaultReadLimit.count());
    EXPECT_EQ(test::clipboardAs(QStringLiteral("UTF8_STRING")), hostile::plainText());
    EXPECT_TRUE(log.text().contains(QStringLiteral("No application fetched the pasted text")))
        << log.text().toStdString();
}

} // namespace
} // namespace dictra
