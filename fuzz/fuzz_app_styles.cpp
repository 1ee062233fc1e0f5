// SPDX-License-Identifier: MIT
// The table of styles per application, as a hand-edited setting gives it: every entry read has a
// usable name and a style, writes back to the same entries with no problem, and the style chosen
// for any application named in the input is one of the table's or the default.
#include "FuzzSupport.h"
#include "core/cleanup/CleanupStyle.h"

using namespace dictra;
using namespace dictra::cleanup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const AppStyleTable table = AppStyleTable::parse(text);
    for (const AppStyle& entry : table.entries)
        fuzz::check(applicationNameProblem(entry.application).isEmpty(), "an entry's name is usable",
                    entry.application);
    for (const QString& problem : table.problems)
        fuzz::check(problem.startsWith(QLatin1String("Line ")), "a refused line says which", problem);

    const QString written = table.format();
    const AppStyleTable again = AppStyleTable::parse(written);
    fuzz::check(again.problems.isEmpty(), "written entries read back without problems", written);
    fuzz::check(again.entries == table.entries, "written entries read back the same", written);

    const StyleSettings settings{text, Style::casual, text.left(kMaxInstructionsLength * 2)};
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const StyleChoice choice = chooseStyle(settings, {word});
        bool known = choice.style == Style::casual;
        for (const AppStyle& entry : table.entries)
            known = known || entry.style == choice.style;
        fuzz::check(known, "the style is the table's or the default", word);
        fuzz::check(choice.style == Style::own || choice.instructions.isEmpty(), "only the own style has wishes");
    }
    return 0;
}
