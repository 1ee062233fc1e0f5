// SPDX-License-Identifier: MIT
#include "core/text/TextReplacer.h"

#include "core/LogCategories.h"

#include <QChar>
#include <algorithm>

namespace dictra {
namespace {

bool isSpace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isLetter(char32_t c)
{
    // Marks count too, so a base letter followed by a combining accent still counts as a letter
    // beside an apostrophe.
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Whether the character at i belongs to a word, in the context of its neighbours.
bool isWordAt(const std::u32string& s, size_t i)
{
    const char32_t c = s[i];
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_')
        return true;
    // An apostrophe is part of a word only between two letters: "don't" is one word, while the
    // quotes around 'yes' stay outside it. Only the straight form is tested, so callers pass
    // folded text.
    return c == U'\'' && i > 0 && i + 1 < s.size() && isLetter(s[i - 1]) && isLetter(s[i + 1]);
}

// Maps one code point to exactly one, so folded text keeps the length and positions of its source;
// apply() relies on this.
char32_t fold(char32_t c)
{
    if (c == U'\u2019')
        return U'\'';
    return QChar::toCaseFolded(c);
}

std::u32string toCodePoints(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// Folded, with each run of whitespace one space and none at either end.
std::u32string normalised(const std::u32string& text)
{
    std::u32string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const char32_t c : text) {
        if (isSpace(c)) {
            // Spaces before the first character are dropped here, and trailing ones are never
            // written because a space is added only ahead of a further character: "  New   Line "
            // gives "new line".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += U' ';
        pendingSpace = false;
        out += fold(c);
    }
    return out;
}

// Closing punctuation a service puts after a sentence.
bool isClosingPunctuation(char32_t c)
{
    static constexpr std::u32string_view kClosing = U".!?,;:\u2026\u3002\uFF01\uFF1F\u3001\uFF0C";
    return kClosing.find(c) != std::u32string_view::npos;
}

// The key an entry is filed under and a place in the text is looked up by.
void keyAt(const std::u32string& s, size_t at, std::u32string& key)
{
    // The key is the whole word starting at this place, or the single character when it is no word
    // character. Patterns and text must be cut the same way, or the lookup misses.
    key.clear();
    if (!isWordAt(s, at)) {
        key += s[at];
        return;
    }
    size_t end = at;
    while (end < s.size() && isWordAt(s, end))
        ++end;
    key.append(s, at, end - at);
}

} // namespace

TextReplacer::TextReplacer(const QList<TextRule>& replacements, const QList<TextRule>& snippets)
{
    m_entries.reserve(size_t(replacements.size() + snippets.size()));
    for (const TextRule& rule : snippets)
        add(rule, true);
    for (const TextRule& rule : replacements)
        add(rule, false);
    for (auto& [key, list] : m_byFirst) {
        // apply() takes the first entry that matches, so longer patterns come first ("new line"
        // before "new"). At equal length a snippet precedes a replacement, and otherwise the
        // earlier rule wins.
        std::stable_sort(list.begin(), list.end(), [this](size_t a, size_t b) {
            const Entry& x = m_entries[a];
            const Entry& y = m_entries[b];
            if (x.pattern.size() != y.pattern.size())
                return x.pattern.size() > y.pattern.size();
            return x.snippet && !y.snippet;
        });
    }
    qCDebug(lcText) << "Compiled" << replacements.size() << "replacements and" << snippets.size() << "snippets";
}

void TextReplacer::add(const TextRule& rule, bool snippet)
{
    Entry entry;
    entry.pattern = normalised(toCodePoints(rule.from));
    // A blank pattern has no last character to inspect below and no key to be filed under.
    if (entry.pattern.empty())
        return;
    entry.to = toCodePoints(rule.to);
    entry.snippet = snippet;
    entry.wordEnd = isWordAt(entry.pattern, entry.pattern.size() - 1);
    const size_t index = m_entries.size();
    std::u32string key;
    keyAt(entry.pattern, 0, key);
    if (snippet) {
        std::u32string whole = entry.pattern;
        while (!whole.empty() && (isClosingPunctuation(whole.back()) || whole.back() == U' '))
            whole.pop_back();
        // The first of several snippets with the same trimmed text is kept.
        m_wholeSnippets.try_emplace(whole, index);
    }
    m_entries.push_back(std::move(entry));
    m_byFirst[key].push_back(index);
}

bool TextReplacer::matchAt(const Entry& entry, const std::u32string& folded, size_t at, size_t& end) const
{
    const std::u32string& p = entry.pattern;
    size_t j = at;
    for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == U' ') {
            // One space in the pattern matches any run of whitespace in the text, line breaks
            // included.
            if (j >= folded.size() || !isSpace(folded[j]))
                return false;
            while (j < folded.size() && isSpace(folded[j]))
                ++j;
            continue;
        }
        if (j >= folded.size() || folded[j] != p[k])
            return false;
        ++j;
    }
    // Keeps "new line" from matching the start of "new lines".
    if (entry.wordEnd && j < folded.size() && isWordAt(folded, j))
        return false;
    end = j;
    return true;
}

QString TextReplacer::apply(const QString& text) const
{
    if (m_entries.empty())
        return text;
    const std::u32string original = toCodePoints(text);

    // A text that consists of one snippet's trigger becomes the expansion alone, so closing
    // punctuation goes too: "My address." yields no added full stop.
    if (!m_wholeSnippets.empty()) {
        std::u32string whole = normalised(original);
        while (!whole.empty() && (isClosingPunctuation(whole.back()) || whole.back() == U' '))
            whole.pop_back();
        const auto it = m_wholeSnippets.find(whole);
        if (it != m_wholeSnippets.end())
            return QString::fromUcs4(m_entries[it->second].to.data(), qsizetype(m_entries[it->second].to.size()));
    }

    // Matching runs on the folded copy while unmatched stretches are copied from the original,
    // which preserves their case.
    std::u32string folded(original.size(), U'\0');
    std::transform(original.begin(), original.end(), folded.begin(), fold);

    std::u32string out;
    out.reserve(original.size() + 16);
    std::u32string key;
    size_t copied = 0; // original[copied, i) is still to be written
    size_t i = 0;
    while (i < folded.size()) {
        if (isSpace(folded[i])) {
            ++i;
            continue;
        }
        const bool word = isWordAt(folded, i);
        keyAt(folded, i, key);
        const size_t next = i + key.size();
        const auto it = m_byFirst.find(key);
        bool matched = false;
        if (it != m_byFirst.end()) {
            for (const size_t index : it->second) {
                const Entry& entry = m_entries[index];
                size_t end = 0;
                if (!matchAt(entry, folded, i, end))
                    continue;
                out.append(original, copied, i - copied);
                out += entry.to;
                // Scanning resumes after the match, so inserted text is never matched again. With
                // "new line" in "Say New Line now", the match covers 4 to 12: "Say " and the
                // replacement are written, and " now" remains for the tail.
                copied = i = end;
                matched = true;
                break;
            }
        }
        if (!matched)
            i = word ? next : i + 1;
    }
    // A match ends past position 0, so zero here means nothing was replaced.
    if (copied == 0)
        return text;
    out.append(original, copied, original.size() - copied);
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

} // namespace dictra
