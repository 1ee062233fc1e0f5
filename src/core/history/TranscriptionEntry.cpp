// SPDX-License-Identifier: MIT
#include "core/history/TranscriptionEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace dictra {

namespace {

// Timestamps count seconds from 2001-01-01 00:00:00 UTC, not from the Unix epoch.
constexpr qint64 kReferenceDateMsecsSinceEpoch = 978307200LL * 1000;
// Beyond this a timestamp is no date at all (and would overflow milliseconds since 1970).
constexpr double kMaxAbsTimestampSeconds = 1.0e13;

// encode() and decodeEntry() share these keys. Changing a required one would make entries already
// stored count as damaged; changing an optional one would silently lose its values.
const QString kId = QStringLiteral("id");
const QString kText = QStringLiteral("text");
const QString kTimestamp = QStringLiteral("timestamp");
const QString kDuration = QStringLiteral("duration");
const QString kModel = QStringLiteral("model");
const QString kWordCount = QStringLiteral("wordCount");
const QString kOriginalText = QStringLiteral("originalText");
const QString kKind = QStringLiteral("kind");
const QString kInstruction = QStringLiteral("instruction");
const QString kSelection = QStringLiteral("selection");
const QString kStyle = QStringLiteral("style");

// Subtracts in whole milliseconds before dividing: 978307201500 ms since 1970 gives 1.5.
// dateFromReferenceSeconds() is the inverse.
double secondsSinceReferenceDate(const QDateTime& time)
{
    return static_cast<double>(time.toMSecsSinceEpoch() - kReferenceDateMsecsSinceEpoch) / 1000.0;
}

// Rounds to the nearest millisecond, because a fraction such as .123 may be held as a double
// slightly below its value and truncation would lose a millisecond. The caller must have checked
// the range: at the limit of 1.0e13 seconds the product is 1.0e16, well inside 64 bits.
QDateTime dateFromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMsecsSinceEpoch + std::llround(seconds * 1000.0), Qt::UTC);
}

// Accepts either letter case but no braces. Checking the form beforehand matters because
// QUuid::fromString() reports bad text only by returning a null id.
bool isUuidText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// Words the type for error messages, with the article included so that it fits after "is" or
// "found".
QString describeType(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Reads one entry object; an empty error means success.
TranscriptionEntry decodeEntry(const QJsonObject& object, QString& error)
{
    // After an error this is returned partly filled, so the caller must look at the error before
    // using it.
    TranscriptionEntry entry;
    // Returns the value even when it is missing or of the wrong type, and leaves the error
    // untouched on success. Each call therefore needs the error to be empty beforehand and tested
    // right afterwards.
    auto require = [&](const QString& key, QJsonValue::Type type, const char* expected) -> QJsonValue {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            error = QStringLiteral("key \"%1\" is missing").arg(key);
        else if (value.type() != type)
            error = QStringLiteral("key \"%1\" should be %2 but is %3")
                        .arg(key, QString::fromLatin1(expected), describeType(value));
        return value;
    };

    const QJsonValue id = require(kId, QJsonValue::String, "a string");
    if (!error.isEmpty())
        return entry;
    if (!isUuidText(id.toString())) {
        // The cut keeps a long text out of the message; a proper UUID has 36 characters, so a near
        // miss is still shown whole.
        error = QStringLiteral("key \"id\" holds an invalid UUID \"%1\"").arg(id.toString().left(40));
        return entry;
    }
    entry.id = QUuid::fromString(id.toString());

    const QJsonValue text = require(kText, QJsonValue::String, "a string");
    if (!error.isEmpty())
        return entry;
    entry.text = text.toString();

    const QJsonValue timestamp = require(kTimestamp, QJsonValue::Double, "a number");
    if (!error.isEmpty())
        return entry;
    const double seconds = timestamp.toDouble();
    // Has to come before the conversion to a date, whose rounding to a 64-bit integer is
    // meaningful only within this range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxAbsTimestampSeconds) {
        error = QStringLiteral("key \"timestamp\" holds %1, which is no date").arg(seconds);
        return entry;
    }
    entry.timestamp = dateFromReferenceSeconds(seconds);

    const QJsonValue duration = object.value(kDuration);
    // A missing key and a null both leave the duration unset. Another type rejects the entry,
    // unlike the optional texts further down.
    if (duration.isDouble()) {
        entry.duration = duration.toDouble();
    } else if (!duration.isUndefined() && !duration.isNull()) {
        error = QStringLiteral("key \"duration\" should be a number but is %1").arg(describeType(duration));
        return entry;
    }

    const QJsonValue wordCount = require(kWordCount, QJsonValue::Double, "a number");
    if (!error.isEmpty())
        return entry;
    const double words = wordCount.toDouble();
    // JSON numbers arrive as doubles, so 12.0 passes while 12.5 and 3000000000 are refused. The
    // range test must precede the cast, which is undefined for a value that does not fit an int.
    if (words != std::trunc(words) || words < std::numeric_limits<int>::min() ||
        words > std::numeric_limits<int>::max()) {
        error = QStringLiteral("key \"wordCount\" holds %1, which is not an integer").arg(words);
        return entry;
    }
    entry.wordCount = static_cast<int>(words);
    // From here on a value of the wrong type is passed over and the entry kept. An empty model
    // still counts as set, whereas for the other texts empty and absent are the same.
    if (const QJsonValue model = object.value(kModel); model.isString())
        entry.model = model.toString();
    if (const QJsonValue original = object.value(kOriginalText); original.isString())
        entry.originalText = original.toString();
    if (const QJsonValue kind = object.value(kKind); kind.isString())
        entry.kind = kind.toString();
    if (const QJsonValue instruction = object.value(kInstruction); instruction.isString())
        entry.instruction = instruction.toString();
    if (const QJsonValue selection = object.value(kSelection); selection.isString())
        entry.selection = selection.toString();
    if (const QJsonValue style = object.value(kStyle); style.isString())
        entry.style = style.toString();
    return entry;
}

} // namespace

