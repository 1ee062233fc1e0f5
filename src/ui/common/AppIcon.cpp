// SPDX-License-Identifier: MIT
#include "AppIcon.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE names a global function.
static void initResourcesOnce()
{
    // A function-local static is initialised once, even when first calls race, so repeated calls
    // cost only a check.
    static const bool done = [] {
        Q_INIT_RESOURCE(common);
        return true;
    }();
    Q_UNUSED(done);
}

namespace dictra {

void initCommonResources()
{
    initResourcesOnce();
}

QIcon appIcon()
{
    // Registration comes first because the fallback is a ":/" path, which can be found only in
    // resources already registered.
    initCommonResources();
    return QIcon::fromTheme(QStringLiteral("org.dictradesk.DictraDesk"),
                            QIcon(QStringLiteral(":/dictra/icons/org.dictradesk.DictraDesk.svg")));
}

QIcon trayIcon()
{
    initCommonResources();
    return QIcon(QStringLiteral(":/dictra/icons/dictradesk-tray.svg"));
}

} // namespace dictra
