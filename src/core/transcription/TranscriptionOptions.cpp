// SPDX-License-Identifier: MIT
#include "core/transcription/TranscriptionOptions.h"

#include "core/LogCategories.h"
#include "core/text/TextRules.h"
#include "core/transcription/TranscriptionModels.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>

namespace dictra::transcriptionoptions {
namespace {

// The languages of the service's speech-to-text guide.
constexpr std::array<TranscriptionLanguage, 57> kLanguages = {{
    {"af", "Afrikaans"},
    {"ar", "العربية"},
    {"az", "Azərbaycanca"},
    {"be", "Беларуская"},
    {"bg", "Български"},
    {"bs", "Bosanski"},
    {"ca", "Català"},
    {"cs", "Čeština"},
    {"cy", "Cymraeg"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "Ελληνικά"},
    {"en", "English"},
    {"es", "Español"},
    {"et", "Eesti"},
    {"fa", "فارسی"},
    {"fi", "Suomi"},
    {"fr", "Français"},
    {"gl", "Galego"},
    {"he", "עברית"},
    {"hi", "हिन्दी"},
    {"hr", "Hrvatski"},
    {"hu", "Magyar"},
    {"hy", "Հայերեն"},
    {"id", "Bahasa Indonesia"},
    {"is", "Íslenska"},
    {"it", "Italiano"},
    {"ja", "日本語"},
    {"kk", "Қазақ тілі"},
    {"kn", "ಕನ್ನಡ"},
    {"ko", "한국어"},
    {"lt", "Lietuvių"},
    {"lv", "Latviešu"},
    {"mi", "Māori"},
    {"mk", "Македонски"},
    {"mr", "मराठी"},
    {"ms", "Bahasa Melayu"},
    {"ne", "नेपाली"},
    {"nl", "Nederlands"},
    {"no", "Norsk"},
    {"pl", "Polski"},
    {"pt", "Português"},
    {"ro", "Română"},
    {"ru", "Русский"},
    {"sk", "Slovenčina"},
    {"sl", "Slovenščina"},
    {"sr", "Српски"},
    {"sv", "Svenska"},
    {"sw", "Kiswahili"},
    {"ta", "தமிழ்"},
    {"th", "ไทย"},
    {"tl", "Tagalog"},
    {"tr", "Türkçe"},
    {"uk", "Українська"},
    {"ur", "اردو"},
    {"vi", "Tiếng Việt"},
    {"zh", "中文"},
}};

// Looks a code up by a linear scan and returns a pointer into the constant table, which stays
// valid for the whole run, or null for an unknown code. The comparison is exact, so "en" is found
// but "EN" and " en" are not; callers trim beforehand where that matters.
const TranscriptionLanguage* find(const QString& code)
{
    const QByteArray key = code.toLatin1();
    const auto it = std::find_if(kLanguages.begin(), kLanguages.end(),
                                 [&](const TranscriptionLanguage& l) { return key == l.code; });
    return it == kLanguages.end() ? nullptr : &*it;
}

} // namespace

std::span<const TranscriptionLanguage> languages()
{
    // The span points at the constant table itself, so nothing is copied and it may be kept.
    return kLanguages;
}

bool isKnownLanguage(const QString& code)
{
    return find(code) != nullptr;
}

QString nativeName(const QString& code)
{
    const TranscriptionLanguage* language = find(code);
    return language != nullptr ? QString::fromUtf8(language->nativeName) : QString();
}

bool isValidModel(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:/-]{1,100}$"));
    return pattern.match(name).hasMatch();
}

// Keeps the known codes in the order of their first appearance and silently drops unknown, empty
// and repeated pieces: the pieces en, xx, de, en give en, de. An empty result therefore doesn't
// tell why nothing was usable; fromSettings looks at the stored text for that.
QStringList parseLanguages(const QString& stored)
{
    QStringList codes;
    for (const QString& piece : stored.split(QLatin1String(kLanguageSeparator))) {
        const QString code = piece.trimmed();
        if (isKnownLanguage(code) && !codes.contains(code))
            codes.append(code);
    }
    return codes;
}

QString joinLanguages(const QStringList& codes)
{
    return codes.isEmpty() ? QString::fromLatin1(kAutomaticLanguage) : codes.join(QLatin1String(kLanguageSeparator));
}

