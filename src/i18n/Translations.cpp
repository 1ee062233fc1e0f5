// SPDX-License-Identifier: MIT
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcI18n, "dictra.i18n")

namespace dictra {
namespace {

// The compiled translations are embedded under this prefix (see src/i18n/CMakeLists.txt).
constexpr auto kResourceFolder = ":/i18n";

// Loads `name` for `locale` from `folder` and installs it; the translator lives as long as the app.
QString installOne(QCoreApplication& app, const QLocale& locale, const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(locale, name, QStringLiteral("_"), folder))
        return {};
    const QString file = translator->filePath();
    QCoreApplication::installTranslator(translator.release());
    return file;
}

} // namespace

QStringList installTranslations(QCoreApplication& app, const QLocale& locale)
{
    QStringList loaded;
    for (const auto& [name, folder] :
         {std::pair{QStringLiteral("dictradesk"), QString::fromLatin1(kResourceFolder)},
          std::pair{QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}}) {
        const QString file = installOne(app, locale, name, folder);
        if (!file.isEmpty())
            loaded << file;
    }
    qCInfo(lcI18n) << "interface languages" << locale.uiLanguages() << "translations loaded" << loaded;
    return loaded;
}

} // namespace dictra
