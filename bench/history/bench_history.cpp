// SPDX-License-Identifier: MIT
// The main thread's cost of one HistoryStore::addEntry with 1,000 and 10,000 stored entries
// (the encoding and the write run on the writer's thread), and the time that thread takes to
// write 10,000 entries. Run inside scripts/test-env.sh: it writes the preferences of the
// temporary session only.
#include "core/history/HistoryStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using dictra::HistoryStore;
using dictra::TranscriptionEntry;

void seed(int count)
{
    QList<TranscriptionEntry> entries;
    entries.reserve(count);
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = QStringLiteral("A typical dictated sentence of about twenty words, with a path like a/b and "
                                        "some punctuation, ends here.");
    for (int i = 0; i < count; ++i)
        entries << TranscriptionEntry::make(text, now.addSecs(-i * 30));
    dictra::prefs::writeData(QString::fromLatin1(dictra::prefs::kHistory),
                             dictra::historyjson::encode(entries).value());
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Figures {
    double addMs = 0;  // on the calling thread
    double saveMs = 0; // until the writer has the change on disk
};

Figures measure(int storedEntries, int runs)
{
    dictra::test::clearPreferences();
    seed(storedEntries);
    HistoryStore store;
    store.flush();
    std::vector<double> adds;
    std::vector<double> saves;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        store.addEntry(QStringLiteral("benchmark entry %1").arg(run));
        adds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        store.flush();
        saves.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Keep the history at its size.
        store.deleteEntry(store.entries().front());
        store.flush();
    }
    return {median(adds), median(saves)};
}

} // namespace

int main(int argc, char** argv)
{
    dictra::test::requireIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    std::printf("figure history_add_ms_1000 %.2f ms\n", measure(1000, 21).addMs);
    const Figures large = measure(10000, 11);
    std::printf("figure history_add_ms_10000 %.2f ms\n", large.addMs);
    std::printf("figure history_save_ms_10000 %.2f ms\n", large.saveMs);
    return 0;
}
