// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/cleanup/CleanupStyle.h"

#include <QByteArray>
#include <QString>

namespace dictra::cleanup {

// The default chat model and deadline of the clean-up pass.
inline constexpr auto kDefaultModel = "gpt-6-luna";
inline constexpr int kDefaultDeadlineMs = 2500;
inline constexpr auto kPath = "/v1/chat/completions";

// The instructions sent as the system message of a clean-up request in the natural style. They
// name the markers only by their form, so the text is the same for every request.
QString systemText();

// The per-request markers around the transcript: "<dictation-ID>" and "</dictation-ID>" with
// ID a random 128-bit code in hex.
struct Delimiters {
    QString code;
    QString open;
    QString close;
    static Delimiters random();
    static Delimiters withCode(const QString& code);
    // True when the text holds the code that makes both markers (and so either marker).
    bool occursIn(const QString& text) const;
};

// The system message for a style: the same rules about the transcript as data, the style's text,
// and for the `own` style the user's instructions between markers of this request's code.
// Refused for verbatim (no request is made) and for instructions that hold the code.
Expected<QString, QString> systemText(const StyleChoice& style, const Delimiters& delimiters);

// The "reasoning_effort" the model takes for the least reasoning, or empty when it takes none
// (older and local models reject or ignore the field).
QString reasoningEffortFor(const QString& model);

// The JSON body of one request: the model, the system text, and the transcript between the
// markers as the one user message. Refused when the transcript holds a marker, or when the
// style's system text is refused.
Expected<QByteArray, QString> requestBody(const QString& model, const QString& transcript, const Delimiters& delimiters,
                                          const StyleChoice& style = {});

// The content of the first choice of a chat-completions answer, or why there is none.
Expected<QString, QString> answerText(int status, const QByteArray& body);

// Whether an answer may replace the transcript.
enum class Verdict {
    accepted,
    empty,          // nothing but white space
    tooLong,        // more than 2 × the transcript's length + 40 characters
    holdsDelimiter, // it repeats a marker (of the transcript or the style wishes): the model echoed
                    // or escaped a data frame
};
// Lengths are counted in user-perceived characters of the trimmed texts.
Verdict judge(const QString& transcript, const QString& answer, const Delimiters& delimiters);

// The request URL for a base address (base + kPath), with the checks of the transcription's
// address (https, or plain http to loopback only; no credentials, query or fragment).
Expected<QString, QString> endpointFor(const QString& baseAddress);

} // namespace dictra::cleanup
