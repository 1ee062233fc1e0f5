// SPDX-License-Identifier: MIT
#include "fakes/FakePortal.h"
#include "fakes/StoredPreferences.h"
#include "platform/appearance/portal/PortalColorScheme.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/common/Design.h"
#include "ui/common/Palette.h"
#include "ui/common/StyledButton.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui_dashboard/DashboardTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace dictra {
namespace {

// Checks that the desktop's colour scheme preference reaches the shared palette and that windows
// already open are redrawn to match. The portal tests put a fake portal on the session bus, start
// a source connected to Palette::followDesktop and judge the result by pixels grabbed from real
// windows. Other tests drive Palette::setScheme or ColourMap directly. Palette is one instance
// shared by the whole process, so the fixture sets it to light before and after each of its tests.
// Bus answers arrive as events, so waiting means running the event loop in slices of at most 20 ms
// until a condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The colour of the window's ground near its bottom-right corner, as drawn.
QColor groundOf(QWidget& window)
{
    const QImage image = window.grab().toImage();
    return image.pixelColor(image.width() - 4, image.height() - 4);
}

bool isDark(const QColor& colour)
{
    // QColor gives lightness from 0 to 255, so a ground counts as dark only when it lies clearly
    // below the middle.
    return colour.lightness() < 100;
}

// The extreme lightness of what a widget draws (its text, on a field whose ground the window
// draws): the lightest pixel in the dark scheme, the darkest in the light one.
int extremeLightness(QWidget& widget, bool lightest)
{
    // The window is grabbed and cropped to the widget, because a grab of the widget alone would
    // miss the ground that the window draws behind it. mapTo turns the widget's origin into window
    // coordinates for the crop.
    const QImage image = widget.window()->grab(QRect(widget.mapTo(widget.window(), QPoint()), widget.size())).toImage();
    // Starts at the opposite end of the range, so that the pixels alone decide the result.
    int extreme = lightest ? 0 : 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int l = image.pixelColor(x, y).lightness();
            extreme = lightest ? std::max(extreme, l) : std::min(extreme, l);
        }
    }
    return extreme;
}

class ColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // Dark, so that a case that ends light has seen the palette change (the offscreen
        // platform's own palette, and the palette's default, are light).
        Palette::instance().setScheme(ColorScheme::dark);
    }
    void TearDown() override
    {
        if (portal) {
            EXPECT_TRUE(portal->protocolErrors().isEmpty())
                << portal->protocolErrors().join(QLatin1Char('\n')).toStdString();
        }
        Palette::instance().setScheme(ColorScheme::light);
    }

    // A source on the session bus, followed by the palette; waits for its first answer.
    void startSource()
    {
        source.emplace();
        // Connected before start(), so the first answer cannot be missed. Slots run in the order
        // they were connected: the palette has followed an answer by the time the spy counts it,
        // and tests may read the scheme as soon as startSource returns.
        QObject::connect(&*source, &ColorSchemeSource::preferenceChanged, &Palette::instance(),
                         &Palette::followDesktop);
        QSignalSpy answered(&*source, &ColorSchemeSource::preferenceChanged);
        source->start();
        ASSERT_TRUE(waitUntil([&] { return answered.count() > 0; })) << "the source never answered";
    }

    // Members are destroyed in reverse order, so the source goes away before the portal it talks
    // to.
    std::optional<test::FakePortal> portal;
    std::optional<PortalColorScheme> source;
};

// Version 2 portals answer ReadOne; version 1 only Read, with the value in a second variant.
class ColorSchemePortalTest : public ColorSchemeTest, public ::testing::WithParamInterface<uint> {};

