// SPDX-License-Identifier: MIT
#include "core/text/UserTextRules.h"

#include "core/LogCategories.h"
#include "core/Preferences.h"

namespace dictra {

const TextReplacer& UserTextRules::current()
{
    const Texts stored{prefs::readText(QString::fromLatin1(prefs::kReplacements)).value_or(QString()),
                       prefs::readText(QString::fromLatin1(prefs::kSnippets)).value_or(QString())};
    if (m_compiled != stored)
        compile(stored);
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
