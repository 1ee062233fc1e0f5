// SPDX-License-Identifier: MIT
// The dashboard: tabs, sidebar streak, home figures and recent rows, the history list's copy
// feedback and deletion.
#include "ui/dashboard/HistoryView.h"

#include "DashboardTestSupport.h"
#include "SampleHistory.h"
#include "ui/common/Design.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryTab.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/TextLabel.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace dictra {
namespace {

using test::fixedNow;

// The fixture shows a HistoryView on test models and counts its recording requests. The view is
// declared after the models it refers to, so it is destroyed first. The helpers look widgets up by
// object name or type on each call, so they follow a view that was built anew, but they need
// build() to have run and the widget to exist.
class HistoryViewTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearPreferences(); }

    // The models are replaced before the view. A case that builds a second time must therefore
    // reset the view first, or the old view would for a moment refer to models that are already
    // destroyed.
    void build(const QList<TranscriptionEntry>& seed = {})
    {
        models = std::make_unique<test::Models>(seed);
        view = std::make_unique<HistoryView>(*models->history, *models->hotkeys, *models->editCopy, models->permissions,
                                             models->clipboard);
        QObject::connect(view.get(), &HistoryView::startRecordingRequested, [this] { ++recordings; });
        view->resize(850, 600);
        view->show();
        QCoreApplication::processEvents();
    }

    QString labelText(const char* name) const { return view->findChild<TextLabel*>(QLatin1String(name))->text(); }
    QList<RoundedBox*> recentRows() const { return view->findChildren<RoundedBox*>(QStringLiteral("recentEntryRow")); }
    HistoryTab* historyTab() const { return view->findChild<HistoryTab*>(); }
    // This reads the page from the stacked widget itself, so a case can check that what is on
    // screen agrees with what selectedTab() reports.
    QWidget* shownTab() const
    {
        return view->findChild<QStackedWidget*>(QStringLiteral("mainContent"))->currentWidget();
    }

    std::unique_ptr<test::Models> models;
    std::unique_ptr<HistoryView> view;
    int recordings = 0;
};

TEST_F(HistoryViewTest, SidebarItemsQuickActionsAndViewAllSwitchTabs)
{
    // The history must not be empty here, because the "view all" button clicked below is hidden
    // when there are no entries.
    build(test::sampleWeek(fixedNow(), 3));
    EXPECT_EQ(view->selectedTab(), HistoryView::homeTab);
    EXPECT_EQ(shownTab()->objectName(), QStringLiteral("homeTab"));

    // No step leads to the tab that is already open, so a control that does nothing fails its
    // step. The steps return to home before each of the two quick actions and the "view all"
    // button, so the order of the table matters.
    const struct {
        const char* control;
        QString tab;
        const char* shown;
    } steps[] = {
        {"sidebarItem_history", HistoryView::historyTab, "historyTab"},
        {"sidebarItem_settings", HistoryView::settingsTab, "settingsTab"},
        {"sidebarItem_home", HistoryView::homeTab, "homeTab"},
        {"historyAction", HistoryView::historyTab, "historyTab"},
        {"sidebarItem_home", HistoryView::homeTab, "homeTab"},
        {"settingsAction", HistoryView::settingsTab, "settingsTab"},
        {"sidebarItem_home", HistoryView::homeTab, "homeTab"},
        {"viewAllButton", HistoryView::historyTab, "historyTab"},
    };
    for (const auto& step : steps) {
        auto* control = view->findChild<ClickableBox*>(QLatin1String(step.control));
        ASSERT_NE(control, nullptr) << step.control;
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(view->selectedTab(), step.tab) << step.control;
        EXPECT_EQ(shownTab()->objectName(), QLatin1String(step.shown)) << step.control;
    }

    // An unknown tab name leads to the home page. The last step left the history tab open, so the
    // view must really have moved for this to hold.
    view->setSelectedTab(QStringLiteral("statistics"));
    EXPECT_EQ(shownTab()->objectName(), QStringLiteral("homeTab"));

    // The view does not record by itself: it emits a request, which the fixture counts.
    QTest::mouseClick(view->findChild<ClickableBox*>(QStringLiteral("recordAction")), Qt::LeftButton);
    EXPECT_EQ(recordings, 1);
}

