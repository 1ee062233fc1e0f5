// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace dictra {

// One shortcut as the desktop services want it named.
struct ShortcutRequest {
    QString id;            // stable action name: "push-to-talk", "paste-last"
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
// GlobalShortcuts portal, KDE's kglobalaccel). Binding is asynchronous. The first request is the
// main one: its binding ends in bound() or failed(). Every other request the service does not bind
// is told by skipped() and costs the main one nothing. pressed() and released() follow the keys of
// the requests bound, by request id. Main thread only.
class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The backend's name in logs and overrides: "portal", "kglobalaccel".
    virtual QString name() const = 0;
    // Why this service cannot bind the request at all; empty when it can ask for it.
    virtual QString refusal(const ShortcutRequest& request) const = 0;
    // Asks the service for the shortcuts (never an empty list), the main one first; a second call
    // replaces the first.
    virtual void bind(const QList<ShortcutRequest>& requests) = 0;
    // Gives the keys back to the desktop; no signal follows. Never fails.
    virtual void unbind() = 0;

signals:
    // The main request: trigger is the key the desktop bound, in its own words ("Ctrl+Space").
    void bound(const QString& trigger);
    void failed(dictra::ShortcutFailure failure, const QString& detail);
    // Another request that the service did not bind, and why.
    void skipped(const QString& id, const QString& detail);
    void pressed(const QString& id);
    void released(const QString& id);
};

} // namespace dictra
