// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/DailyTotals.h"

#include <QDate>
#include <QList>
#include <QString>

namespace dictra::dictationcost {

// What a model costs on OpenAI's service: per minute of audio for transcription models, per
// million tokens for chat models (billed only where an answer reports its usage).
struct ModelPrice {
    QString model;
    double dollarsPerMinute = 0;
    double dollarsPerMillionInputTokens = 0;
    double dollarsPerMillionOutputTokens = 0;
};

struct PriceTable {
    QDate readOn; // the day the prices were read from OpenAI's price list
    QList<ModelPrice> models;

    // The price of `model` or of the model a dated snapshot ("gpt-transcribe-2026-12-01") belongs
    // to, compared in lower case; nullptr for any other name.
    const ModelPrice* find(const QString& model) const;
};

// The prices of OpenAI's transcription models as last read.
const PriceTable& openAiPrices();

struct MonthFigures {
    double minutes = 0;         // audio minutes of the month, every model
    double dollars = 0;         // estimate for the priced minutes
    double unpricedMinutes = 0; // minutes of models without a known price
    bool priced = false;        // some minutes have a price: `dollars` means something
};

// The calendar month of `today` from the daily totals. `officialService` false (a compatible
// server, which sets its own prices or none) leaves every minute unpriced.
MonthFigures monthFigures(const DailyTotals& totals, const QDate& today, const PriceTable& prices,
                          bool officialService);

} // namespace dictra::dictationcost
