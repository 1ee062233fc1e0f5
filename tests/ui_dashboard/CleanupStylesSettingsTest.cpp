// SPDX-License-Identifier: MIT
// The clean-up's styles on both settings surfaces: the default style, the table of applications
// with a style of their own (added, changed, removed, a bad name refused), the user's own
// instructions (too long ones are not stored), and what is saved.
#include "DashboardTestSupport.h"
#include "core/cleanup/CleanupStyle.h"
#include "core/settings/Settings.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TextLabel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Runs the same tests of the clean-up style controls against SettingsView and HistoryView, with
// the parameter choosing the surface. open() builds new models and a new surface from the stored
// preferences, and sets the save callback that hides how the two differ. The tests find the
// controls by object name, edit them as a user would, save, and compare the stored text. This
// printer makes GoogleTest show a QString as quoted text when a comparison fails.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using test::storedText;

// Picks an entry by its data key, so the visible wording of the styles can change freely. Qt emits
// activated() only for a user's choice and not for setCurrentIndex(), so it is emitted by hand,
// after the index is set, for slots that read the current entry. A failed assertion leaves only
// this helper; the calling test goes on.
void choose(QComboBox* combo, const char* styleKey)
{
    const int index = combo->findData(QString::fromLatin1(styleKey));
    ASSERT_GE(index, 0) << styleKey;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

class CleanupStylesSettingsTest : public ::testing::TestWithParam<const char*> {
protected:
    // Only clears. Opening is left to the tests, so that one can store preferences first and see
    // how they load.
    void SetUp() override { test::clearPreferences(); }

    void open()
    {
        models = std::make_unique<test::Models>();
        // QLatin1String compares the characters; comparing the two const char pointers would
        // compare addresses.
        if (QLatin1String(GetParam()) == QLatin1String("SettingsView")) {
            auto* view = new SettingsView(*models->hotkeys, *models->editCopy, models->permissions);
            widget.reset(view);
            // The lambda holds the view by its own type because widget knows it only as a QWidget.
            // It is valid until the next open(), which replaces both.
            save = [view] {
                view->setApiKey(QStringLiteral("sk-styles-test")); // the window saves only with a key
                view->saveSettings();
            };
        } else {
            auto* view = new HistoryView(*models->history, *models->hotkeys, *models->editCopy, models->permissions,
                                         models->clipboard);
            // In this surface the settings are one tab among others, so it is selected before the
            // window is shown.
            view->setSelectedTab(HistoryView::settingsTab);
            widget.reset(view);
            save = [view] { view->saveSettings(); };
        }
        widget->show();
        QCoreApplication::processEvents();
    }

    template <typename T> T* child(const QString& name) { return widget->findChild<T*>(name); }
    // Object names are compared with case, so row("Thunderbird") does not find "thunderbird". The
    // test of a name typed again relies on that.
    QWidget* row(const QString& application) { return child<QWidget>(QStringLiteral("styleApp_") + application); }

    // Declared before the widget, so at the end of a test the widget is destroyed first, while the
    // models it refers to still exist.
    std::unique_ptr<test::Models> models;
    std::unique_ptr<QWidget> widget;
    std::function<void()> save;
};

TEST_P(CleanupStylesSettingsTest, TheTableAndTheDefaultStyleAreEditedAndSaved)
{
    open();
    auto* defaultStyle = child<QComboBox>(QStringLiteral("cleanupStyleCombo"));
    auto* application = child<QLineEdit>(QStringLiteral("styleAppField"));
    auto* newStyle = child<QComboBox>(QStringLiteral("styleAppStyleCombo"));
    auto* add = child<QPushButton>(QStringLiteral("addStyleAppButton"));
    auto* error = child<TextLabel>(QStringLiteral("styleAppError"));
    // Stops here if a control is missing, since everything below dereferences these pointers.
    ASSERT_TRUE(defaultStyle && application && newStyle && add && error);
    for (QWidget* control : std::initializer_list<QWidget*>{defaultStyle, application, newStyle, add})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_EQ(defaultStyle->currentData().toString(), QStringLiteral("natural"));
    // One entry for each style, so a style added to the list but not to the combo would fail.
    EXPECT_EQ(defaultStyle->count(), cleanup::allStyles().size());
    // The settings say where the desktop does not name the application.
    bool gnomeSaid = false;
    for (const TextLabel* text : widget->findChildren<TextLabel*>())
        gnomeSaid = gnomeSaid || text->text().contains(QLatin1String("GNOME"));
    EXPECT_TRUE(gnomeSaid);

    choose(defaultStyle, "casual");
    QTest::keyClicks(application, QStringLiteral("thunderbird"));
    choose(newStyle, "formal");
    add->click();
    QTest::keyClicks(application, QStringLiteral("org.telegram.desktop"));
    choose(newStyle, "message");
    // This time the row is added with Return in the field, which must do the same as the button.
    QTest::keyClick(application, Qt::Key_Return);
    ASSERT_TRUE(row(QStringLiteral("thunderbird")));
    ASSERT_TRUE(row(QStringLiteral("org.telegram.desktop")));
    // The field must be empty after an addition, because keyClicks() types into what is already
    // there.
    EXPECT_TRUE(application->text().isEmpty());

    // A name with a space is refused and says why; nothing is added.
    QTest::keyClicks(application, QStringLiteral("two words"));
    add->click();
    EXPECT_TRUE(error->isVisibleTo(widget.get()));
    // Looks for "two" as well, so that a name cut at the space and then accepted would be noticed.
    EXPECT_FALSE(row(QStringLiteral("two")));
    // Empties the field by hand, so the next name typed does not run on from the refused one.
    application->clear();

    // A row's own combo changes its style; adding a name again changes it too.
    auto* thunderbirdStyle = row(QStringLiteral("thunderbird"))->findChild<QComboBox*>();
    ASSERT_TRUE(thunderbirdStyle);
    EXPECT_FALSE(thunderbirdStyle->accessibleName().isEmpty());
    EXPECT_EQ(thunderbirdStyle->currentData().toString(), QStringLiteral("formal"));
    choose(thunderbirdStyle, "code-comment");
    // The same application typed again, in another case: its one row takes the new style.
    QTest::keyClicks(application, QStringLiteral("Thunderbird"));
    choose(newStyle, "casual");
    add->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(row(QStringLiteral("Thunderbird")));
    ASSERT_TRUE(row(QStringLiteral("thunderbird")));
    // The row is looked up anew instead of using the old pointer, so the test also holds if the
    // table builds its rows again.
    thunderbirdStyle = row(QStringLiteral("thunderbird"))->findChild<QComboBox*>();
    EXPECT_EQ(thunderbirdStyle->currentData().toString(), QStringLiteral("casual"));
    // Set back from casual, so that the saved text can only come from the row's own combo and not
    // from the repeated addition.
    choose(thunderbirdStyle, "code-comment");
    EXPECT_TRUE(storedText(prefs::kAppStyles).value_or(QString()).isEmpty()) << "nothing stored before the save";

    save();
    // One line per application in the order of adding, with the name as it was first typed: the
    // later "Thunderbird" changed the style but not the spelling.
    EXPECT_EQ(storedText(prefs::kAppStyles),
              QStringLiteral("thunderbird => code-comment\norg.telegram.desktop => message"));
    EXPECT_EQ(storedText(prefs::kCleanupStyle), QStringLiteral("casual"));
    const cleanup::StyleSettings stored = models->settings.cleanupStyles();
    // An application in the table gets its own style; gimp has no row and falls back to the
    // default, casual.
    EXPECT_EQ(cleanup::chooseStyle(stored, {QStringLiteral("org.telegram.desktop")}).style, cleanup::Style::message);
    EXPECT_EQ(cleanup::chooseStyle(stored, {QStringLiteral("gimp")}).style, cleanup::Style::casual);

    auto* remove = row(QStringLiteral("org.telegram.desktop"))->findChild<QPushButton*>();
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->accessibleName().isEmpty());
    remove->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(row(QStringLiteral("org.telegram.desktop")));
    // Taking a row away reaches the preferences with the save, which writes the table again
    // without that line.
    save();
    EXPECT_EQ(storedText(prefs::kAppStyles), QStringLiteral("thunderbird => code-comment"));

    // Opened again, the surface shows what was stored.
    open();
    ASSERT_TRUE(row(QStringLiteral("thunderbird")));
    EXPECT_EQ(row(QStringLiteral("thunderbird"))->findChild<QComboBox*>()->currentData().toString(),
              QStringLiteral("code-comment"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("cleanupStyleCombo"))->currentData().toString(),
              QStringLiteral("casual"));
}