TEST_P(ColorSchemePortalTest, DarkAtStartThenOpenWindowsTurnLightOnSettingChanged)
{
    portal.emplace();
    portal->setSettingsVersion(GetParam());
    portal->setColorScheme(1);
    ASSERT_TRUE(portal->start()) << "org.freedesktop.portal.Desktop is taken on the test bus";
    // From light, so that the dark start is the portal's doing; the switch back to light is a
    // change from dark as well.
    Palette::instance().setScheme(ColorScheme::light);
    startSource();
    EXPECT_EQ(source->preference(), ColorSchemePreference::dark);
    ASSERT_EQ(Palette::instance().scheme(), ColorScheme::dark);
    if (GetParam() < 2) {
        EXPECT_EQ(portal->settingsCalls(), (QStringList{QStringLiteral("ReadOne"), QStringLiteral("Read")}));
    }

    test::Models models;
    HistoryWindow dashboard(*models.history, *models.hotkeys, *models.editCopy, models.permissions, models.clipboard);
    SettingsWindow settings(*models.hotkeys, *models.editCopy, models.permissions);
    AddAPIKeyWindow apiKey(*models.keys, test::storedLinks());
    QList<QWidget*> windows{&dashboard, &settings, &apiKey};
    for (QWidget* window : windows) {
        window->show();
        EXPECT_TRUE(isDark(groundOf(*window)))
            << window->metaObject()->className() << " " << groundOf(*window).name().toStdString();
    }

    // The key's text (its dots) contrasts with its field in either scheme.
    auto* keyField = apiKey.findChild<QLineEdit*>(QStringLiteral("apikey.field"));
    ASSERT_NE(keyField, nullptr);
    keyField->setText(QStringLiteral("sk-typed"));
    EXPECT_GT(extremeLightness(*keyField, true), 160) << "light dots on the dark field";
    // The settings' input fields are styled by a style sheet, which follows the scheme too.
    auto* address = settings.findChild<QLineEdit*>(QStringLiteral("serviceAddressField"));
    ASSERT_NE(address, nullptr);
    const auto fieldGround = [address] {
        const QImage image = address->grab().toImage();
        return image.pixelColor(image.width() - 4, image.height() / 2);
    };
    EXPECT_TRUE(isDark(fieldGround())) << fieldGround().name().toStdString();

    portal->changeColorScheme(2);
    ASSERT_TRUE(waitUntil([&] { return Palette::instance().scheme() == ColorScheme::light; }))
        << "SettingChanged never reached the palette";
    for (QWidget* window : windows)
        EXPECT_FALSE(isDark(groundOf(*window)))
            << window->metaObject()->className() << " " << groundOf(*window).name().toStdString();
    EXPECT_EQ(dashboard.palette().color(QPalette::Window), Palette::color(Token::background, ColorScheme::light));
    EXPECT_LT(extremeLightness(*keyField, false), 100) << "dark dots on the light field";
    EXPECT_FALSE(isDark(fieldGround())) << fieldGround().name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SettingsVersions, ColorSchemePortalTest, ::testing::Values(2u, 1u));

TEST_F(ColorSchemeTest, NoPortalLeavesTheChoiceToQtsPalette)
{
    // No portal was started, yet the source still has to answer, with none; if it stayed silent,
    // the wait would fail after five seconds.
    startSource();
    EXPECT_EQ(source->preference(), ColorSchemePreference::none);
    EXPECT_EQ(Palette::instance().scheme(), Palette::schemeFor(ColorSchemePreference::none));
    EXPECT_EQ(Palette::schemeFor(ColorSchemePreference::none), ColorScheme::light)
        << "the offscreen platform's default palette is light";
}

// The light surface and white are the same value, so a map by value cannot tell the Save
// button's white text from a surface; its grey fill (no key yet) follows the scheme.
TEST_F(ColorSchemeTest, TheSaveButtonsTextStaysWhiteThroughSchemeSwitches)
{
    test::Models models;
    AddAPIKeyWindow apiKey(*models.keys, test::storedLinks());
    apiKey.show();
    auto* save = apiKey.findChild<StyledButton*>(QStringLiteral("apikey.save"));
    auto* keyField = apiKey.findChild<QLineEdit*>(QStringLiteral("apikey.field"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(keyField, nullptr);
    const QColor white = Palette::color(Token::white, ColorScheme::light);
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light, ColorScheme::dark}) {
        Palette::instance().setScheme(scheme);
        EXPECT_EQ(save->foreground(), white) << "empty field, scheme " << static_cast<int>(scheme);
        EXPECT_EQ(save->background(), Palette::color(Token::textTertiary, scheme));
    }
    keyField->setText(QStringLiteral("sk-typed"));
    EXPECT_EQ(save->background(), Palette::color(Token::accent, ColorScheme::dark));
    EXPECT_EQ(save->foreground(), white);
}

TEST(ColourMapTest, EveryChangingTokenMapsToItsTwinKeepingOpacity)
{
    // Runs up to the closing enumerator, so a token added before it is covered without a change
    // here.
    for (int i = 0; i < static_cast<int>(Token::count); ++i) {
        const auto token = static_cast<Token>(i);
        const QColor light = Palette::color(token, ColorScheme::light);
        const QColor dark = Palette::color(token, ColorScheme::dark);
        // A fixed token has one value for both schemes, so there is no twin to map it to.
        if (Palette::isFixed(token)) {
            EXPECT_EQ(light, dark) << "fixed token " << i;
            continue;
        }
        // The map has to find the token by its colour without regard to opacity and carry the
        // opacity over: light at 0.25 becomes dark at 0.25. Two changing tokens that share a light
        // value must therefore share their dark value too, or one of them fails here.
        EXPECT_EQ(ColourMap(ColorScheme::light, ColorScheme::dark)(withOpacity(light, 0.25)), withOpacity(dark, 0.25))
            << "token " << i;
        EXPECT_EQ(ColourMap(ColorScheme::dark, ColorScheme::light)(dark), light) << "token " << i;
    }
    // A colour that belongs to no token passes through unchanged, its alpha of 78 included.
    const QColor other(12, 34, 56, 78);
    EXPECT_EQ(ColourMap(ColorScheme::light, ColorScheme::dark)(other), other);
}

} // namespace
} // namespace dictra
