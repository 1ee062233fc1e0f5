// SPDX-License-Identifier: MIT
#include "core/transcription/TranscriptionOptions.h"

#include "core/LogCategories.h"
#include "core/Preferences.h"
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

QStringList parseLanguages(const QString& stored)
{
    QStringList codes;
    for (const QString& piece : stored.split(QLatin1String(prefs::kLanguageSeparator))) {
        const QString code = piece.trimmed();
        if (isKnownLanguage(code) && !codes.contains(code))
            codes.append(code);
    }
    return codes;
}

QString joinLanguages(const QStringList& codes)
{
    return codes.isEmpty() ? QString::fromLatin1(prefs::kAutomaticLanguage)
                           : codes.join(QLatin1String(prefs::kLanguageSeparator));
}

QStringList keywordsOf(const QString& vocabulary)
{
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QStringList keywords;
    for (const QString& piece : vocabulary.split(separators)) {
        const QString keyword = piece.trimmed();
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }
    return keywords;
}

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
    const bool hints = transcriptionmodels::takesHints(options.model, kind);

    const QString stored = language.trimmed();
    const QStringList codes = parseLanguages(stored);
    if (stored == QLatin1String(prefs::kAutomaticLanguage)) {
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
        options.language = QString::fromLatin1(prefs::kDefaultTranscriptionLanguage);
    }
    options.prompt = prefs::capped(prompt.trimmed(), prefs::kMaxTranscriptionPromptLength);
    if (hints)
        options.keywords = keywordsOf(options.prompt);
    return options;
}

TranscriptionOptions fromPreferences()
{
    const QString replacements = prefs::readText(QString::fromLatin1(prefs::kReplacements)).value_or(QString());
    const QString vocabulary = vocabularyWith(prefs::transcriptionPrompt(), textrules::targetsOf(replacements));
    return fromSettings(prefs::transcriptionLanguage(), vocabulary, prefs::transcriptionModel(),
                        servicekind::current());
}

QString vocabularyWith(const QString& vocabulary, const QStringList& words)
{
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QString out = vocabulary.trimmed();
    QSet<QString> present;
    for (const QString& piece : keywordsOf(out))
        present.insert(piece.toCaseFolded());
    for (const QString& raw : words) {
        const QString word = raw.trimmed();
        if (word.isEmpty() || word.contains(separators) || present.contains(word.toCaseFolded()))
            continue;
        const QString added = out.isEmpty() ? word : out + QStringLiteral(", ") + word;
        if (added.size() > prefs::kMaxTranscriptionPromptLength)
            continue;
        out = added;
        present.insert(word.toCaseFolded());
    }
    return out;
}

} // namespace dictra::transcriptionoptions

namespace dictra {

TranscriptionOptions TranscriptionOptions::standard()
{
    return {QString::fromLatin1(prefs::kDefaultTranscriptionLanguage),
            QString(),
            QString::fromLatin1(prefs::kOpenAiTranscriptionModel),
            {},
            {}};
}

} // namespace dictra