TEST_P(CleanupStylesSettingsTest, OwnInstructionsTooLongAreNotStoredAndABadStoredLineIsNamed)
{
    // Written before open(), as the surface reads the table when it is built.
    prefs::writeText(QString::fromLatin1(prefs::kAppStyles),
                     QStringLiteral("kate => code-comment\nthis line has no arrow"));
    open();
    auto* problems = child<TextLabel>(QStringLiteral("styleTableProblems"));
    ASSERT_TRUE(problems);
    EXPECT_TRUE(problems->isVisibleTo(widget.get()));
    // Lines are counted from 1: the kate line is the first and is valid, the one without an arrow
    // is the second.
    EXPECT_TRUE(problems->text().startsWith(QLatin1String("Line 2:"))) << problems->text().toStdString();
    EXPECT_TRUE(row(QStringLiteral("kate")));

    auto* instructions = child<QPlainTextEdit>(QStringLiteral("styleInstructionsField"));
    auto* instructionsError = child<TextLabel>(QStringLiteral("styleInstructionsError"));
    ASSERT_TRUE(instructions && instructionsError);
    EXPECT_FALSE(instructions->accessibleName().isEmpty());
    // One character over the limit is the shortest text that must be refused.
    instructions->setPlainText(QString(cleanup::kMaxInstructionsLength + 1, QLatin1Char('x')));
    // The error is there as soon as the text changes, before a save is tried.
    EXPECT_TRUE(instructionsError->isVisibleTo(widget.get()));
    save();
    // nullopt means that the preference was not written at all, which differs from an empty text
    // being stored.
    EXPECT_EQ(storedText(prefs::kCleanupStyleInstructions), std::nullopt) << "too long: not stored";
    // What can be used is still saved, the unusable line is dropped.
    EXPECT_EQ(storedText(prefs::kAppStyles), QStringLiteral("kate => code-comment"));

    instructions->setPlainText(QStringLiteral("  British spelling.  "));
    EXPECT_FALSE(instructionsError->isVisibleTo(widget.get()));
    save();
    // The two spaces at each end are dropped on saving, the one inside is kept.
    EXPECT_EQ(storedText(prefs::kCleanupStyleInstructions), QStringLiteral("British spelling."));
}

// The lambda makes the surface's name the end of each test name, in place of a number. GoogleTest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(BothSurfaces, CleanupStylesSettingsTest, ::testing::Values("SettingsView", "HistoryView"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
} // namespace dictra