TEST(StreakMotivation, FollowsTheTable)
{
    // The rows test both ends of each band: 1 to 2, 3 to 6, 7 to 13, 14 to 29, and 30 upwards. A
    // streak of zero has no text. A limit that is off by one fails at the edge concerned.
    const struct {
        int streak;
        const char* text;
    } cases[] = {{0, ""},
                 {1, "Great start!"},
                 {2, "Great start!"},
                 {3, "Building momentum!"},
                 {6, "Building momentum!"},
                 {7, "One week strong!"},
                 {13, "One week strong!"},
                 {14, "On fire! Keep going!"},
                 {29, "On fire! Keep going!"},
                 {30, "Incredible! \xF0\x9F\x94\xA5"},
                 {100, "Incredible! \xF0\x9F\x94\xA5"}};
    // Some texts hold UTF-8 bytes written as escapes, so they have to be read with fromUtf8() to
    // compare equal.
    for (const auto& c : cases)
        EXPECT_EQ(HistoryView::streakMotivation(c.streak), QString::fromUtf8(c.text)) << c.streak;
}

TEST_F(HistoryViewTest, StreakIndicatorShowsTheStoreStreak)
{
    // With no entries the count shows 0 and the motivation label is hidden, but it still exists
    // and can be looked up.
    build();
    EXPECT_EQ(labelText("streakCount"), QStringLiteral("0"));
    EXPECT_FALSE(view->findChild<TextLabel*>(QStringLiteral("streakMotivation"))->isVisible());
    auto* indicator = view->findChild<RoundedBox*>(QStringLiteral("streakIndicator"));
    EXPECT_EQ(indicator->look().fill, Design::SystemColors::white());

    // Today, yesterday and the day before: three days, and it redraws when the store changes.
    view.reset();
    build({TranscriptionEntry::make(QStringLiteral("a"), fixedNow().addSecs(-60)),
           TranscriptionEntry::make(QStringLiteral("b"), fixedNow().addDays(-1)),
           TranscriptionEntry::make(QStringLiteral("c"), fixedNow().addDays(-2))});
    EXPECT_EQ(labelText("streakCount"), QStringLiteral("3"));
    EXPECT_EQ(labelText("streakMotivation"), QStringLiteral("Building momentum!"));
    EXPECT_TRUE(view->findChild<TextLabel*>(QStringLiteral("streakMotivation"))->isVisible());
    // The first entry is the newest and the only one from today. The streak drops from 3 to 2 and
    // not to 0, so a day that has no entry yet does not break the run that ended yesterday.
    view->deleteEntry(models->history->entries().first());
    EXPECT_EQ(labelText("streakCount"), QStringLiteral("2"));
}

