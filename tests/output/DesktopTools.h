// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dictra::test {

// Runs a desktop tool (xclip, xdotool, dunstctl, ...) to its end while this process's event loop
// keeps running, so that it can answer the tool's clipboard requests. Standard output, or
// "<program ...>" when it did not start or did not end within 10 s.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// The CLIPBOARD selection's content in one format, as another client reads it.
QByteArray clipboardAs(const QString& target);

// Gives the keyboard focus to the visible window with this title once it exists.
void focusWindow(const QString& title);

} // namespace dictra::test
