// SPDX-License-Identifier: MIT
// OutputDispatcher::readSelection against fakes: the copy chord that goes with the focused
// application's paste chord, the selection found or not within the wait, and the user's
// clipboard given back in every case, with or without snapshots, never our marker left behind.
#include "DeliverText.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/FakeClock.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using namespace std::chrono_literals;

// Like the real backends, a snapshot goes back only while the clipboard holds what this object
// set last; another owner's copy keeps the clipboard.
class OwnerClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override { return set(text); }
    bool setTransientText(const QString& text) override { return set(text); }
    QString text() const override { return m_text; }
    bool supportsSnapshots() const override { return snapshots; }
    void takeSnapshot() override { m_snapshot = m_text; }
    bool restoreSnapshot() override
    {
        const std::optional<QString> kept = std::exchange(m_snapshot, std::nullopt);
        if (!kept || !m_ours || snapshotFails)
            return false;
        m_text = *kept;
        m_ours = false;
        ++restores;
        return true;
    }
    void dropSnapshot() override { m_snapshot.reset(); }

    // Another application takes the clipboard.
    void copiedByApplication(const QString& text)
    {
        m_text = text;
        m_ours = false;
    }

    bool snapshots = true;
    bool snapshotFails = false;
    int restores = 0;
    QStringList written;

private:
    bool set(const QString& text)
    {
        m_text = text;
        m_ours = true;
        written << text;
        return true;
    }

    QString m_text;
    bool m_ours = false;
    std::optional<QString> m_snapshot;
};

// The focused application: its copy chord copies what is selected, if anything.
class ApplicationInjector final : public KeystrokeInjector {
public:
    explicit ApplicationInjector(OwnerClipboard& clipboard) : m_clipboard(clipboard) {}
    bool canPost() const override { return true; }
    PasteStep beginPaste() override
    {
        posted << chord;
        const bool copy =
            chord == PasteChord::ctrlC || chord == PasteChord::ctrlShiftC || chord == PasteChord::ctrlInsert;
        if (copy && (!selected.isEmpty() || copiesEmpty))
            m_clipboard.copiedByApplication(selected);
        return PasteStep::done(true);
    }
    void setPasteChord(PasteChord c) override { chord = c; }
    QStringList focusedApplication() const override { return focused; }

    QStringList focused;
    QString selected;
    bool copiesEmpty = false; // with nothing selected, the copy still takes the clipboard
    PasteChord chord = PasteChord::ctrlV;
    QList<PasteChord> posted;

private:
    OwnerClipboard& m_clipboard;
};

struct Read {
    bool arrived = false;
    QString text;
    bool found = false;
    qint64 elapsedMs = 0;
};

class SelectionReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        dispatcher.setScheduler([](std::chrono::milliseconds, std::function<void()> then) { then(); });
        clipboard.copiedByApplication(QStringLiteral("the user's own clipboard"));
    }

    Read read()
    {
        Read result;
        QElapsedTimer timer;
        timer.start();
        const auto connection =
            QObject::connect(&dispatcher, &OutputDispatcher::selectionRead, [&](const QString& text, bool found) {
                result = {true, text, found, timer.elapsed()};
            });
        dispatcher.readSelection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.arrived; }, 3000)) << "no outcome in time";
        QObject::disconnect(connection);
        return result;
    }

    OwnerClipboard clipboard;
    ApplicationInjector injector{clipboard};
    test::FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    OutputDispatcher dispatcher{clipboard, &injector, clock};
};

