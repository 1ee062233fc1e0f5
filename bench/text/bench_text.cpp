// SPDX-License-Identifier: MIT
// The cost of the user's own words on one dictation: 1,000 replacements and 100 snippets applied
// to a 200-word transcript, the entries compiled once beforehand as the settings do.
#include "BenchSupport.h"
#include "core/text/TextReplacer.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

using namespace dictra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QList<TextRule> replacements;
    for (int i = 0; i < 1000; ++i) {
        // Single words and two-word names, some sharing a first word, as a real dictionary does.
        if (i % 3 == 0)
            replacements.append({QStringLiteral("team%1 name").arg(i % 40), QStringLiteral("Team%1Name").arg(i)});
        else
            replacements.append({QStringLiteral("word%1").arg(i), QStringLiteral("Word-%1").arg(i)});
    }
    QList<TextRule> snippets;
    for (int i = 0; i < 100; ++i)
        snippets.append({QStringLiteral("insert snippet %1").arg(i), QStringLiteral("Snippet %1\nsecond line").arg(i)});

    // 200 words: ordinary words, some that match, and one snippet trigger.
    QStringList words;
    const QStringList plain = {QStringLiteral("the"),   QStringLiteral("quick"), QStringLiteral("Über"),
                               QStringLiteral("brown"), QStringLiteral("fox,"),  QStringLiteral("jumps."),
                               QStringLiteral("over"),  QStringLiteral("lazy"),  QStringLiteral("dog's")};
    for (int i = 0; words.size() < 197; ++i) {
        if (i % 10 == 3)
            words.append(QStringLiteral("word%1,").arg(i * 7 % 1000));
        else if (i % 25 == 5)
            words.append(QStringLiteral("team%1 name").arg(i % 40)), words.append(QString());
        else
            words.append(plain.at(i % plain.size()));
    }
    words.removeAll(QString());
    words.append({QStringLiteral("insert"), QStringLiteral("snippet"), QStringLiteral("42.")});
    const QString transcript = words.join(u' ');

    const auto compileStart = std::chrono::steady_clock::now();
    const TextReplacer replacer(replacements, snippets);
    const double compileMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - compileStart).count();

    std::vector<double> samples;
    qsizetype total = 0;
    for (int run = 0; run < 2000; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const QString out = replacer.apply(transcript);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        total += out.size();
    }
    if (total == 0)
        return 1;
    bench::Figures figures("bench_text");
    figures.median("replacements_ms_1000_entries", samples, "ms", 4);
    figures.print("replacements_compile_ms_1000_entries", compileMs, "ms", 3);
    return figures.exitCode();
}
