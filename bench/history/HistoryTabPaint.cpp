// SPDX-License-Identifier: MIT
#include "HistoryTabPaint.h"

#include "BenchSupport.h"
#include "core/APIKeyStore.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeKeySource.h"
#include "fakes/FakeSecretStore.h"
#include "platform/permissions/Permissions.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/SettingsModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace dictra::bench {

namespace {

// Both permissions read as granted and the requests do nothing, so the dashboard can be built
// without a desktop prompt through this object.
class NoPermissions final : public Permissions {
public:
    bool microphoneAuthorized() const override { return true; }
    bool keyboardAccessGranted() const override { return true; }
    void requestKeyboardAccess() override {}
    void openMicrophoneSettings() override {}
    void openKeyboardAccessSettings() override {}
};

// Counts the viewport's paints; the paint runs inside the filter, so a count means it is done.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The sendEvent below passes through this filter again. With m_inside set, that nested
        // paint goes on to the viewport instead of recursing without end.
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        ++paints;
        // The viewport has already painted through the nested event, so the original one is
        // stopped here; passing it on would paint twice.
        return true;
    }
    int paints = 0;

private:
    bool m_inside = false;
};

// Probes one pixel inside the top and bottom edges at the middle column. A list too short to reach
// the bottom never passes, and neither does an empty one.
bool rowsCoverViewport(const HistoryListView& list)
{
    const QRect area = list.viewport()->rect();
    const int x = area.center().x();
    return list.indexAt(QPoint(x, area.top() + 1)).isValid() && list.indexAt(QPoint(x, area.bottom() - 1)).isValid();
}

} // namespace

double historyTabFirstPaintMs(HistoryStore& store, int runs)
{
    // Declared ahead of the loop, so these outlive every view built on them.
    test::FakeKeySource keySource;
    HotkeyManager hotkeys(keySource);
    test::FakeSecretStore secrets;
    APIKeyStore keys(secrets, QStringLiteral("org.dictradesk.bench"));
    test::FakeClipboard clipboard;
    NoPermissions permissions;
    Settings stored;
    SettingsModel editCopy(stored, keys);
    std::vector<double> samples;
    // Optional breakdown on stderr, timed apart from the samples. The restart keeps the first
    // print out of the model's time.
    if (qEnvironmentVariableIsSet("DBG_PARTS")) {
        QElapsedTimer t;
        t.start();
        const auto groups = store.groupedByDate(store.shownEntries());
        std::fprintf(stderr, "grouping %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        HistoryListModel model;
        model.setGroups(groups);
        std::fprintf(stderr, "model %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    for (int run = 0; run < runs; ++run) {
        HistoryView view(store, hotkeys, editCopy, permissions, clipboard, {});
        view.resize(850, 600);
        view.show();
        // Handles the events of showing the window before the timer starts, so they don't count
        // towards the tab's time.
        QCoreApplication::processEvents();
        auto* list = view.findChild<HistoryListView*>();
        PaintCounter counter;
        list->viewport()->installEventFilter(&counter);
        QElapsedTimer timer;
        timer.start();
        view.setSelectedTab(HistoryView::historyTab);
        for (;;) {
            QCoreApplication::processEvents();
            // A paint can come before the rows are laid out, and rows can be in place before they
            // are painted, so both are required.
            if (counter.paints > 0 && rowsCoverViewport(*list))
                break;
            // One run without a full paint in 10 seconds gives up the whole measurement, dropping
            // the earlier samples.
            if (timer.elapsed() > 10000)
                return -1;
        }
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples).value_or(-1);
}

} // namespace dictra::bench
