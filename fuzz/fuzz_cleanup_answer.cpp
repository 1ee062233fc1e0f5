// SPDX-License-Identifier: MIT
// Answers of the chat service to a clean-up request, and the trust rules over them. Input layout:
// byte 0 chooses the HTTP status; the rest is the transcript, a NUL byte, then the answer's body.
#include "FuzzSupport.h"
#include "core/Graphemes.h"
#include "core/cleanup/CleanupRules.h"

#include <climits>

using namespace dictra;

namespace {

// Sixteen entries, matching the mask of 15 that picks one; a shorter table would be read past its
// end.
constexpr int kStatuses[] = {200, 401, 429, 500, 400, 403, 404, 503, 0, -1, 201, 204, 299, 600, 999, INT_MIN};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First bytes below 0x80 mean 200, so that half of them reach the checks on accepted text.
    // Otherwise the low four bits pick from the table: 0x81 gives 401.
    const int status = (data[0] & 0x80) ? kStatuses[data[0] & 15] : 200;
    const QByteArray rest = fuzz::bytesOf(data + 1, size - 1);
    // Only the first NUL separates, so the body may hold more of them. Without one, the whole rest
    // is the transcript and the body is empty.
    const qsizetype nul = rest.indexOf('\0');
    const QString transcript = QString::fromUtf8(nul < 0 ? rest : rest.left(nul));
    const QByteArray body = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    // A fixed code keeps a saved input reproducible.
    const cleanup::Delimiters marks = cleanup::Delimiters::withCode(QStringLiteral("00ff00ff00ff00ff00ff00ff00ff00ff"));

    const auto request = cleanup::requestBody(QStringLiteral("gpt-6-luna"), transcript, marks);
    // Exactly one of the two must hold: a request was built, or the transcript contains the
    // marker.
    fuzz::check(request.hasValue() != marks.occursIn(transcript), "a transcript is sent unless it holds its marker",
                transcript);

    const auto text = cleanup::answerText(status, body);
    if (!text) {
        fuzz::check(!text.error().isEmpty(), "a refused answer says why");
        return 0;
    }
    fuzz::check(status == 200, "only status 200 gives a text", QString::number(status));
    if (cleanup::judge(transcript, text.value(), marks) != cleanup::Verdict::accepted)
        return 0;
    const QString tidied = text.value().trimmed();
    fuzz::check(!tidied.isEmpty(), "an accepted text is not empty");
    // Counted in graphemes after trimming: a transcript of 10 allows 60, an empty one 40.
    fuzz::check(graphemeCount(tidied) <= 2 * graphemeCount(transcript.trimmed()) + 40,
                "an accepted text is at most twice the transcript and 40", tidied);
    fuzz::check(!tidied.contains(QLatin1String("<dictation-")) && !tidied.contains(QLatin1String("</dictation-")) &&
                    !marks.occursIn(tidied),
                "an accepted text holds no marker", tidied);
    return 0;
}
