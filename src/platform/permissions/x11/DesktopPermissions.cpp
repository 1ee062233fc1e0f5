// SPDX-License-Identifier: MIT
#include "platform/permissions/x11/DesktopPermissions.h"

#include "platform/keyevents/x11/X11Display.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

// Answers the permission questions by probing the X server and calling the supplied microphone
// check, and opens settings by starting whatever suitable program is installed. Results are not
// cached, so each call reflects the present state. Both settings methods can end at the help page,
// which is the only target for keyboard access and the last resort for the microphone.
Q_LOGGING_CATEGORY(lcPermissions, "dictra.permissions.x11")

namespace dictra {
namespace {

void openHelpPage(const QString& page, const QString& anchor)
{
    const QUrl url(page + QLatin1Char('#') + anchor);
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcPermissions) << "could not open" << url.toString();
}

} // namespace

DesktopPermissions::DesktopPermissions(PermissionsSetup setup, KeyAccess keyAccess)
    : m_setup(std::move(setup)), m_keyAccess(keyAccess)
{}

bool DesktopPermissions::microphoneAuthorized() const
{
    // A setup without a check counts as not authorized; calling an empty std::function would
    // throw.
    return m_setup.microphoneCheck && m_setup.microphoneCheck();
}

bool DesktopPermissions::keyboardAccessGranted() const
{
    // Returns before the probe, so no X server is consulted in a session that has no use for one.
    if (m_keyAccess == KeyAccess::unavailable)
        return false;
    return x11::probeCapabilities().canObserveAndPost();
}

void DesktopPermissions::requestKeyboardAccess()
{
    // Nothing to ask for: the X server either offers the extensions or it does not.
    qCInfo(lcPermissions) << "X11 grants global keys to every client; XInput2 and XTest present:"
                          << keyboardAccessGranted();
}

std::vector<DesktopPermissions::SettingsCommand>
DesktopPermissions::soundSettingsCandidates(const QString& currentDesktop)
{
    const SettingsCommand gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}};
    const SettingsCommand kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}};
    const SettingsCommand pavucontrol{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}};
    // Entries are compared whole and without regard to case: "ubuntu:GNOME" becomes UBUNTU and
    // GNOME, which selects the GNOME order. KDE is tested first and so wins if both are listed.
    const QStringList desktops = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("KDE")))
        return {kde, pavucontrol, gnome};
    if (desktops.contains(QStringLiteral("GNOME")) || desktops.contains(QStringLiteral("UNITY")))
        return {gnome, pavucontrol, kde};
    // An unknown or empty desktop name starts with the mixer that is not tied to a desktop.
    return {pavucontrol, gnome, kde};
}

void DesktopPermissions::openMicrophoneSettings()
{
    for (const SettingsCommand& command : soundSettingsCandidates(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString path = QStandardPaths::findExecutable(command.program);
        if (path.isEmpty())
            continue;
        // Detached, so the settings program outlives this one. If it is installed but does not
        // start, the loop goes on to the next candidate.
        if (QProcess::startDetached(path, command.arguments))
            return;
        qCWarning(lcPermissions) << "could not start" << path;
    }
    openHelpPage(m_setup.helpPageUrl, QStringLiteral("microphone"));
}

void DesktopPermissions::openKeyboardAccessSettings()
{
    openHelpPage(m_setup.helpPageUrl, QStringLiteral("accessibility"));
}

} // namespace dictra
