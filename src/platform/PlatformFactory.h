#pragma once

#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/keyevents/KeyEventSource.h"
#include "platform/permissions/Permissions.h"
#include "platform/secrets/SecretStore.h"

#include <functional>
#include <memory>

namespace dictra {

// The desktop backends of one process, owned by the application.
struct PlatformServices {
    std::unique_ptr<KeyEventSource> keyEvents;
    std::unique_ptr<KeystrokeInjector> injector;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Permissions> permissions;
};

// Chooses the backends for the running Qt platform (QGuiApplication::platformName()): on "xcb"
// the X11 key source, XTest injector and desktop permissions; elsewhere a key source and an
// injector that report they cannot work. The clipboard and the secret store are the same
// everywhere. microphoneCheck answers whether the microphone may be recorded (the recorder's
// check). Needs a QGuiApplication.
PlatformServices createPlatformServices(std::function<bool()> microphoneCheck);

} // namespace dictra