TEST_F(HistoryViewTest, HomeShowsFiguresAndAtMostFiveRecentRows)
{
    build();
    EXPECT_TRUE(recentRows().isEmpty());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("recentEmptyBox"))->isVisible());
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("viewAllButton"))->isVisible());
    EXPECT_EQ(labelText("recentEmptyHint"), QStringLiteral("Hold Control + Space to start dictating"));
    EXPECT_EQ(labelText("timeSavedValue"), QStringLiteral("0 min"));
    // The key is changed on the hotkey manager directly and not through the settings, so the hint
    // has to follow the manager.
    models->hotkeys->setHotkey(HotkeyType::fnKey);
    EXPECT_EQ(labelText("recentEmptyHint"), QStringLiteral("Hold Fn Key to start dictating"));

    // One count lies below the limit of five rows and one above it: 3 entries give 3 rows, 12 give
    // 5. The figure beside them counts the whole history in both cases.
    for (const int count : {3, 12}) {
        // The old view has to go before build() replaces the models it refers to.
        view.reset();
        build(test::sampleWeek(fixedNow(), count));
        EXPECT_EQ(recentRows().size(), std::min(count, 5)) << count;
        EXPECT_EQ(labelText("transcriptionsValue"), QString::number(count));
        EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("viewAllButton"))->isVisible());
    }

    // Copying a recent row puts its text on the clipboard, twice if clicked twice.
    auto* copy = view->findChild<ClickableBox*>(QStringLiteral("recentCopyButton"));
    QTest::mouseClick(copy, Qt::LeftButton);
    QTest::mouseClick(copy, Qt::LeftButton);
    // The fake clipboard keeps a list of its writes, so the second click shows up even though it
    // copies the same text.
    EXPECT_EQ(models->clipboard.writes,
              QStringList({models->history->entries().first().text, models->history->entries().first().text}));
    // Copying on the home tab leaves the copied mark unset; the cases for the history list below
    // check that mark.
    EXPECT_FALSE(view->copiedEntryId().has_value());

    // A thousand words and more: bare digits.
    const QString longText = QStringLiteral("word ").repeated(1234).trimmed();
    // The text has 1234 words, so the total passes one thousand, the point from which a grouped
    // number would contain a comma. The label is compared with the store's own total, which
    // includes the sample entries as well.
    models->history->addEntry(longText);
    EXPECT_EQ(labelText("totalWordsValue"), QString::number(models->history->totalWords()));
    EXPECT_FALSE(labelText("totalWordsValue").contains(QLatin1Char(',')));
    EXPECT_EQ(recentRows().size(), 5);
}

TEST_F(HistoryViewTest, HomeShowsThisMonthsMinutesAndTheirEstimatedCost)
{
    // These variables affect how the cost is shown, as the last part of this case demonstrates.
    // Values from the developer's environment would change the expected labels, so they are
    // removed before the view is built.
    qunsetenv("DICTRADESK_API_BASE_URL");
    qunsetenv("DICTRADESK_SERVICE_KIND");
    const QDateTime lastMonth = fixedNow().addMonths(-1);
    // The 6000 seconds are 100 minutes, dated one month before the fixed day. They would be plain
    // to see in the figures if an earlier month were counted.
    build({TranscriptionEntry::make(QStringLiteral("older"), lastMonth, 6000.0, QStringLiteral("gpt-transcribe"))});
    EXPECT_EQ(labelText("monthMinutesValue"), QStringLiteral("0 min"));
    EXPECT_EQ(labelText("monthCostValue"), QStringLiteral("$0.00"));

    // Durations are in seconds: 1200 and 600 make 20 and 10 minutes, 30 together. The two models
    // have different prices, so the cost is 0.09 + 0.17 = 0.26 and cannot come from a single rate.
    models->history->addEntry(QStringLiteral("one"), 1200.0, QStringLiteral("gpt-transcribe"));
    models->history->addEntry(QStringLiteral("two"), 600.0, QStringLiteral("gpt-live-transcribe"));
    EXPECT_EQ(labelText("monthMinutesValue"), QStringLiteral("30 min"));
    // 20 min × $0.0045 + 10 min × $0.017
    EXPECT_EQ(labelText("monthCostValue"), QStringLiteral("$0.26"));
    EXPECT_TRUE(labelText("monthCostNote").startsWith(QStringLiteral("At OpenAI's prices of ")));

    // Minutes of a model without a price are counted and named, not priced.
    models->history->addEntry(QStringLiteral("three"), 180.0, QStringLiteral("whisper-large-v3"));
    // The 180 seconds add 3 minutes to the 30, while the cost stays where it was.
    EXPECT_EQ(labelText("monthMinutesValue"), QStringLiteral("33 min"));
    EXPECT_EQ(labelText("monthCostValue"), QStringLiteral("$0.26"));
    EXPECT_TRUE(labelText("monthCostNote").contains(QStringLiteral("3.0 min of models without a known price")));

    // A compatible server: minutes only.
    qputenv("DICTRADESK_API_BASE_URL", "http://127.0.0.1:9/v1");
    // The figures are worked out again when an entry is added, so the variable only has to be set
    // during this call. The labels checked below keep that result after it has been removed.
    models->history->addEntry(QStringLiteral("four"), 60.0, QStringLiteral("gpt-transcribe"));
    qunsetenv("DICTRADESK_API_BASE_URL");
    EXPECT_EQ(labelText("monthMinutesValue"), QStringLiteral("34 min"));
    // The dash replaces the whole amount, including the 0.26 that was shown for the earlier
    // entries.
    EXPECT_EQ(labelText("monthCostValue"), QStringLiteral("–"));
    EXPECT_EQ(labelText("monthCostNote"), QStringLiteral("The server in use sets its own prices: minutes only."));
}

