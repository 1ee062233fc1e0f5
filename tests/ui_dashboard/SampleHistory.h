// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/TranscriptionEntry.h"

#include <QList>
#include <QStringList>

namespace dictra::test {

// count entries spread over the seven days before now (newest first), with dictation-like
// texts of one to several lines. The same arguments always give the same entries.
inline QList<TranscriptionEntry> sampleWeek(const QDateTime& now, int count)
{
    static const QStringList texts = {
        QStringLiteral("Let's move the design review to Thursday afternoon so the whole team can join."),
        QStringLiteral("Remind me to send the invoice to Martina before the end of the week."),
        QStringLiteral("Thanks for the quick turnaround on the draft. I left a few comments in the document, "
                       "mostly about the onboarding section and the wording of the pricing table; everything "
                       "else looks ready to ship once legal has signed off on the final terms."),
        QStringLiteral("Ship it."),
        QStringLiteral("The build is green again after the cache fix, so we can cut the release candidate "
                       "tomorrow morning."),
        QStringLiteral("Grocery list: oat milk, two avocados, basil, coffee beans and something for dinner."),
        QStringLiteral("Could you share the slides from yesterday's all-hands? I'd like to reuse the roadmap "
                       "chart in my update for the board."),
        QStringLiteral("Note to self: the flaky test only fails when the locale uses a comma as decimal "
                       "separator."),
    };
    QList<TranscriptionEntry> entries;
    entries.reserve(count);
    // Newest first: minutes before now, spread so that every day of the week gets some.
    const qint64 span = 7LL * 24 * 60 - 30;
    for (int i = 0; i < count; ++i) {
        const qint64 minutesAgo = 3 + (span * i) / std::max(1, count);
        const QString& text = texts[i % texts.size()];
        entries.append(TranscriptionEntry::make(text, now.addSecs(-minutesAgo * 60), 4.0 + i % 20));
    }
    return entries;
}

} // namespace dictra::test
