// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dictra::cleanup {

// How the clean-up writes the text: a register for the kind of place it goes to.
enum class Style {
    natural,     // the speaker's own words, tidied (the default)
    formal,      // mail, letters: full sentences, no slang or contractions
    casual,      // chat with friends: relaxed, contractions kept
    message,     // a short chat message: no greeting, no sign-off
    codeComment, // a terse comment for source code
    verbatim,    // no clean-up at all: no chat request is made
    own,         // the natural clean-up with the user's own instructions about style
};

inline constexpr Style kDefaultStyle = Style::natural;
// The longest own instructions sent; the settings refuse longer ones.
inline constexpr qsizetype kMaxInstructionsLength = 1000;

QList<Style> allStyles();
// The stored name ("natural", "formal", "casual", "message", "code-comment", "verbatim", "own").
QString styleKey(Style style);
// A stored name, in any case and with white space around; none for an unknown one.
std::optional<Style> styleFromKey(const QString& key);
// What the style asks of the model, as it goes into the system text. Empty for verbatim.
QString styleText(Style style);

// The style a dictation is tidied in, with the user's own instructions when it is `own`.
struct StyleChoice {
    Style style = kDefaultStyle;
    QString instructions;
    bool operator==(const StyleChoice& other) const = default;
};

// One line of the application table: an application (its WM_CLASS class or instance on X11, its
// app_id on Wayland) and its style.
struct AppStyle {
    QString application;
    Style style = kDefaultStyle;
    bool operator==(const AppStyle& other) const = default;
};

// The application table's stored form: one "application => style" entry a line.
struct AppStyleTable {
    QList<AppStyle> entries;
    QStringList problems; // one "Line N: ..." per line that was left out

    static AppStyleTable parse(const QString& text);
    QString format() const;
    // The style of the first entry whose application is one of names (case-insensitive), else
    // fallback.
    Style styleFor(const QStringList& names, Style fallback) const;
};

// Why an application name cannot go into the table (empty, white space or "=>" inside, too
// long); empty when it can.
QString applicationNameProblem(const QString& application);

// What the clean-up is told about style, as the settings hold it.
struct StyleSettings {
    QString appStyles; // the table's stored form
    Style fallback = kDefaultStyle;
    QString instructions; // the user's own instructions, used by the `own` style
};

// The style for the application that had the focus (names: its WM_CLASS names or app_id; none
// when the desktop does not say, which gets the default style).
StyleChoice chooseStyle(const StyleSettings& settings, const QStringList& application);

} // namespace dictra::cleanup
