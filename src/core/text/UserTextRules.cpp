// SPDX-License-Identifier: MIT
#include "core/text/UserTextRules.h"

#include "core/LogCategories.h"

namespace dictra {

// Keeps a compiled replacer in step with the stored texts. Setting texts only stores them; the
// next current() compares them with the pair last compiled and rebuilds on a difference.
void UserTextRules::setTexts(const QString& replacements, const QString& snippets)
{
    m_texts = Texts{replacements, snippets};
}

const TextReplacer& UserTextRules::current()
{
    // An empty m_compiled equals no texts, so the first call compiles even when both are empty.
    if (m_compiled != m_texts)
        compile(m_texts);
    return m_replacer;
}

void UserTextRules::compile(const Texts& texts)
{
    const ParsedTextRules replacements = textrules::parse(texts.replacements);
    const ParsedTextRules snippets = textrules::parse(texts.snippets);
    if (!replacements.errors.isEmpty() || !snippets.errors.isEmpty())
        qCWarning(lcText) << "Left out" << replacements.errors.size() + snippets.errors.size()
                          << "stored replacement or snippet lines that cannot be read";
    m_replacer = TextReplacer(replacements.rules, snippets.rules);
    m_compiled = texts;
}

} // namespace dictra
