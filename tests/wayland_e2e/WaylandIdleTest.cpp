// SPDX-License-Identifier: MIT
// The shipped dictradesk at rest on a headless sway (scripts/test-env-wayland.sh), its pill on the
// compositor's overlay layer: drawing the collapsed pill loads no font database (rendering the
// view onto the overlay hands every hidden child its pending resize), and the first recording
// still shows its text.
#include "BuildInfo.h"
#include "DesktopDriver.h"
#include "SwayDriver.h"
#include "core/APIKeyStore.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using e2e::waitUntil;

constexpr int kBottomMargin = 15;

bool logHas(const QString& line)
{
    for (const QString& entry : test::debugLogLines()) {
        if (entry.endsWith(line))
            return true;
    }
    return false;
}

// Fontconfig's caches are mapped into a process when its font database is first listed (its
// first text laid out); nothing else in the program maps them.
int mappedFontCaches(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        count += line.contains("/fontconfig/") && line.contains(".cache-");
    return count;
}

// The darkest pixel of the band at the bottom centre where the pill stands, on a screenshot.
int darkestAtThePill(int halfWidth, int height)
{
    const QImage shot = e2e::screenshot();
    if (shot.isNull())
        return 255;
    const int bottom = shot.height() - kBottomMargin;
    int darkest = 255;
    for (int y = bottom - height; y < bottom; ++y) {
        for (int x = shot.width() / 2 - halfWidth; x < shot.width() / 2 + halfWidth; ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    }
    return darkest;
}

TEST(WaylandIdle, TheCollapsedPillOnTheOverlayLoadsNoFontsAndTheFirstRecordingShowsItsText)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"))
        << "needs the Wayland session of scripts/test-env-wayland.sh";
    test::clearPreferences();
    test::clearDebugLog();
    KeychainSecretStore secrets;
    // With a key stored no prompt opens: an idle start shows the collapsed pill only.
    ASSERT_TRUE(APIKeyStore(secrets).save(QStringLiteral("sk-wl-idle-5e6f7a8b")));

    // A light window under the pill, so that the pill's dark capsule shows on a screenshot.
    e2e::PasteTargetProcess target;
    ASSERT_TRUE(
        target.start(e2e::waylandBin(QStringLiteral("paste_target")), QStringLiteral("DictraIdleTarget"), false));
    ASSERT_TRUE(waitUntil([] { return darkestAtThePill(20, 12) > 200; }, 10000))
        << "the light window does not reach under the pill";

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(e2e::waylandBin(QStringLiteral("dictradesk")), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil(
        [] {
            return logHas(QStringLiteral("[PillWindow] Shown on the compositor's overlay layer, "
                                         "bottom centre"));
        },
        15000))
        << "the pill is not on the overlay layer";
    // The collapsed bar (40 x 12 at 35 % black) is drawn on the light window.
    ASSERT_TRUE(waitUntil([] { return darkestAtThePill(20, 12) < 200; }, 10000)) << "the collapsed pill is not drawn";
    EXPECT_EQ(mappedFontCaches(app.processId()), 0) << "the idle pill laid out text";

    // The first recording widens the pill and lays out "Recording...", loading the fonts then.
    QProcess command;
    command.start(e2e::waylandBin(QStringLiteral("dictradesk")), {QStringLiteral("start")});
    ASSERT_TRUE(command.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([] { return logHas(QStringLiteral("Command start received - starting recording")); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return mappedFontCaches(app.processId()) > 0; }, 10000));
    EXPECT_TRUE(waitUntil([] { return darkestAtThePill(150, 30) < 120; }, 10000)) << "the recording pill is not drawn";

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    secrets.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
}

} // namespace
} // namespace dictra
