// The backends chosen for the running Qt platform: working X11 ones on the session's X server,
// honest "not available" ones on the offscreen platform.
#include "platform/PlatformFactory.h"

#include "core/hotkey/HotkeyManager.h"
#include "fakes/TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace dictra {
namespace {

TEST(PlatformFactoryTest, ChoosesBackendsForThePlatform)
{
    bool microphone = true;
    PlatformServices services = createPlatformServices([&] { return microphone; });
    ASSERT_TRUE(services.keyEvents && services.injector && services.clipboard && services.secrets &&
                services.permissions);
    EXPECT_TRUE(services.permissions->microphoneAuthorized());
    microphone = false;
    EXPECT_FALSE(services.permissions->microphoneAuthorized());

    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    EXPECT_EQ(services.keyEvents->canObserve(), x11);
    EXPECT_EQ(services.injector->canPost(), x11);
    EXPECT_EQ(services.permissions->accessibilityTrusted(), x11);

    test::clearPreferences();
    HotkeyManager manager(*services.keyEvents);
    EXPECT_EQ(manager.start(), x11);
    EXPECT_EQ(manager.isRunning(), x11);
    if (!x11) {
        EXPECT_FALSE(services.keyEvents->start([](const KeyEvent&) {}));
        EXPECT_FALSE(services.injector->postPaste());
        EXPECT_TRUE(test::debugLogLines().last().endsWith(
            QStringLiteral("[HotkeyManager] ERROR: No accessibility permission")));
    }
}

} // namespace
} // namespace dictra