TEST_F(HistoryViewTest, TranscribeAFileFromTheButtonOrByDroppingOneFile)
{
    build();
    QStringList requested;
    QObject::connect(view.get(), &HistoryView::transcribeFileRequested,
                     [&](const QString& path) { requested << path; });
    auto* button = view->findChild<ClickableBox*>(QStringLiteral("transcribeFileAction"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->accessibleName().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    // The list must hold exactly one request with an empty path. An empty list would mean that the
    // click did nothing.
    EXPECT_EQ(requested, QStringList{QString()}) << "the button asks for a file";

    const struct {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
    } drops[] = {
        {"one local file", {QUrl::fromLocalFile(QStringLiteral("/tmp/talk.mp4"))}, true},
        {"two files",
         {QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.mp3"))},
         false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/talk.mp3"))}, false},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        requested.clear();
        // The events below keep only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(drop.urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out refused, so it can only end up accepted if the view accepts it.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(view.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), drop.accepted);
        // The drop is sent even when the drag was refused, which a real drag would not do. This
        // way the drop handler has to turn down two files or a web address by itself.
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &dropped);
        // An accepted drop asks for the plain local path and not the URL, such as /tmp/talk.mp4.
        EXPECT_EQ(requested, drop.accepted ? QStringList{drop.urls.constFirst().toLocalFile()} : QStringList());
    }
}

// This adds the open history tab to the base fixture. The list and model pointers belong to the
// view and are set by open(). The model tester is a member of this derived class, so it is
// destroyed before the view and the model it watches.
class HistoryListTest : public HistoryViewTest {
protected:
    void open(const QList<TranscriptionEntry>& seed)
    {
        build(seed);
        view->setSelectedTab(HistoryView::historyTab);
        QCoreApplication::processEvents();
        list = historyTab()->listView();
        model = historyTab()->model();
        // Every change the cases below cause is checked against the item-model rules too; a
        // breach stops the run.
        tester =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Rows are found by id, since day headers shift them against the store's order. An index is
    // good only until the model changes, so the cases ask again after each change.
    QModelIndex rowOf(const TranscriptionEntry& entry) const { return model->index(model->rowOf(entry.id)); }

    // Clicks the copy button of a row where the pointer would, found through the delegate.
    void clickCopy(const QModelIndex& index)
    {
        // The row has to be inside the viewport to be clicked, and its rectangle is read only
        // after the scrolling has been processed.
        list->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect rect = list->visualRect(index);
        for (int x = rect.right(); x > rect.left(); --x) {
            // Every second pixel row is enough to find the button and halves the number of hit
            // tests. The columns are tried one by one from the right, and the first hit is
            // clicked.
            for (int y = rect.top(); y < rect.bottom(); y += 2) {
                if (list->rowDelegate()->hitTest(rect, index, {x, y}) == HistoryRowDelegate::Part::copy) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, {x, y});
                    return;
                }
            }
        }
        ADD_FAILURE() << "no copy button in row " << index.row();
    }

    // The labels are collected from top to bottom, so comparing the list checks both which day
    // groups exist and their order.
    QStringList headers() const
    {
        QStringList labels;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(HistoryListModel::KindRole).toInt() ==
                int(HistoryListModel::ItemKind::dayHeader))
                labels << model->index(row).data().toString();
        }
        return labels;
    }

    HistoryListView* list = nullptr;
    HistoryListModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(HistoryListTest, CopyMarkBelongsToOneRowAndClearsAfterItsDuration)
{
    open(test::sampleWeek(fixedNow(), 6));
    // Entries are copied out of the store so that their ids and texts stay at hand for the checks
    // below.
    const TranscriptionEntry a = models->history->entries()[0];
    const TranscriptionEntry b = models->history->entries()[1];

    // A's mark lasts 100 ms, B's (copied right after) 600 ms.
    view->setCopyFeedbackDurationMs(100);
    clickCopy(rowOf(a));
    EXPECT_EQ(view->copiedEntryId(), a.id);
    EXPECT_TRUE(rowOf(a).data(HistoryListModel::CopiedRole).toBool());
    // The duration counts for copies made from now on. A's timer is already running with 100 ms
    // and is not extended.
    view->setCopyFeedbackDurationMs(600);
    clickCopy(rowOf(b));
    EXPECT_EQ(view->copiedEntryId(), b.id);
    EXPECT_FALSE(rowOf(a).data(HistoryListModel::CopiedRole).toBool());
    EXPECT_TRUE(rowOf(b).data(HistoryListModel::CopiedRole).toBool());
    EXPECT_EQ(models->clipboard.writes, QStringList({a.text, b.text}));

    // A's timer runs out first and leaves B's mark alone (a marker started after A's timer fires
    // after it, and long before B's); B's clears it.
    std::optional<QUuid> markedAfterA;
    // At 300 ms A's 100 ms are over and B's 600 ms are not. No value in the optional means this
    // timer has not fired yet, while a null id means it fired and found no mark, as it would if
    // A's timer had cleared B's.
    QTimer::singleShot(300, view.get(), [&] { markedAfterA = view->copiedEntryId().value_or(QUuid()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return markedAfterA.has_value(); }, 5000));
    EXPECT_EQ(markedAfterA, b.id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->copiedEntryId().has_value(); }, 5000));
    EXPECT_FALSE(rowOf(b).data(HistoryListModel::CopiedRole).toBool());
}

