// SPDX-License-Identifier: MIT
#include "PortalColorScheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

// Reads one setting from the desktop portal and then follows its changes, all through asynchronous
// D-Bus calls. start() subscribes to the change signal and sends the first read; onAnswer()
// retries with the older method where needed. Replies and signals both pass through fromValue(),
// which reduces them to a preference, and end in settle(), the one place that updates the stored
// preference and emits preferenceChanged().
Q_LOGGING_CATEGORY(lcColorScheme, "dictra.appearance.portal", QtInfoMsg)

namespace dictra {
namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";
constexpr auto kGroup = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";

const char* nameOf(ColorSchemePreference preference)
{
    switch (preference) {
    case ColorSchemePreference::dark:
        return "dark";
    case ColorSchemePreference::light:
        return "light";
    case ColorSchemePreference::none:
        break;
    }
    return "no preference";
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent) : ColorSchemeSource(parent), m_bus(bus) {}

void PortalColorScheme::start()
{
    if (!m_bus.isConnected()) {
        qCInfo(lcColorScheme) << "No session bus: the toolkit's palette decides the colours";
        // Emitted directly from start(), so a listener has to be connected before start() is
        // called to hear this answer.
        settle(ColorSchemePreference::none, true);
        return;
    }
    // The slot's QDBusVariant parameter must be a known type before the connection looks it up.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the read means a change made while the read is under way is not missed. A
    // failed subscription only costs the updates; the current value is still read.
    if (!m_bus.connect(QString(), QLatin1String(kPath), QLatin1String(kSettings), QStringLiteral("SettingChanged"),
                       this, SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcColorScheme) << "Cannot follow the desktop's colour-scheme changes:" << m_bus.lastError().message();
    read(QStringLiteral("ReadOne"));
}

ColorSchemePreference PortalColorScheme::fromValue(const QVariant& value)
{
    QVariant v = value;
    // Read wraps the value in one more variant than ReadOne; D-Bus hands either over as a
    // QDBusVariant or, inside a container, as a QDBusArgument.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = v.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            QDBusVariant inner;
            argument >> inner;
            v = inner.variant();
        } else {
            break;
        }
    }
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // An empty reply or a value that is not a number ends here instead of being taken for 0.
    if (!ok)
        return ColorSchemePreference::none;
    if (scheme == 1)
        return ColorSchemePreference::dark;
    if (scheme == 2)
        return ColorSchemePreference::light;
    return ColorSchemePreference::none;
}

void PortalColorScheme::read(const QString& method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kSettings), method);
    call << QLatin1String(kGroup) << QLatin1String(kKey);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* w) { onAnswer(w, method); });
}

void PortalColorScheme::onAnswer(QDBusPendingCallWatcher* watcher, const QString& method)
{
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only a ReadOne that the portal does not know is retried. If Read fails as well, the
        // preference settles on none, so the retry cannot loop.
        if (method == QLatin1String("ReadOne") &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(QStringLiteral("Read")); // portals before version 2
            return;
        }
        qCInfo(lcColorScheme) << "No colour-scheme preference from the desktop portal (" << reply.errorName()
                              << "): the toolkit's palette decides the colours";
        settle(ColorSchemePreference::none, true);
        return;
    }
    // value(0) gives an invalid QVariant when the reply has no arguments, and fromValue() maps
    // that to none.
    settle(fromValue(reply.arguments().value(0)), true);
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal is shared by all settings of the portal, so other groups and keys are dropped
    // here.
    if (group != QLatin1String(kGroup) || key != QLatin1String(kKey))
        return;
    settle(fromValue(value.variant()), false);
}

void PortalColorScheme::settle(ColorSchemePreference preference, bool always)
{
    const bool first = !m_answered;
    m_answered = true;
    // Repeated values are swallowed, except for a first answer with always set: an initial none
    // equals the default m_preference, yet it is emitted so that listeners learn the question is
    // settled. The same none arriving again is dropped.
    if (preference == m_preference && !(always && first))
        return;
    m_preference = preference;
    qCInfo(lcColorScheme) << "Desktop colour scheme:" << nameOf(preference);
    emit preferenceChanged(preference);
}

} // namespace dictra
