// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/TranscriptionManager.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace dictra::test {

// Answers of the service and what the client makes of them.
struct ResponseCase {
    // Printed with a failed check, so it should tell a case apart from its neighbours.
    const char* name;
    // The status is the first thing that decides: 200 is the one that can give a transcript, while
    // 201 and 302 are reported as server errors.
    int status;
    // The type the server declares, which some cases let contradict the body: JSON sent as
    // text/plain is still read as JSON, in a 200 as well as in a 502.
    QByteArray contentType;
    // Raw bytes, so that a case can hold text that is not valid UTF-8. Such a body gives an
    // invalid response with status 200 and "Unknown error" with 503.
    QByteArray body;
    // Set for a success and left empty otherwise. The test that walks the table looks at this
    // field first and ignores the error when it is set.
    std::optional<QString> text;             // expected transcript
    // Must be set whenever text is empty, because the test then dereferences it without asking.
    std::optional<TranscriptionError> error; // or expected error
    // Written out in the table and not derived from the error, so that a change of wording is
    // noticed. For a server error it is "Server error (status): " followed by the detail, which
    // may be empty, as for the 400 without a body.
    QString description;                     // expected description of the error
};

// Builds the table anew on each call. The cases do not depend on each other, and each is meant to
// cost one request, since the test compares the number of requests with the length of this list.
// Error texts are made fit for one line: tags, styles and scripts go, runs of blanks and control
// characters become one space, and the rest is cut after 200 characters with an ellipsis. So 1000
// letters "a" become 200 and the ellipsis.
inline QList<ResponseCase> responseCases()
{
    using E = TranscriptionError;
    // The same body under four statuses shows that the status leads: an invalid response for 200,
    // an invalid key for 401, the fixed rate limit text for 429, and its own message "boom" for
    // 500.
    const QByteArray json = R"({"error":{"message":"boom","type":"server_error"}})";
    // Shared by the cases where a 200 declares JSON but holds no string "text", whether the JSON
    // is broken, of another type or an error document.
    const QString kInvalid = QStringLiteral("Invalid response from server");
    // Three answers lead here: the code model_not_found, a message that the model has been
    // deprecated, and one that it has been shut down. The last does not name the model, so the
    // name has to come from the request. A message about a deprecated parameter mentions a model
    // too, but must stay a server error.
    const QString kGone = QStringLiteral(
        "The service does not offer the model gpt-transcribe to this key (it may have been retired, or your project "
        "has no access to it). Choose another model in Settings.");
    // Takes the place of the service's own message when a 429 carries the code insufficient_quota,
    // because waiting, as after a rate limit, would not help.
    const QString kQuota = QStringLiteral(
        "Insufficient quota: the API key's account has no credit left; check its plan and billing details");
    // In "200 unicode blanks" the bytes C2 A0, E2 80 83 and E2 80 A8 are a no-break space, an em
    // space and a line separator, so trimming has to cover more than ASCII. The literal is split
    // before its "e" because C++ would otherwise read that letter as another hex digit of \x9F. In
    // the case with control characters the escape byte turns into a space while "[31m" stays, as
    // it is ordinary text.
    return {
        {"200 trimmed", 200, "text/plain", "  hello world \n", QStringLiteral("hello world"), {}, {}},
        {"200 unicode blanks",
         200,
         "text/plain",
         "\xC2\xA0\xE2\x80\x83Gr\xC3\xBC\xC3\x9F"
         "e\xE2\x80\xA8",
         QStringLiteral("Grüße"),
         {},
         {}},
        {"200 only blanks", 200, "text/plain", " \n\t \r\n", {}, E::emptyTranscription(), "No speech detected"},
        {"200 empty", 200, "text/plain", "", {}, E::emptyTranscription(), "No speech detected"},
        {"200 not UTF-8", 200, "text/plain", "caf\xE9", {}, E::invalidResponse(), "Invalid response from server"},
        {"200 JSON text", 200, "application/json", R"({"text":"  from json  "})", QStringLiteral("from json"), {}, {}},
        {"200 JSON with charset",
         200,
         "Application/JSON; charset=utf-8",
         R"({"text":"hi"})",
         QStringLiteral("hi"),
         {},
         {}},
        {"200 JSON blank text",
         200,
         "application/json",
         R"({"text":" \n"})",
         {},
         E::emptyTranscription(),
         "No speech detected"},
        // Declared JSON without a string "text": never a transcript (it would be pasted).
        {"200 JSON error document", 200, "application/json", json, {}, E::invalidResponse(), kInvalid},
        {"200 JSON without text", 200, "application/json", R"({"words":1})", {}, E::invalidResponse(), kInvalid},
        {"200 JSON null", 200, "application/json", "null", {}, E::invalidResponse(), kInvalid},
        {"200 JSON number", 200, "application/json", "42", {}, E::invalidResponse(), kInvalid},
        {"200 JSON array", 200, "application/json", R"(["text"])", {}, E::invalidResponse(), kInvalid},
        {"200 JSON text not a string", 200, "application/json", R"({"text":7})", {}, E::invalidResponse(), kInvalid},
        {"200 JSON broken", 200, "application/json", R"({"text":"x")", {}, E::invalidResponse(), kInvalid},
        // JSON is what the request asks for: a server that labels it otherwise is read as JSON.
        {"200 JSON body declared as plain text", 200, "text/plain", R"({"text":" x "})", QStringLiteral("x"), {}, {}},
        {"200 plain text that starts with a brace",
         200,
         "text/plain",
         "{curly} text",
         QStringLiteral("{curly} text"),
         {},
         {}},
        {"200 JSON with usage and languages",
         200,
         "application/json",
         R"({"text":"Hallo","languages":["de"],"usage":{"type":"duration","seconds":2.5}})",
         QStringLiteral("Hallo"),
         {},
         {}},
        {"404 model_not_found names the model",
         404,
         "application/json",
         R"({"error":{"message":"The model `gpt-transcribe` does not exist or you do not have access to it.",)"
         R"("type":"invalid_request_error","param":null,"code":"model_not_found"}})",
         {},
         E::modelNotFound(QStringLiteral("gpt-transcribe")),
         kGone},
        {"400 the model has been deprecated",
         400,
         "application/json",
         R"({"error":{"message":"The model `gpt-transcribe` has been deprecated, learn more here: )"
         R"(https://platform.openai.com/docs/deprecations","type":"invalid_request_error","code":null}})",
         {},
         E::modelNotFound(QStringLiteral("gpt-transcribe")),
         kGone},
        {"400 the model was shut down",
         400,
         "application/json",
         R"({"error":{"message":"This model has been shut down.","type":"invalid_request_error"}})",
         {},
         E::modelNotFound(QStringLiteral("gpt-transcribe")),
         kGone},
        {"400 a parameter deprecated for this model stays a server error",
         400,
         "application/json",
         R"({"error":{"message":"The parameter 'temperature' is deprecated for this model.","code":null}})",
         {},
         E::serverError(400, QStringLiteral("The parameter 'temperature' is deprecated for this model.")),
         "Server error (400): The parameter 'temperature' is deprecated for this model."},
        {"400 about something else stays a server error",
         400,
         "application/json",
         R"({"error":{"message":"Unrecognized request argument supplied: keywords[]","code":null}})",
         {},
         E::serverError(400, QStringLiteral("Unrecognized request argument supplied: keywords[]")),
         "Server error (400): Unrecognized request argument supplied: keywords[]"},
        {"404 without model_not_found stays a server error",
         404,
         "text/plain",
         "Not Found",
         {},
         E::serverError(404, QStringLiteral("Not Found")),
         "Server error (404): Not Found"},
        {"401", 401, "application/json", json, {}, E::invalidAPIKey(), "Invalid API key"},
        {"429",
         429,
         "application/json",
         json,
         {},
         E::serverError(429, QStringLiteral("Rate limit exceeded")),
         "Server error (429): Rate limit exceeded"},
        {"429 insufficient quota is not a rate limit",
         429,
         "application/json",
         R"({"error":{"message":"You exceeded your current quota, please check your plan and billing details.",)"
         R"("type":"insufficient_quota","param":null,"code":"insufficient_quota"}})",
         {},
         E::serverError(429, kQuota),
         "Server error (429): " + kQuota},
        {"500 JSON shows its error message",
         500,
         "application/json",
         json,
         {},
         E::serverError(500, QStringLiteral("boom")),
         "Server error (500): boom"},
        {"502 JSON error message whatever the declared type",
         502,
         "text/plain",
         R"({"error":{"message":"upstream\nfailed"}})",
         {},
         E::serverError(502, QStringLiteral("upstream failed")),
         "Server error (502): upstream failed"},
        {"500 JSON without a message is an excerpt",
         500,
         "application/json",
         R"({"error":{"code":"x"}})",
         {},
         E::serverError(500, QStringLiteral(R"({"error":{"code":"x"}})")),
         QStringLiteral(R"(Server error (500): {"error":{"code":"x"}})")},
        {"503 HTML page shows its text",
         503,
         "text/html; charset=utf-8",
         "<html><head><title>Oops</title><style>p { color: red }</style></head>\n<body><h1>Bad   gateway</h1>"
         "<script>var a = 1;</script><p>Try\tagain</p></body></html>",
         {},
         E::serverError(503, QStringLiteral("Oops Bad gateway Try again")),
         "Server error (503): Oops Bad gateway Try again"},
        {"500 long text is cut",
         500,
         "text/plain",
         QByteArray(1000, 'a'),
         {},
         E::serverError(500, QString(200, u'a') + QChar(0x2026)),
         "Server error (500): " + QString(200, u'a') + QChar(0x2026)},
        {"500 control characters become spaces",
         500,
         "text/plain",
         "bad\x1b[31m\r\nthing",
         {},
         E::serverError(500, QStringLiteral("bad [31m thing")),
         "Server error (500): bad [31m thing"},
        {"201 is not success",
         201,
         "text/plain",
         " created\n",
         {},
         E::serverError(201, QStringLiteral("created")),
         "Server error (201): created"},
        {"400 empty body", 400, "", "", {}, E::serverError(400, QString()), "Server error (400): "},
        {"503 not UTF-8",
         503,
         "text/plain",
         "\xFF\xFE",
         {},
         E::serverError(503, QStringLiteral("Unknown error")),
         "Server error (503): Unknown error"},
        {"302 is reported, not followed",
         302,
         "text/plain",
         "moved",
         {},
         E::serverError(302, QStringLiteral("moved")),
         "Server error (302): moved"},
    };
}

} // namespace dictra::test