TEST_F(HistoryListTest, DeletingRemovesRowsThenGroupsThenShowsTheEmptyState)
{
    open({TranscriptionEntry::make(QStringLiteral("one"), fixedNow().addSecs(-60)),
          TranscriptionEntry::make(QStringLiteral("two words"), fixedNow().addSecs(-120)),
          TranscriptionEntry::make(QStringLiteral("three little words"), fixedNow().addDays(-1))});
    EXPECT_EQ(headers(), QStringList({QStringLiteral("TODAY"), QStringLiteral("YESTERDAY")}));
    EXPECT_EQ(labelText("entriesBadgeValue"), QStringLiteral("3"));
    EXPECT_EQ(labelText("wordsBadgeValue"), QStringLiteral("6"));
    EXPECT_EQ(rowOf(models->history->entries()[0]).data(HistoryListModel::WordCountRole).toInt(), 1);

    // The third entry is yesterday's only one, so its header goes with it. Three rows remain, one
    // header and two entries, and the words fall from 6 to 3.
    list->clickPart(rowOf(models->history->entries()[2]), HistoryRowDelegate::Part::remove);
    EXPECT_EQ(headers(), QStringList({QStringLiteral("TODAY")}));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(labelText("entriesBadgeValue"), QStringLiteral("2"));
    EXPECT_EQ(labelText("wordsBadgeValue"), QStringLiteral("3"));

    // The first entry is read again on each round because every removal changes the list. With the
    // last one the header of today disappears too, which leaves no rows at all.
    while (!models->history->entries().isEmpty())
        list->clickPart(rowOf(models->history->entries().first()), HistoryRowDelegate::Part::remove);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(labelText("entriesBadgeValue"), QStringLiteral("0"));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("historyEmptyState"))->isVisible());
    EXPECT_EQ(labelText("historyEmptyHint"),
              QStringLiteral("Hold Control + Space to start dictating.\nYour transcriptions will appear here."));
}

