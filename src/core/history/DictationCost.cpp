// SPDX-License-Identifier: MIT
#include "core/history/DictationCost.h"

#include <QRegularExpression>

namespace dictra::dictationcost {

// Estimates what a calendar month of dictation cost, from per-model audio seconds and a fixed
// price table. monthFigures() walks the days of the month and asks PriceTable::find() for each
// model's price; minutes without one are still counted, but apart. The pointer find() returns
// points into the table's own list, so the table must outlive it.
const ModelPrice* PriceTable::find(const QString& model) const
{
    static const QRegularExpression snapshot(QStringLiteral("^(.+)-\\d{4}-\\d{2}-\\d{2}$"));
    QString name = model.trimmed().toLower();
    // The second pass runs only for a dated name: "gpt-transcribe-2026-12-01" matches no entry, is
    // cut to "gpt-transcribe" and is then found at 0.0045.
    for (int pass = 0; pass < 2; ++pass) {
        for (const ModelPrice& price : models) {
            if (price.model == name)
                return &price;
        }
        const QRegularExpressionMatch match = snapshot.match(name);
        if (!match.hasMatch())
            break;
        name = match.captured(1);
    }
    return nullptr;
}

const PriceTable& openAiPrices()
{
    // Chat models join with their token prices once the answers' usage is recorded; until then
    // their minutes are counted under the transcription model that made the text.
    static const PriceTable table{
        QDate(2027, 1, 2),
        {
            {QStringLiteral("gpt-transcribe"), 0.0045},
            {QStringLiteral("gpt-live-transcribe"), 0.017},
        },
    };
    return table;
}

MonthFigures monthFigures(const DailyTotals& totals, const QDate& today, const PriceTable& prices, bool officialService)
{
    MonthFigures figures;
    if (!today.isValid())
        return figures;
    const QDate first(today.year(), today.month(), 1);
    // For 10 February 2027 this gives 1 to 28 February, both included.
    const QDate last = first.addMonths(1).addDays(-1);
    for (auto day = totals.lowerBound(first); day != totals.cend() && day.key() <= last; ++day) {
        for (auto model = day->audioSecondsByModel.cbegin(); model != day->audioSecondsByModel.cend(); ++model) {
            const double minutes = std::max(0.0, model.value()) / 60.0;
            figures.minutes += minutes;
            const ModelPrice* price = officialService ? prices.find(model.key()) : nullptr;
            if (price && price->dollarsPerMinute > 0) {
                // 90 seconds are 1.5 minutes, which at 0.0045 add 0.00675 dollars.
                figures.dollars += minutes * price->dollarsPerMinute;
                figures.priced = true;
            } else {
                figures.unpricedMinutes += minutes;
            }
        }
    }
    return figures;
}

} // namespace dictra::dictationcost
