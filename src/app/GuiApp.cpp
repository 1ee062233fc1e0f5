// SPDX-License-Identifier: MIT
#include "GuiApp.h"

#include "AppDelegate.h"
#include "BuildInfo.h"
#include "SingleInstance.h"
#include "i18n/Translations.h"
#include "platform/BackendChoice.h"
#include "platform/SessionBusProbe.h"
#include "ui/common/AppIcon.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace dictra {
namespace {

// How long a launch waits for a running instance that is still starting to answer.
constexpr int kInstanceStartWaitMs = 3000;

bool hasDesktopSession()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int runGuiApp(int argc, char** argv)
{
    if (!hasDesktopSession()) {
        std::fputs(
            "DictraDesk needs a desktop session, and none was found (neither WAYLAND_DISPLAY nor DISPLAY is set).\n"
            "Start it from your desktop, or try it inside the project's headless session:\n"
            "    scripts/test-env.sh build/release/src/app/dictradesk\n",
            stderr);
        return 1;
    }
    const QByteArray platform =
        chooseQtPlatform(qgetenv("QT_QPA_PLATFORM"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"),
                         !qEnvironmentVariableIsEmpty("DISPLAY"), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);

    // One instance per user, decided before any window exists: a running instance is asked first
    // and takes the request; else the lock and the socket go to exactly one of any number of
    // simultaneous launches, and the others hand their request to it and end.
    SingleInstance instance;
    const Expected<SingleInstance::Launch, QString> launch = instance.claim(kInstanceStartWaitMs);
    if (!launch) {
        std::fputs(qPrintable(launch.error() + QLatin1Char('\n')), stderr);
        return 1;
    }
    if (launch.value() == SingleInstance::Launch::handedOver) {
        std::fputs("DictraDesk is already running; it was asked to show its dashboard.\n", stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DictraDesk"));
    QApplication::setApplicationName(QStringLiteral("DictraDesk"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setDesktopFileName(QString::fromLatin1(build::appId));
    QApplication::setQuitOnLastWindowClosed(false);
    installTranslations(app);
    initCommonResources();
    QApplication::setWindowIcon(appIcon());

    // Some backends of a Wayland session depend on the desktop services on the session bus. The
    // bus daemon's answer comes through the event loop, and the application is built once it is
    // in; a launch meanwhile waits for the instance's answer (kInstanceStartWaitMs). Elsewhere
    // nothing depends on the bus and the application is built at once.
    std::unique_ptr<AppDelegate> delegate;
    const auto build = [&](const QStringList& busServices) {
        delegate = std::make_unique<AppDelegate>(busServices);
        QObject::connect(&instance, &SingleInstance::commandReceived, delegate.get(),
                         &AppDelegate::handleInstanceCommand);
        // Commands that came while the application was built waited in the socket's queue.
        instance.serve();
        QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(), &AppDelegate::shutDown);
        QTimer::singleShot(0, delegate.get(), &AppDelegate::start);
    };
    SessionBusProbe busProbe;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        build({});
    } else {
        QObject::connect(&busProbe, &SessionBusProbe::finished, &app, build);
        busProbe.start();
    }
    return app.exec();
}

} // namespace dictra
