// SPDX-License-Identifier: MIT
// The history tab's tools: the search field (as you type, from the keyboard, its count announced
// and matches marked), the retention choice that asks before deleting, and the export.
#include "DashboardTestSupport.h"
#include "SampleHistory.h"
#include "core/settings/Settings.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryTab.h"
#include "ui/dashboard/HistoryToolbar.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/TextLabel.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

using test::fixedNow;

// Runs the event loop until done() holds; false after the deadline.
template <typename Done> bool waitUntil(Done done, int ms = 5000)
{
    // One deadline covers the whole wait. The condition is tested before the deadline, so one that
    // already holds succeeds even when no time is left.
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Waiting this way keeps delivering events, so timers and queued signals that done()
        // depends on can run between two checks. A plain sleep would hold them up.
        QTest::qWait(10);
    }
    return true;
}

// open() builds the models first and then the view, which is handed references to them. The
// members are declared in the same order, so the view is destroyed before the models it uses. The
// tab and tools pointers belong to the view's widget tree, are null until open() has run and are
// valid only as long as that view.
class HistoryToolsTest : public ::testing::Test {
protected:
    // Preferences are cleared before each case, so a retention period stored by one cannot reach
    // the next. A setting that has to hold while the history loads must be written after this and
    // before open().
    void SetUp() override { test::clearPreferences(); }

    void open(const QList<TranscriptionEntry>& seed)
    {
        models = std::make_unique<test::Models>(seed);
        view = std::make_unique<HistoryView>(*models->history, *models->hotkeys, *models->editCopy, models->permissions,
                                             models->clipboard);
        view->resize(850, 600);
        view->show();
        view->setSelectedTab(HistoryView::historyTab);
        QCoreApplication::processEvents();
        tab = view->findChild<HistoryTab*>();
        tools = tab->toolbar();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (int row = 0; row < tab->model()->rowCount(); ++row) {
            // Day headers take up rows too, and entryAt() gives null for them, so only entries are
            // collected, in the order of the list.
            if (const TranscriptionEntry* entry = tab->model()->entryAt(row))
                texts << entry->text;
        }
        return texts;
    }
    QString labelText(const char* name) const { return view->findChild<TextLabel*>(QLatin1String(name))->text(); }

    std::unique_ptr<test::Models> models;
    std::unique_ptr<HistoryView> view;
    HistoryTab* tab = nullptr;
    HistoryToolbar* tools = nullptr;
};

TEST_F(HistoryToolsTest, TypingSearchesAndTheKeyboardReachesEverything)
{
    const QDateTime now = fixedNow();
    // Two of the three texts contain the searched word, once capitalized and once inside a longer
    // word, and they lie on different days.
    open({TranscriptionEntry::make(QStringLiteral("Invoice for Martina"), now.addSecs(-60)),
          TranscriptionEntry::make(QStringLiteral("Grocery list: oat milk"), now.addSecs(-120)),
          TranscriptionEntry::make(QStringLiteral("Send the invoices today"), now.addDays(-3))});
    ASSERT_EQ(shownTexts().size(), 3);

    // Ctrl+F from anywhere in the tab goes to the search field (shortcuts need the active window).
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    tab->listView()->setFocus();
    QTest::keyClick(tab->listView(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = tools->searchField();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    EXPECT_FALSE(search->accessibleName().isEmpty());

    QTest::keyClicks(search, QStringLiteral("invoice"));
    ASSERT_TRUE(waitUntil([&] { return shownTexts().size() == 2; })) << shownTexts().join('|').toStdString();
    EXPECT_EQ(shownTexts(), (QStringList{"Invoice for Martina", "Send the invoices today"}));
    EXPECT_EQ(labelText("entriesBadgeValue"), QStringLiteral("2"));
    EXPECT_EQ(labelText("historySearchResult"), QStringLiteral("2 found"));
    // The count is what a screen reader hears.
    EXPECT_EQ(view->findChild<TextLabel*>(QStringLiteral("historySearchResult"))->accessibleName(),
              QStringLiteral("2 entries found"));
    // The row is looked up by id because a day header stands above the entries, which makes list
    // rows and positions in the store differ.
    const QModelIndex first = tab->model()->index(tab->model()->rowOf(models->history->shownEntries().first().id));
    EXPECT_EQ(first.data(HistoryListModel::HighlightRole).toStringList(), QStringList{"invoice"});

    // The field now holds "invoice zebra". Two entries still contain the first word, so an empty
    // list shows that one matching word is not enough.
    QTest::keyClicks(search, QStringLiteral(" zebra"));
    ASSERT_TRUE(waitUntil([&] { return shownTexts().isEmpty(); }));
    EXPECT_EQ(labelText("historyEmptyTitle"), QStringLiteral("No entries match your search"));

    // Escape empties the field and shows everything again; Down goes on to the list.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shownTexts().size() == 3; }));
    EXPECT_TRUE(labelText("historySearchResult").isEmpty());
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return tab->listView()->hasFocus(); }));
}

