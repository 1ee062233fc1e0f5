// SPDX-License-Identifier: MIT
// The interface speaks the language of the locale the program starts in: German under de_DE,
// English (the source texts) under en_US. ctest runs this program once in each locale.
#include "i18n/Translations.h"

#include "ui/dashboard/HistoryView.h"
#include "ui/settings/TextLabel.h"
#include "ui_dashboard/DashboardTestSupport.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <vector>

namespace dictra {
namespace {

struct LanguageCase {
    const char* code;                // DICTRA_EXPECT_LANGUAGE
    QLocale::Language language;      // what QLocale() must say in that environment
    bool ownTranslation;             // whether dictradesk_<code>.qm is loaded
    std::vector<const char*> shown;  // dashboard and settings-tab texts that must appear
    std::vector<const char*> absent; // and texts of the other language that must not
    const char* threeWords;          // the history row's plural
    const char* oneWord;             // its singular, where the language has its own
};

const std::vector<LanguageCase>& cases()
{
    static const std::vector<LanguageCase> table = {
        {"de",
         QLocale::German,
         true,
         {"Start", "Verlauf", "Einstellungen", "Willkommen bei Dictra", "Tastenkürzel für die Aufnahme",
          "BERECHTIGUNGEN"},
         {"Home", "History", "Settings", "Welcome to Dictra", "Recording Hotkey", "PERMISSIONS"},
         "3 Wörter",
         "1 Wort"},
        {"en",
         QLocale::English,
         false,
         {"Home", "History", "Settings", "Welcome to Dictra", "Recording Hotkey", "PERMISSIONS"},
         {"Verlauf", "Einstellungen", "BERECHTIGUNGEN"},
         "3 words",
         nullptr},
    };
    return table;
}

QStringList shownLabels(const HistoryView& view)
{
    QStringList texts;
    for (const TextLabel* label : view.findChildren<TextLabel*>())
        texts << label->text();
    return texts;
}

TEST(Translations, InterfaceFollowsTheStartingLocale)
{
    const QString code = qEnvironmentVariable("DICTRA_EXPECT_LANGUAGE");
    const LanguageCase* expected = nullptr;
    for (const LanguageCase& candidate : cases())
        if (code == QLatin1String(candidate.code))
            expected = &candidate;
    ASSERT_NE(expected, nullptr) << "DICTRA_EXPECT_LANGUAGE must name a case of this test, not '" << code.toStdString()
                                 << "'";
    ASSERT_EQ(QLocale().language(), expected->language)
        << "the environment (LANGUAGE, LC_ALL, LANG) did not give the expected locale: "
        << QLocale().name().toStdString();

    const QStringList loaded = installTranslations(*qApp);
    const QString own = QStringLiteral(":/i18n/dictradesk_%1.qm").arg(QLatin1String(expected->code));
    EXPECT_EQ(loaded.contains(own), expected->ownTranslation) << loaded.join(QLatin1Char(' ')).toStdString();

    test::clearPreferences();
    test::Models models;
    HistoryView view(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    view.resize(850, 600);
    view.show();
    view.setSelectedTab(HistoryView::settingsTab);
    QCoreApplication::processEvents();

    const QStringList texts = shownLabels(view);
    for (const char* text : expected->shown)
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << "missing: " << text;
    for (const char* text : expected->absent)
        EXPECT_FALSE(texts.contains(QString::fromUtf8(text))) << "untranslated: " << text;

    EXPECT_EQ(QCoreApplication::translate("dictra::HistoryRowDelegate", "%n words", nullptr, 3),
              QString::fromUtf8(expected->threeWords));
    if (expected->oneWord) {
        EXPECT_EQ(QCoreApplication::translate("dictra::HistoryRowDelegate", "%n words", nullptr, 1),
                  QString::fromUtf8(expected->oneWord));
    }
}

} // namespace
} // namespace dictra
