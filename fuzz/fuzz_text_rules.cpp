// SPDX-License-Identifier: MIT
// The user's replacement and snippet lines, as an imported file or a hand-edited setting gives
// them: every entry read has both sides, writes back to the same entries with no error, and
// applying the entries to the text itself ends.
#include "FuzzSupport.h"
#include "core/text/TextReplacer.h"
#include "core/text/TextRules.h"

using namespace dictra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const ParsedTextRules parsed = textrules::parse(text);
    for (const TextRule& rule : parsed.rules) {
        fuzz::check(!rule.from.isEmpty() && !rule.to.trimmed().isEmpty(), "an entry has both sides", rule.from);
        fuzz::check(!rule.from.contains(QStringLiteral("=>")), "the spoken side holds no arrow", rule.from);
    }
    for (const TextRuleLineError& error : parsed.errors)
        fuzz::check(error.line >= 1 && !error.reason.isEmpty(), "a refused line has its number and reason");

    const QString written = textrules::format(parsed.rules);
    const ParsedTextRules again = textrules::parse(written);
    fuzz::check(again.errors.isEmpty(), "written entries read back without errors", written);
    fuzz::check(again.rules == parsed.rules, "written entries read back the same", written);

    const TextReplacer replacer(parsed.rules, parsed.rules);
    const QString applied = replacer.apply(text);
    if (parsed.rules.isEmpty())
        fuzz::check(applied == text, "no entries leave the text alone");
    return 0;
}