TEST_F(HistoryToolsTest, LoweringRetentionAsksFirstAndKeepsTheFigures)
{
    // The store takes its retention period when the models are built, so this has to be saved
    // before open(). With 365 days, the entries aged 40 and 100 days survive loading.
    Settings().setValue(Setting::historyRetentionDays, 365);
    const QDateTime now = fixedNow();
    open({TranscriptionEntry::make(QStringLiteral("today"), now.addSecs(-60)),
          TranscriptionEntry::make(QStringLiteral("last month"), now.addDays(-40)),
          TranscriptionEntry::make(QStringLiteral("last quarter"), now.addDays(-100))});
    QComboBox* picker = tools->retentionPicker();
    EXPECT_FALSE(picker->accessibleName().isEmpty());
    EXPECT_EQ(HistoryToolbar::daysAt(picker->currentIndex()), 365);
    const int thirty = picker->findText(QStringLiteral("Keep history for 30 days"));
    ASSERT_GE(thirty, 0);

    // Keep them: nothing is deleted and the picker shows the setting again.
    picker->setCurrentIndex(thirty);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it to play that part.
    emit picker->activated(thirty);
    ASSERT_TRUE(tools->confirmBar()->isVisible());
    // At 30 days the entries aged 40 and 100 days would go and today's would stay, hence two.
    EXPECT_TRUE(tools->confirmBar()->findChild<TextLabel*>()->text().startsWith(QStringLiteral("2 entries")));
    tools->confirmBar()->findChild<QPushButton*>(QStringLiteral("historyRetentionKeep"))->click();
    EXPECT_FALSE(tools->confirmBar()->isVisible());
    EXPECT_EQ(models->history->entries().size(), 3);
    EXPECT_EQ(HistoryToolbar::daysAt(picker->currentIndex()), 365);

    // Delete them.
    picker->setCurrentIndex(thirty);
    emit picker->activated(thirty);
    tools->confirmBar()->findChild<QPushButton*>(QStringLiteral("historyRetentionDelete"))->click();
    EXPECT_EQ(models->history->entries().size(), 1);
    EXPECT_EQ(models->history->retentionDays(), 30);
    EXPECT_EQ(shownTexts(), QStringList{"today"});
    EXPECT_EQ(labelText("historySubtitle"), QStringLiteral("Your transcriptions from the last 30 days"));
    // The home figure still counts all three dictations, although only one entry is left in the
    // history.
    EXPECT_EQ(labelText("transcriptionsValue"), QStringLiteral("3"));

    // Raising it deletes nothing, so it asks nothing.
    const int always = picker->findText(QStringLiteral("Keep history forever"));
    picker->setCurrentIndex(always);
    emit picker->activated(always);
    EXPECT_FALSE(tools->confirmBar()->isVisible());
    // Zero days stands for keeping everything, so it counts as a raise from 30 although the number
    // is smaller.
    EXPECT_EQ(models->history->retentionDays(), 0);
}

TEST_F(HistoryToolsTest, ExportWritesTheShownEntriesInTheFormOfTheName)
{
    const QDateTime now = fixedNow();
    // The comma and the quotes force the CSV field to be quoted, with each inner quote doubled.
    open({TranscriptionEntry::make(QStringLiteral("alpha, \"one\""), now.addSecs(-60)),
          TranscriptionEntry::make(QStringLiteral("beta"), now.addSecs(-120))});
    QTemporaryDir dir;
    QSignalSpy exported(models->history.get(), &HistoryStore::exportFinished);
    const QString path = dir.filePath(QStringLiteral("history.csv"));
    // The name ends in .csv while the chosen filter says Markdown. The CSV header checked below
    // shows that the name decides.
    tools->exportTo(path, QStringLiteral("Markdown (*.md)"));
    // wait() only notices a signal that arrives while it runs, so this relies on the export
    // finishing after exportTo() has returned.
    ASSERT_TRUE(exported.wait(5000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("id,timestamp,text,wordCount,duration,model\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\"alpha, \"\"one\"\"\"")) << bytes.toStdString();
    EXPECT_TRUE(labelText("historyExportStatus").startsWith(QStringLiteral("Exported 2 entries to ")));

    // The folder does not exist, so the file cannot be created. A failed export must still emit
    // exportFinished, or the wait below would time out.
    tools->exportTo(dir.filePath(QStringLiteral("no/such/folder/x.md")), QString());
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_TRUE(labelText("historyExportStatus").startsWith(QStringLiteral("The history could not be exported")));
}

TEST_F(HistoryToolsTest, ALongHistoryReachesTheListAPageAtATimeAsItScrolls)
{
    Settings().setValue(Setting::historyRetentionDays, 0);
    open(test::sampleWeek(fixedNow(), 1500));
    HistoryListModel* model = tab->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int firstPage = model->rowCount();
    EXPECT_LT(firstPage, 1500);
    EXPECT_TRUE(model->canFetchMore({}));

    // A new dictation lands at the top while most rows are still to come.
    models->history->addEntry(QStringLiteral("fresh"));
    // Row 0 is the header of the day, so the newest entry is at row 1.
    EXPECT_EQ(model->entryAt(1)->text, QStringLiteral("fresh"));

    QScrollBar* bar = tab->listView()->verticalScrollBar();
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each page that arrives makes the list longer and moves the maximum down, so the bar
            // is pushed to the end again on every check until nothing is left to fetch.
            bar->setValue(bar->maximum());
            return !model->canFetchMore({});
        },
        10000));
    int entries = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        entries += model->entryAt(row) ? 1 : 0;
    // The 1500 sample entries and the fresh one; header rows are not counted.
    EXPECT_EQ(entries, 1501);
    // The oldest entry, reached by scrolling, can be deleted.
    const TranscriptionEntry oldest = *model->entryAt(model->rowCount() - 1);
    // The entry was copied out of the model beforehand, because its row is gone after this call
    // and its id is still needed below.
    view->deleteEntry(oldest);
    EXPECT_EQ(model->rowOf(oldest.id), -1);
    EXPECT_EQ(models->history->entries().size(), 1500);
}

} // namespace
} // namespace dictra
