// SPDX-License-Identifier: MIT
#include "ui/apikey/AddAPIKeyView.h"

#include "UiTestSupport.h"
#include "core/APIKeyStore.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/common/StyledButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Drives a real window and a real APIKeyStore over a fake secret store. Tests type a key and click
// save, then compare what the view shows, what the store loads back, and how often keyAdded fired
// or the fake was written. SetUp builds a new window each time, so typed text never carries over.
class AddAPIKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is built: the view takes its key prefix from the
        // preferences, so a leftover value would change the expected sk- texts.
        test::clearPreferences();
        test::clearDebugLog();
        window = std::make_unique<AddAPIKeyWindow>(store, test::storedLinks());
        QObject::connect(window.get(), &AddAPIKeyWindow::keyAdded, [this] { ++added; });
        window->show();
        view = window->view();
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    void type(const QString& text) { child<QLineEdit>("apikey.field")->setText(text); }
    void save() { QTest::mouseClick(child("apikey.save"), Qt::LeftButton); }
    QString shownError() const
    {
        // isVisibleTo looks only at hiding inside the view, not at whether the window is on
        // screen. A hidden label counts as no error, whatever text it still holds.
        auto* label = child<QLabel>("apikey.error");
        return label->isVisibleTo(view) ? label->text() : QString();
    }

    // Declared before the store that is built on it. Members are destroyed in reverse order, so
    // the window goes first, then the store, then this fake.
    test::FakeSecretStore secrets;
    APIKeyStore store{secrets, QStringLiteral("org.dictradesk.test")};
    std::unique_ptr<AddAPIKeyWindow> window;
    AddAPIKeyView* view = nullptr;
    int added = 0;
};

TEST_F(AddAPIKeyTest, ChecksTheKeyWhenSaveIsPressed)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Add API Key"));
    EXPECT_EQ(child<QLineEdit>("apikey.field")->placeholderText(), QStringLiteral("sk-..."));
    EXPECT_EQ(child<QLineEdit>("apikey.field")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(child<StyledButton>("apikey.save")->isEnabled());

    struct Case {
        QString typed;
        QString message;
    };
    const QString prefixMessage = QStringLiteral("API key should start with 'sk-'");
    const std::vector<Case> cases = {
        {QStringLiteral("   "), prefixMessage},                      // blanks enable the button
        {QStringLiteral("SK-abcdefghijklmnopqrstu"), prefixMessage}, // capital prefix
        {QStringLiteral("abc"), prefixMessage},                      // prefix is checked before length
        {QStringLiteral("sk-") + QString(16, QLatin1Char('a')), QStringLiteral("API key seems too short")}, // 19
    };
    for (const Case& c : cases) {
        type(c.typed);
        EXPECT_TRUE(child<StyledButton>("apikey.save")->isEnabled());
        save();
        EXPECT_EQ(shownError(), c.message) << c.typed.toStdString();
        EXPECT_EQ(view->errorMessage(), c.message);
    }
    EXPECT_EQ(secrets.writeCount, 0);
    // Editing keeps the message until the next press.
    type(QStringLiteral("sk-") + QString(17, QLatin1Char('a')));
    // The new text has 3 + 17 = 20 characters and would pass, yet the old message is still up: a
    // changed text alone triggers no check.
    EXPECT_FALSE(shownError().isEmpty());
    EXPECT_EQ(added, 0);
}

TEST_F(AddAPIKeyTest, StoresTheTrimmedKeyClosesAndReports)
{
    const QString key = QStringLiteral("sk-") + QString(17, QLatin1Char('b')); // exactly 20
    type(QStringLiteral("  \n") + key + QStringLiteral(" \t\n"));
    save();
    EXPECT_EQ(view->errorMessage(), std::nullopt);
    // Equality with the bare key shows the padding was removed before storing. Its 20 characters
    // are the shortest length accepted, as 19 are refused in the test above.
    EXPECT_EQ(store.load(), key);
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(view->isValidating());
    const QStringList log = test::debugLogLines();
    // last() needs a non-empty list, so the test stops here if nothing was logged.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("] [AddAPIKeyView] API key saved successfully")));
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(key)); // never the key itself
}

TEST_F(AddAPIKeyTest, RefusedSaveKeepsTheWindowOpen)
{
    secrets.failWrites = true;
    // These 33 characters pass the prefix and length checks, so the error can only come from the
    // failed write.
    type(QStringLiteral("sk-") + QString(30, QLatin1Char('c')));
    save();
    EXPECT_EQ(shownError(), QStringLiteral("Failed to save API key"));
    // Validation has ended and the button is enabled, so the user can press save again without
    // retyping.
    EXPECT_FALSE(view->isValidating());
    EXPECT_TRUE(child<StyledButton>("apikey.save")->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(added, 0);
}

TEST_F(AddAPIKeyTest, EyeTogglesMaskingAndClosingKeepsTheText)
{
    type(QStringLiteral("sk-typed"));
    QTest::mouseClick(child("apikey.eye"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("apikey.field")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(child<StyledButton>("apikey.eye")->symbol(), QStringLiteral("eye-crossed"));
    QTest::mouseClick(child("apikey.eye"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("apikey.field")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>("apikey.field")->text(), QStringLiteral("sk-typed"));

    window->close();
    window->show();
    EXPECT_EQ(child<QLineEdit>("apikey.field")->text(), QStringLiteral("sk-typed"));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(secrets.writeCount, 0);
}

TEST_F(AddAPIKeyTest, PrefixComesFromThePreferences)
{
    prefs::writeText(QString::fromLatin1(prefs::kApiKeyPrefix), QStringLiteral("key_"));
    // A second view is needed because the fixture's was built before the preference changed.
    AddAPIKeyView other(store, test::storedLinks());
    EXPECT_EQ(other.findChild<QLineEdit*>(QStringLiteral("apikey.field"))->placeholderText(),
              QStringLiteral("key_..."));
}

} // namespace
} // namespace dictra
