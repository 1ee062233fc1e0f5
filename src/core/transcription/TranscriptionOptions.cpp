// SPDX-License-Identifier: MIT
#include "core/transcription/TranscriptionOptions.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcOptions, "dictra.transcription.options")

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

TranscriptionOptions fromSettings(const QString& language, const QString& prompt, const QString& model)
{
    TranscriptionOptions options;
    const QString code = language.trimmed();
    if (code == QLatin1String(kAutomaticLanguage)) {
        options.language = std::nullopt;
    } else if (isKnownLanguage(code)) {
        options.language = code;
    } else {
        qCWarning(lcOptions).noquote() << "Unknown transcription language" << QString(code).left(20)
                                       << "- using English";
        options.language = QString::fromLatin1(kDefaultLanguage);
    }
    options.prompt = capped(prompt.trimmed(), kMaxPromptLength);
    const QString name = model.trimmed();
    if (isValidModel(name)) {
        options.model = name;
    } else {
        if (!name.isEmpty())
            qCWarning(lcOptions) << "Unusable transcription model name - using" << kDefaultModel;
        options.model = QString::fromLatin1(kDefaultModel);
    }
    return options;
}

QString capped(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    int end = maxLength;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace dictra::transcriptionoptions

namespace dictra {

TranscriptionOptions TranscriptionOptions::standard()
{
    return {QString::fromLatin1(transcriptionoptions::kDefaultLanguage), QString(),
            QString::fromLatin1(transcriptionoptions::kDefaultModel)};
}

} // namespace dictra
