// SPDX-License-Identifier: MIT
#include "Autostart.h"

#include "AppIcon.h"
#include "core/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace dictra {
namespace {

// Switches starting at login on or off by writing or deleting one desktop entry in the user's
// configuration folder. That file is the only state: it is read again on each query, so changes
// made by other programs are seen. Enabling copies a template over the entry as a whole.
constexpr auto kEntryName = "org.dictradesk.DictraDesk.desktop";

QByteArray templateContent()
{
    const QString installed = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("dictradesk/autostart/") + QLatin1String(kEntryName));
    // Has to run before the ":/" path below is opened, or the built-in copy might not be
    // registered yet.
    initCommonResources();
    // The installed template wins; when it is missing or cannot be opened, the loop goes on to the
    // built-in copy.
    for (const QString& path : {installed, QStringLiteral(":/dictra/autostart/") + QLatin1String(kEntryName)}) {
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

} // namespace

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart/") +
           QLatin1String(kEntryName);
}

bool autostartEnabled()
{
    const QString path = autostartEntryPath();
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Desktop entries are not the INI files Qt's settings read (they may hold ';' lists); read the keys by hand.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool setAutostartEnabled(bool enabled)
{
    const QString path = autostartEntryPath();
    if (!enabled) {
        // A missing entry already means "off", so this counts as success; QFile::remove would
        // report failure for it.
        if (!QFileInfo::exists(path))
            return true;
        if (QFile::remove(path))
            return true;
        qCWarning(lcAutostart) << "Cannot remove" << path;
        return false;
    }
    const QByteArray content = templateContent();
    if (content.isEmpty()) {
        qCWarning(lcAutostart) << "No autostart template found";
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcAutostart) << "Cannot create" << QFileInfo(path).absolutePath();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only in commit(). A failed open
    // or short write skips commit(), and the previous entry stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        qCWarning(lcAutostart) << "Cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace dictra