QStringList keywordsOf(const QString& vocabulary)
{
    // A CR LF pair splits twice and leaves an empty piece, which the loop drops. Spaces inside a
    // piece stay: "New York, Qt" gives New York and Qt. Repeated keywords are kept.
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QStringList keywords;
    for (const QString& piece : vocabulary.split(separators)) {
        const QString keyword = piece.trimmed();
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }
    return keywords;
}

// Turns the stored settings into options that can be sent, replacing unusable values instead of
// failing. The model is settled first, because it decides whether the language list and the
// keywords may be filled in.
TranscriptionOptions fromSettings(const QString& language, const QString& prompt, const QString& model,
                                  ServiceKind kind)
{
    TranscriptionOptions options;
    const QString name = model.trimmed();
    if (name.isEmpty()) {
        options.model = transcriptionmodels::defaultFor(kind);
    } else if (isValidModel(name)) {
        options.model = name;
    } else {
        options.model = transcriptionmodels::defaultFor(kind);
        qCWarning(lcOptions).noquote() << "Unusable transcription model name - using" << options.model;
    }
    // Asked about the model finally chosen, not the stored name: on OpenAI's service an unusable
    // name has become gpt-transcribe by now, which takes hints.
    const bool hints = transcriptionmodels::takesHints(options.model, kind);

    const QString stored = language.trimmed();
    const QStringList codes = parseLanguages(stored);
    // Tested before the codes are counted, because an empty list ends in the last branch, with a
    // warning and the default language.
    if (stored == QLatin1String(kAutomaticLanguage)) {
        options.language = std::nullopt;
    } else if (codes.size() == 1) {
        options.language = codes.front();
    } else if (codes.size() > 1) {
        // Several: a model that takes a list gets it; elsewhere the service detects the language.
        if (hints)
            options.languages = codes;
    } else {
        qCWarning(lcOptions).noquote() << "Unknown transcription language" << QString(stored).left(20)
                                       << "- using English";
        options.language = QString::fromLatin1(kDefaultLanguage);
    }
    // Capped before the keywords are taken from it, so that both fields come from the same text
    // and no keyword lies beyond the limit.
    options.prompt = capped(prompt.trimmed(), kMaxPromptLength);
    if (hints)
        options.keywords = keywordsOf(options.prompt);
    return options;
}

// Counts code points rather than UTF-16 units: a letter followed by a surrogate pair has three
// units and counts as two. A surrogate without its partner counts as one.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++count; // a pair is counted at its second half
    }
    return count;
}

// Cuts by the same measure as characterCount and never through a surrogate pair. With a limit of
// 2, a letter, a pair and another letter (four units) are cut to the letter and the pair, three
// units.
QString capped(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text; // fewer units than the limit: fewer characters too
    qsizetype characters = 0;
    qsizetype end = 0;
    while (end < text.size() && characters < maxLength) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
        ++characters;
    }
    return text.left(end);
}

// Appends the words that the vocabulary doesn't hold yet, ignoring case. "Qt, KDE" with the words
// qt, Plasma and Plasma becomes "Qt, KDE, Plasma". Existing text is only trimmed at its ends, even
// when it is already over the limit.
QString vocabularyWith(const QString& vocabulary, const QStringList& words)
{
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QString out = vocabulary.trimmed();
    QSet<QString> present;
    for (const QString& piece : keywordsOf(out))
        present.insert(piece.toCaseFolded());
    for (const QString& raw : words) {
        const QString word = raw.trimmed();
        // A word with a comma or line break inside would come back from keywordsOf as several
        // keywords, so it is left out.
        if (word.isEmpty() || word.contains(separators) || present.contains(word.toCaseFolded()))
            continue;
        const QString added = out.isEmpty() ? word : out + QStringLiteral(", ") + word;
        // Counted in UTF-16 units, which are never fewer than the characters capped counts, so a
        // text accepted here isn't cut later. The loop goes on after a word that doesn't fit,
        // since a shorter one may.
        if (added.size() > kMaxPromptLength)
            continue;
        out = added;
        // Recorded at once, so that a repeat later in the same list is skipped.
        present.insert(word.toCaseFolded());
    }
    return out;
}

} // namespace dictra::transcriptionoptions

namespace dictra {

TranscriptionOptions TranscriptionOptions::standard()
{
    // The values are matched by position: language, prompt, model, then two empty lists.
    // Reordering the fields of TranscriptionOptions means reordering them here.
    return {QString::fromLatin1(transcriptionoptions::kDefaultLanguage),
            QString(),
            transcriptionmodels::defaultFor(ServiceKind::openai),
            {},
            {}};
}

} // namespace dictra
