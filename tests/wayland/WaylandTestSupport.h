// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace dictra::test {

// Runs a command line tool of the session (wl-paste, swaymsg, ...) to its end, keeping this
// process's event loop running meanwhile: the tool may be waiting for this very process (the
// clipboard's owner). Returns its standard output, or a <...> note when it failed or hung.
QByteArray runTool(const QString& program, const QStringList& arguments);

// Waits for condition, processing events, for at most timeoutMs; whether it came true.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The title of the window sway has focused, empty when none.
QString focusedWindowTitle();

// A helper program of the session's DICTRA_WAYLAND_BIN folder showing one focused text field,
// run natively on Wayland, and talked to through its standard input and output.
class TargetWindow {
public:
    TargetWindow(const QString& program, const QString& title);
    ~TargetWindow();

    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;

    // Starts the program; true once it printed READY and sway has focused its window.
    bool start();
    // Gives the window the focus; true once sway reports it focused.
    bool focus();
    // The next line it prints, trimmed; empty after timeoutMs.
    QByteArray readLine(int timeoutMs = 5000);
    QByteArray command(const char* name);
    // The field's text (paste_target's "text" command).
    QString fieldText();
    // The field's text once it is the expected one, or whatever it holds after 5 s.
    QString fieldTextOnceItIs(const QString& expected);

private:
    QString m_program;
    QString m_title;
    QProcess m_process;
};

} // namespace dictra::test
