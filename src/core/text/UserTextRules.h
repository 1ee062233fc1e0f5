// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/TextReplacer.h"

#include <QString>
#include <optional>

namespace dictra {

// The user's replacements and snippets as stored (prefs::kReplacements, prefs::kSnippets),
// compiled when a stored text changes and kept compiled between dictations.
class UserTextRules {
public:
    // The compiled rules of the stored texts; compiles again only when one of them changed since
    // the last call.
    const TextReplacer& current();

private:
    struct Texts {
        QString replacements;
        QString snippets;
        bool operator==(const Texts& other) const = default;
    };
    void compile(const Texts& texts);

    std::optional<Texts> m_compiled;
    TextReplacer m_replacer;
};

} // namespace dictra
