// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

// Drives the headless sway session of scripts/test-env-wayland.sh from a test or a benchmark:
// its IPC through swaymsg, keys through wtype, screenshots through grim.
namespace dictra::e2e {

// The program copied beside the test into DICTRA_WAYLAND_BIN (the session's readable folder).
QString waylandBin(const QString& name);

// Runs swaymsg with these arguments; its standard output.
QString swaymsg(const QStringList& arguments);
// The name (title) of the window that has the keyboard focus; empty when none has.
QString focusedWindow();
// Gives the keyboard focus to the window with this title.
bool focusWindow(const QString& title);
// A whole-output screenshot.
QImage screenshot();

// Holds a key combination with a virtual keyboard of its own (one wtype process): press, hold
// for holdMs, release. start() returns at once; finished() tells when the release went out.
class HeldKey final {
public:
    // modifier: "ctrl"; key: "space".
    void start(const QString& modifier, const QString& key, int holdMs);
    // Any modifiers ("ctrl", "alt"; none for a key alone), pressed in order and let go in reverse.
    void start(const QStringList& modifiers, const QString& key, int holdMs);
    bool waitFinished(int timeoutMs);
    qint64 releasedNs() const { return m_releasedNs; }

private:
    QProcess m_process;
    qint64 m_releasedNs = 0;
};

} // namespace dictra::e2e
