// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace dictra {

// The push-to-talk shortcut as the desktop services want it named.
struct ShortcutRequest {
    QString id;            // stable action name: "push-to-talk"
    QString description;   // shown in the desktop's shortcut settings: "Push to talk"
    int qtKeys = 0;        // Qt::Modifier | Qt::Key combination (kglobalaccel)
    QString portalTrigger; // the portal's trigger text: "CTRL+space"; empty when it has none
    QString displayName;   // for messages: "Control + Space"
    QString noTrigger;     // why the portal has no trigger text for the key, when it has none
};

// Why a shortcut service bound nothing.
enum class ShortcutFailure {
    unavailable, // the service is missing, or binds no shortcut on this desktop
    refused,     // the user cancelled or refused the desktop's dialog
    taken,       // the desktop gave the key to another action
};

// One desktop service that owns global shortcuts and tells their press and release (the
// GlobalShortcuts portal, KDE's kglobalaccel). Binding is asynchronous: it ends in bound() or
// failed(), after which pressed() and released() follow the key. Main thread only.
class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The backend's name in logs and overrides: "portal", "kglobalaccel".
    virtual QString name() const = 0;
    // Why this service cannot bind the request at all; empty when it can ask for it.
    virtual QString refusal(const ShortcutRequest& request) const = 0;
    // Asks the service for the shortcut; a second call replaces the first.
    virtual void bind(const ShortcutRequest& request) = 0;
    // Gives the key back to the desktop; no signal follows. Never fails.
    virtual void unbind() = 0;

signals:
    // trigger: the key the desktop bound, in its own words ("Ctrl+Space").
    void bound(const QString& trigger);
    void failed(dictra::ShortcutFailure failure, const QString& detail);
    void pressed();
    void released();
};

} // namespace dictra
