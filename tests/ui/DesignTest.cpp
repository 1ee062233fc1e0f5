// SPDX-License-Identifier: MIT
#include "ui/common/Design.h"

#include "ui/common/AppIcon.h"
#include "ui/common/Icons.h"
#include "ui/common/Spring.h"

#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace dictra {
namespace {

struct HexCase {
    const char* text;
    int r, g, b, a;
};

TEST(ColorFromHex, ReadsEveryForm)
{
    const HexCase cases[] = {
        {"#8B5CF6", 139, 92, 246, 255},
        {"8B5CF6", 139, 92, 246, 255},
        {"  8B5CF6 \n", 139, 92, 246, 255},
        {"FFF", 255, 255, 255, 255},
        {"f00", 255, 0, 0, 255},
        {"80FF0000", 255, 0, 0, 128},
        {"8B5CF6FF", 92, 246, 255, 139}, // opacity first
        {"0x8B5CF6", 139, 92, 246, 0},   // eight characters: no opacity digits
        {"", 0, 0, 0, 255},
        {"12345", 0, 0, 0, 255},
        {"1234567", 0, 0, 0, 255},
        {"GG0000", 0, 0, 0, 255},
        {"12345G", 1, 35, 69, 255}, // five digits read, count 6
        {"##1C1C1E##", 28, 28, 30, 255},
        {"#", 0, 0, 0, 255},
        {"E879F9", 232, 121, 249, 255},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QColor colour = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(colour.red(), c.r);
        EXPECT_EQ(colour.green(), c.g);
        EXPECT_EQ(colour.blue(), c.b);
        EXPECT_EQ(colour.alpha(), c.a);
    }
}

TEST(ColorFromHex, CountsUserPerceivedCharacters)
{
    // e + combining acute is one character, so "0e\u03010" counts three and takes the short form;
    // the scan stops at the mark after reading "0e" = 14: blue 14 x 17, red and green 0.
    const QColor c = colorFromHex(QStringLiteral("0e\u03010"));
    EXPECT_EQ(c.alpha(), 255);
    EXPECT_EQ(c.blue(), 14 * 17);
    // Marks and letters of other scripts are kept by the trim; punctuation is not.
    EXPECT_EQ(colorFromHex(QStringLiteral("\u00ABFFF\u00BB")), QColor(255, 255, 255));
}

TEST(DesignTokens, MatchTheirHexTexts)
{
    EXPECT_EQ(Design::Colors::background(), QColor(245, 245, 247));
    EXPECT_EQ(Design::Colors::surface(), QColor(255, 255, 255));
    EXPECT_EQ(Design::Colors::textPrimary(), QColor(17, 24, 39));
    EXPECT_EQ(Design::Colors::textSecondary(), QColor(107, 114, 128));
    EXPECT_EQ(Design::Colors::textTertiary(), QColor(156, 163, 175));
    EXPECT_EQ(Design::Colors::accent(), colorFromHex(QStringLiteral("#8B5CF6")));
    EXPECT_EQ(Design::Colors::success(), QColor(52, 199, 89));
    EXPECT_EQ(Design::Colors::error(), QColor(239, 68, 68));
    EXPECT_EQ(withOpacity(Design::Colors::accent(), 0.1).alpha(), 26);
    EXPECT_EQ(Design::Animation::stateTransition().durationMs, 200);
    EXPECT_NEAR(Design::Animation::stateTransition().curve.valueForProgress(0.5), 0.5, 1e-3);
}

TEST(DesignSpring, SettlesOnTargetWithAnOvershoot)
{
    const Spring spring{0.3, 0.7};
    double peak = 0;
    for (double t = 0; t < spring.settlingTime(); t += 0.005)
        peak = std::max(peak, spring.value(t));
    EXPECT_GT(peak, 1.0);  // under-damped
    EXPECT_LT(peak, 1.06); // damping 0.7 overshoots by about 4.6 %
    EXPECT_NEAR(spring.value(spring.settlingTime()), 1.0, 2e-3);
    EXPECT_EQ(uiSpringEasing(1.0), 1.0);
    EXPECT_EQ(uiSpringEasing(0.0), 0.0);
}

TEST(Icons, EverySymbolIsABundledSvgDrawnSharpInTheAskedColour)
{
    for (const QString& name : Icons::knownNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Icons::resourcePath(name);
        ASSERT_TRUE(path.startsWith(QStringLiteral(":/dictra/icons/mdi/")));
        initCommonResources();
        EXPECT_TRUE(QSvgRenderer(path).isValid());
    }
    EXPECT_TRUE(Icons::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());

    // At 1x, 1.5x and 2x the pixmap has one pixel per device pixel, carries the colour, and has
    // fully opaque ink (a mask rendered at 1x and scaled up would have none at 2x).
    const QColor red(220, 20, 30);
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = Icons::pixmap(QStringLiteral("stop"), red, 16, 24, dpr).toImage();
        EXPECT_EQ(img.size(), (QSizeF(24, 24) * dpr).toSize());
        const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
        EXPECT_EQ(centre.alpha(), 255);
        EXPECT_EQ(centre.rgb(), red.rgb());
    }
    // An unknown name still draws a mark.
    const QImage fallback = Icons::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 16, 24, 2.0).toImage();
    bool inked = false;
    for (int y = 0; y < fallback.height() && !inked; ++y)
        for (int x = 0; x < fallback.width() && !inked; ++x)
            inked = qAlpha(fallback.pixel(x, y)) > 128;
    EXPECT_TRUE(inked);
}

} // namespace
} // namespace dictra

#include "ui/common/Autostart.h"

#include <QFile>
#include <QStandardPaths>

namespace dictra {
namespace {

TEST(Autostart, WritesAndRemovesTheUsersEntry)
{
    const QString path = autostartEntryPath();
    ASSERT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << path.toStdString();
    QFile::remove(path);
    EXPECT_FALSE(autostartEnabled());
    ASSERT_TRUE(setAutostartEnabled(true));
    EXPECT_TRUE(autostartEnabled());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("Exec=dictradesk"));
    EXPECT_TRUE(content.contains("Icon=org.dictradesk.DictraDesk"));
    file.close();
    ASSERT_TRUE(setAutostartEnabled(false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(setAutostartEnabled(false)); // already off
}

} // namespace
} // namespace dictra