TEST_F(SelectionReadTest, TheCopyChordMatchesTheApplicationAndTheClipboardComesBack)
{
    struct Case {
        QStringList application;
        QString selected;
        PasteChord chord;
    };
    const Case cases[] = {
        // Not known (Wayland): it may be a terminal, where Ctrl+C would interrupt its program.
        {{}, QStringLiteral("Dear team, the meeting moves."), PasteChord::ctrlInsert},
        {{QStringLiteral("gedit"), QStringLiteral("Gedit")}, QStringLiteral("line one\nline two"), PasteChord::ctrlC},
        // A terminal: Ctrl+C would interrupt its program.
        {{QStringLiteral("kitty"), QStringLiteral("kitty")}, QStringLiteral("ls -la"), PasteChord::ctrlShiftC},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, QStringLiteral("make"), PasteChord::ctrlInsert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        injector.posted.clear();
        injector.focused = c.application;
        injector.selected = c.selected;
        const int restoresBefore = clipboard.restores;
        const Read result = read();
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.text, c.selected);
        EXPECT_EQ(injector.posted, QList<PasteChord>{c.chord});
        EXPECT_EQ(clipboard.text(), QStringLiteral("the user's own clipboard"));
        EXPECT_EQ(clipboard.restores, restoresBefore + 1);
        EXPECT_FALSE(dispatcher.readingSelection());
    }
}

TEST_F(SelectionReadTest, NoChangeWithinTheWaitIsNoSelectionAndTheClipboardStillComesBack)
{
    injector.selected.clear();
    const Read result = read();
    EXPECT_FALSE(result.found);
    EXPECT_GE(result.elapsedMs, OutputDispatcher::kSelectionWait.count());
    EXPECT_LT(result.elapsedMs, 2000);
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's own clipboard"));
    EXPECT_EQ(clipboard.restores, 1);
}

TEST_F(SelectionReadTest, AnEmptyCopyIsNoSelection)
{
    // As a terminal answers its copy keystroke with nothing selected: it takes the clipboard
    // with an empty text.
    injector.focused = {QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")};
    injector.selected.clear();
    injector.copiesEmpty = true;
    const Read result = read();
    EXPECT_FALSE(result.found);
    EXPECT_LT(result.elapsedMs, OutputDispatcher::kSelectionWait.count()) << "told at once, not after the wait";
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's own clipboard"));
}

TEST_F(SelectionReadTest, SelectingTheSameTextAsTheClipboardIsStillASelection)
{
    // The marker tells the copy from the clipboard as it was, even when both hold the same text.
    injector.selected = QStringLiteral("the user's own clipboard");
    const Read result = read();
    EXPECT_TRUE(result.found);
    EXPECT_LT(result.elapsedMs, OutputDispatcher::kSelectionWait.count());
}

TEST_F(SelectionReadTest, WithoutSnapshotsTheTextComesBackAndAFailedRestoreLeavesNoMarker)
{
    clipboard.snapshots = false;
    injector.selected = QStringLiteral("selected");
    EXPECT_TRUE(read().found);
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's own clipboard"));

    clipboard.snapshots = true;
    clipboard.snapshotFails = true;
    EXPECT_TRUE(read().found);
    EXPECT_EQ(clipboard.text(), QStringLiteral("selected")) << "as after a copy by hand";
    injector.selected.clear();
    EXPECT_FALSE(read().found);
    EXPECT_FALSE(clipboard.text().startsWith(QLatin1String("dictradesk-selection-"))) << clipboard.text().toStdString();
}

TEST_F(SelectionReadTest, ThePasteOfTheResultFollowsAndTheReadingHoldsDeliveriesBack)
{
    injector.selected = QStringLiteral("old text");
    QSignalSpy reads(&dispatcher, &OutputDispatcher::selectionRead);
    dispatcher.readSelection();
    // A second read while one runs finds nothing at once; a delivery meanwhile is debounced.
    dispatcher.readSelection();
    ASSERT_EQ(reads.count(), 1);
    EXPECT_FALSE(reads.first().at(1).toBool());
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("too early")).kind, OutputResult::Kind::debounced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.count() == 2; }, 3000));
    EXPECT_EQ(reads.at(1).at(0).toString(), QStringLiteral("old text"));
    EXPECT_TRUE(reads.at(1).at(1).toBool());
    clock.advanceMs(1000);
    EXPECT_EQ(test::deliverText(dispatcher, QStringLiteral("new text")).kind, OutputResult::Kind::pasted);
    EXPECT_EQ(injector.posted.last(), PasteChord::ctrlV);
}

} // namespace
} // namespace dictra