TEST_F(HistoryListTest, NewEntriesArriveWhileTheTabIsOpen)
{
    open({});
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("historyEmptyState"))->isVisible());
    // The entry goes into the store and the view is not touched, so the header, the list and the
    // badge have to follow the store by themselves.
    models->history->addEntry(QStringLiteral("fresh from the microphone"));
    EXPECT_EQ(headers(), QStringList({QStringLiteral("TODAY")}));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(labelText("entriesBadgeValue"), QStringLiteral("1"));
}

TEST_F(HistoryListTest, AnEntryWrittenInAStyleNamesItInItsTooltip)
{
    QList<TranscriptionEntry> seed = test::sampleWeek(fixedNow(), 3);
    // Only this entry has an original text, so its tooltip has two lines. The other two have a
    // style alone and get one line.
    seed[0].originalText = QStringLiteral("um dear miss roe");
    seed[0].style = QStringLiteral("formal");
    seed[1].style = QStringLiteral("verbatim");
    seed[2].style = QStringLiteral("shouty"); // written by a later version: shown as stored
    open(seed);
    // Entries are looked up by their style, so the case does not depend on the order in which the
    // store keeps them. The text returned for a missing style makes a failed comparison readable.
    const auto tooltipOf = [&](const QString& style) {
        for (const TranscriptionEntry& entry : models->history->entries()) {
            if (entry.style == style)
                return rowOf(entry).data(Qt::ToolTipRole).toString();
        }
        return QStringLiteral("<no entry>");
    };
    EXPECT_EQ(tooltipOf(QStringLiteral("formal")), QStringLiteral("What you said: um dear miss roe\nStyle: Formal"));
    EXPECT_EQ(tooltipOf(QStringLiteral("verbatim")), QStringLiteral("Style: Verbatim (not tidied)"));
    EXPECT_EQ(tooltipOf(QStringLiteral("shouty")), QStringLiteral("Style: shouty"));
}

TEST_F(HistoryListTest, ATidiedEntryShowsAndCopiesWhatWasSaid)
{
    QList<TranscriptionEntry> seed = test::sampleWeek(fixedNow(), 2);
    seed[0].originalText = QStringLiteral("um so we meet at three, no, at four");
    open(seed);
    const auto& entries = models->history->entries();
    // The tidied entry is found by its content, not by its position in the seed.
    const auto found =
        std::find_if(entries.begin(), entries.end(), [](const auto& e) { return !e.originalText.isEmpty(); });
    ASSERT_NE(found, entries.end());
    const TranscriptionEntry tidied = *found;
    // There are just two entries, so the other one is at index 1 if the match came first and at
    // index 0 if not.
    const TranscriptionEntry other = entries[found == entries.begin() ? 1 : 0];
    const QModelIndex index = rowOf(tidied);
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
              QStringLiteral("What you said: um so we meet at three, no, at four"));
    EXPECT_TRUE(rowOf(other).data(Qt::ToolTipRole).toString().isEmpty());

    // From the keyboard: the menu key on the current entry.
    list->setFocus();
    // A keyboard menu event applies to the current entry, so the right row has to be made current
    // first.
    list->setCurrentIndex(index);
    const QPoint at = list->visualRect(index).center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
    // The menu can be looked up right after this call, so it must open without blocking; a menu
    // that ran its own event loop here would stop the test.
    QCoreApplication::sendEvent(list->viewport(), &key);
    auto* menu = list->findChild<QMenu*>(QStringLiteral("historyEntryMenu"));
    ASSERT_TRUE(menu);
    auto* copy = menu->findChild<QAction*>(QStringLiteral("copyOriginalAction"));
    ASSERT_TRUE(copy);
    copy->trigger();
    // With no writes at all, value() gives an empty string for index -1, so the comparison fails
    // instead of going out of range.
    EXPECT_EQ(models->clipboard.writes.value(models->clipboard.writes.size() - 1), tidied.originalText);
    menu->close();

    // An entry that was not tidied has no such menu.
    QContextMenuEvent plain(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
    // The event still carries the position of the tidied row, while the current entry is now the
    // other one. No menu may open, so the current entry decides and not the position.
    list->setCurrentIndex(rowOf(other));
    QCoreApplication::processEvents();
    // The menu closed above may still be a child of the list, so the number of menus is compared
    // before and after, rather than expecting none.
    const int menus = int(list->findChildren<QMenu*>(QStringLiteral("historyEntryMenu")).size());
    QCoreApplication::sendEvent(list->viewport(), &plain);
    EXPECT_EQ(int(list->findChildren<QMenu*>(QStringLiteral("historyEntryMenu")).size()), menus);
}