// Each call draws a new random id, so the same text recorded twice gives two distinct entries. The
// original text, the edit fields and the style stay empty.
TranscriptionEntry TranscriptionEntry::make(const QString& text, const QDateTime& now, std::optional<double> duration,
                                            std::optional<QString> model)
{
    TranscriptionEntry entry;
    entry.id = QUuid::createUuid();
    entry.text = text;
    // Kept in UTC: converting a local time to an instant asks the C library for the time zone
    // (a stat() of /etc/localtime) every time, and the history converts every entry at each save.
    entry.timestamp = now.toUTC();
    entry.duration = duration;
    entry.wordCount = countWords(text);
    entry.model = std::move(model);
    return entry;
}

int TranscriptionEntry::countWords(const QString& text)
{
    // Runs of spaces count as one separator, but tabs and line breaks do not separate: "a  b\nc",
    // with a real line break, counts as 2.
    return static_cast<int>(text.split(QChar(u' '), Qt::SkipEmptyParts).size());
}

namespace historyjson {

// Fails as a whole only when the bytes are not JSON or not an array; trouble within an element
// costs that element alone.
DecodeResult decode(const QByteArray& bytes, const QDateTime& latest)
{
    DecodeResult result;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Tested before the array check, which a failed parse would not pass either, so that the
    // message carries the parser's reason and offset.
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("The data is not valid JSON: %1 at offset %2")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    if (!document.isArray()) {
        result.error = QStringLiteral("The data is not a JSON array of entries");
        return result;
    }

    const QJsonArray array = document.array();
    result.entries.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue value = array.at(index);
        // Fresh for each element: an empty text is the sign of success, so one carried over would
        // reject the next good entry.
        QString error;
        if (!value.isObject()) {
            error = QStringLiteral("expected an object but found %1").arg(describeType(value));
        } else {
            TranscriptionEntry entry = decodeEntry(value.toObject(), error);
            // With the default, invalid limit no date is too late; an entry dated exactly at the
            // limit is kept.
            if (error.isEmpty() && latest.isValid() && entry.timestamp > latest)
                error = QStringLiteral("its timestamp %1 lies in the future")
                            .arg(entry.timestamp.toString(Qt::ISODateWithMs));
            if (error.isEmpty()) {
                result.entries.append(std::move(entry));
                continue;
            }
        }
        // The number is the zero-based position in the stored array, not in the result: for a good
        // entry, the number 5 and another good entry, the message concerns "Entry 1" and two
        // entries are kept.
        result.skipped.append(QStringLiteral("Entry %1: %2").arg(index).arg(error));
    }
    result.ok = true;
    return result;
}

// Gives either the whole list or an error, with no entry left out on its own, so a caller never
// stores a shortened history by mistake.
Expected<QByteArray, EncodeError> encode(const QList<TranscriptionEntry>& entries)
{
    QJsonArray array;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const TranscriptionEntry& entry = entries.at(index);
        QJsonObject object;
        // The braces must go, since decodeEntry() refuses an id that has them.
        object.insert(kId, entry.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(kText, entry.text);
        object.insert(kTimestamp, secondsSinceReferenceDate(entry.timestamp));
        if (entry.duration) {
            // JSON has no notation for infinity or NaN, so such a duration cannot be stored as a
            // number and read back.
            if (!std::isfinite(*entry.duration)) {
                return unexpected(EncodeError{index, QStringLiteral("Entry %1: the duration %2 is not a finite number")
                                                         .arg(index)
                                                         .arg(*entry.duration)});
            }
            object.insert(kDuration, *entry.duration);
        }
        object.insert(kWordCount, entry.wordCount);
        if (entry.model)
            object.insert(kModel, *entry.model);
        // Empty texts are left out, and decodeEntry() leaves the fields of missing keys empty, so
        // they come back the same.
        if (!entry.originalText.isEmpty())
            object.insert(kOriginalText, entry.originalText);
        if (!entry.kind.isEmpty())
            object.insert(kKind, entry.kind);
        if (!entry.instruction.isEmpty())
            object.insert(kInstruction, entry.instruction);
        if (!entry.selection.isEmpty())
            object.insert(kSelection, entry.selection);
        if (!entry.style.isEmpty())
            object.insert(kStyle, entry.style);
        array.append(object);
    }
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // The established form of this history writes every forward slash escaped. Outside strings
    // the compact JSON text has no slash, so escaping all of them touches string content only.
    json.replace('/', "\\/");
    // The text "a/b" is stored as "a\/b"; a JSON parser reads that escape as a plain slash, so
    // decode() needs no step to undo it.
    return json;
}

} // namespace historyjson
} // namespace dictra
