// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/TextRules.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace dictra {

// The user's replacements and snippets, compiled once for applying to many dictations.
//
// An entry matches whole words, ignoring case (Unicode simple case folding; ’ reads as '),
// where any run of whitespace in the text matches a space of the entry and everything else
// matches literally. A word is a run of letters, digits, marks and '_' (an apostrophe between two
// letters belongs to the word), so an entry never matches part of a word, and the punctuation
// around a match stays. Scripts written without spaces between words (Chinese, Japanese, Thai)
// therefore match only where a word stands apart. At each place the longest entry that matches
// wins (a snippet before a replacement of the same length, then the entry listed first); the
// text is read from left to right and what an entry puts in is not matched again.
//
// A dictation that is nothing but a snippet's trigger (ignoring case, surrounding whitespace and
// the closing punctuation a service adds: "Insert my address.") becomes only the snippet's text.
class TextReplacer {
public:
    TextReplacer() = default;
    TextReplacer(const QList<TextRule>& replacements, const QList<TextRule>& snippets);

    bool isEmpty() const { return m_entries.empty(); }
    QString apply(const QString& text) const;

private:
    struct Entry {
        std::u32string pattern; // folded, whitespace collapsed to one space
        std::u32string to;
        bool snippet = false;
        bool wordEnd = false; // the pattern ends in a word character: the text's word must end too
    };

    void add(const TextRule& rule, bool snippet);
    bool matchAt(const Entry& entry, const std::u32string& folded, size_t at, size_t& end) const;

    std::vector<Entry> m_entries;
    // Entries by their first word (or first character, when that is no word character), each list
    // longest first.
    std::unordered_map<std::u32string, std::vector<size_t>> m_byFirst;
    // Snippets by their normalised trigger, for a dictation that is only the trigger.
    std::unordered_map<std::u32string, size_t> m_wholeSnippets;
};

} // namespace dictra
