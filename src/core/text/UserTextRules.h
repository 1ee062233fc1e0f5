// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/TextReplacer.h"

#include <QString>
#include <optional>

namespace dictra {

// The user's replacements and snippets in their stored form (the application hands them over),
// compiled when a text changes and kept compiled between dictations.
class UserTextRules {
public:
    // The texts of the rules (none until set).
    void setTexts(const QString& replacements, const QString& snippets);
    // The compiled rules of the texts; compiles again only when one of them changed since the
    // last call.
    const TextReplacer& current();

private:
    struct Texts {
        QString replacements;
        QString snippets;
        bool operator==(const Texts& other) const = default;
    };
    void compile(const Texts& texts);

    Texts m_texts;
    std::optional<Texts> m_compiled;
    TextReplacer m_replacer;
};

} // namespace dictra