TEST_F(HistoryListTest, AnEditShowsWhatWasAskedAndCopiesTheOriginal)
{
    QList<TranscriptionEntry> seed = test::sampleWeek(fixedNow(), 2);
    seed[0].text = QStringLiteral("Could you please send me the numbers?");
    // The kind makes isEdit() true. For such an entry the tooltip shows the instruction and the
    // selected text, and the menu copies the selection, where a tidied entry offers its original
    // text.
    seed[0].kind = QString::fromLatin1(TranscriptionEntry::kEditKind);
    seed[0].instruction = QStringLiteral("make this more polite");
    seed[0].selection = QStringLiteral("Send me the numbers.");
    open(seed);
    const auto& entries = models->history->entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.isEdit(); });
    ASSERT_NE(found, entries.end());
    const TranscriptionEntry edit = *found;
    const QModelIndex index = rowOf(edit);
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
              QStringLiteral("You asked: make this more polite\nThe original: Send me the numbers."));
    list->setFocus();
    list->setCurrentIndex(index);
    const QPoint at = list->visualRect(index).center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &key);
    auto* menu = list->findChild<QMenu*>(QStringLiteral("historyEntryMenu"));
    ASSERT_TRUE(menu);
    auto* copy = menu->findChild<QAction*>(QStringLiteral("copyOriginalAction"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy the original"));
    copy->trigger();
    EXPECT_EQ(models->clipboard.writes.value(models->clipboard.writes.size() - 1), edit.selection);
    menu->close();
}

TEST_F(HistoryListTest, HoveredTextBecomesASelectableLabel)
{
    open(test::sampleWeek(fixedNow(), 4));
    const QModelIndex index = rowOf(models->history->entries()[0]);
    // The pointer has to be over the text itself, so the delegate is asked for that part of the
    // row.
    const QRect text = list->rowDelegate()->textRect(list->visualRect(index), index);
    // The pointer reaches the window once the window manager has put it on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QLabel* label = nullptr;
    const QDeadlineTimer deadline(5000);
    // The move is repeated because one sent too early may have no effect. indexWidget() gives null
    // until the label has been made, and the cast passes the null on, so the loop continues until
    // then or until the deadline.
    while (!label && !deadline.hasExpired()) {
        QTest::mouseMove(list->viewport(), text.center());
        QTest::qWait(20);
        label = qobject_cast<QLabel*>(list->indexWidget(index));
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), models->history->entries()[0].text);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(HistoryWindow, HasItsSizeTitleAndFlags)
{
    // This case has no fixture, so it has to clear the preferences itself before the models read
    // them.
    test::clearPreferences();
    // The window is given references to these models, so they are declared first and outlive it.
    test::Models models;
    HistoryWindow window(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard, {});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dictra"));
    EXPECT_EQ(window.size(), QSize(850, 600));
    EXPECT_EQ(window.minimumSize(), QSize(700, 500));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    window.present();
    window.close();
    // Closing must only hide the window. Deleting itself on close would also be fatal here, since
    // this window lives on the stack.
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
}

} // namespace
} // namespace dictra
