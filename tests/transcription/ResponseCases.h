#pragma once

#include "core/transcription/TranscriptionManager.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace dictra::test {

// Answers of the service and what the client makes of them.
struct ResponseCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> text;             // expected transcript
    std::optional<TranscriptionError> error; // or expected error
    QString description;                     // expected description of the error
};

inline QList<ResponseCase> responseCases()
{
    using E = TranscriptionError;
    const QByteArray json = R"({"error":{"message":"boom","type":"server_error"}})";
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
        {"200 JSON without text is read as text",
         200,
         "application/json",
         R"({"words":1})",
         QStringLiteral(R"({"words":1})"),
         {},
         {}},
        {"200 JSON body declared as plain text",
         200,
         "text/plain",
         R"({"text":"x"})",
         QStringLiteral(R"({"text":"x"})"),
         {},
         {}},
        {"401", 401, "application/json", json, {}, E::invalidAPIKey(), "Invalid API key"},
        {"429",
         429,
         "application/json",
         json,
         {},
         E::serverError(429, QStringLiteral("Rate limit exceeded")),
         "Server error (429): Rate limit exceeded"},
        {"500 JSON kept whole",
         500,
         "application/json",
         json,
         {},
         E::serverError(500, QString::fromUtf8(json)),
         "Server error (500): " + QString::fromUtf8(json)},
        {"201 is not success",
         201,
         "text/plain",
         " created\n",
         {},
         E::serverError(201, QStringLiteral(" created\n")),
         "Server error (201):  created\n"},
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
