// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/cleanup/CleanupRules.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace dictra::edit {

// The longest answer written at the cursor when nothing is selected, and the bound of a
// replacement for a selection: 4 × its length + kReplacementSlack (user-perceived characters).
inline constexpr int kMaxInsertedLength = 4000;
inline constexpr int kReplacementSlack = 2000;
// The longest selection sent: a longer one is refused before any request.
inline constexpr int kMaxSelectionLength = 50000;

// The deadline of an edit counted from the moment its request can go out: the base (the
// "editDeadlineMs" setting, kept within its bounds), and 5 ms more per selected character, as a
// longer text takes the model longer to write again; kMaxDeadlineMs at most.
inline constexpr int kDefaultDeadlineMs = 8000;
inline constexpr int kMinDeadlineMs = 500;
inline constexpr int kMaxDeadlineMs = 120000;
std::chrono::milliseconds deadlineFor(int baseMs, const std::optional<QString>& selection);

// The fixed instructions sent as the system message of every edit request.
QString systemText();

// The markers of an edit request share one random code: "<instruction-ID>" / "</instruction-ID>"
// around the spoken instruction, "<selection-ID>" / "</selection-ID>" around the selected text.
struct Frames {
    QString code;
    QString instructionOpen, instructionClose;
    QString selectionOpen, selectionClose;
    static Frames random();
    static Frames withCode(const QString& code);
    bool occursIn(const QString& text) const;
};

// The JSON body: the system text, then the instruction and (when there is one) the selection,
// each its own user message between its markers. Refused when either text holds the request's
// code, or the selection is longer than kMaxSelectionLength.
Expected<QByteArray, QString> requestBody(const QString& model, const QString& instruction,
                                          const std::optional<QString>& selection, const Frames& frames);

// The most characters an answer may have: 4 × selection + kReplacementSlack, or
// kMaxInsertedLength without a selection.
int maxAnswerLength(const std::optional<QString>& selection);

enum class Verdict {
    accepted,
    empty,          // nothing but white space: the model obeyed "delete everything", or gave up
    tooLong,        // beyond maxAnswerLength()
    holdsDelimiter, // it holds a marker of this request or the form of one
};
Verdict judge(const std::optional<QString>& selection, const QString& answer, const Frames& frames);

} // namespace dictra::edit
