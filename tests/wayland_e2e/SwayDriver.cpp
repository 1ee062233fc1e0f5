// SPDX-License-Identifier: MIT
#include "SwayDriver.h"

#include "DesktopDriver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

namespace dictra::e2e {
namespace {

// Reads and steers the session by running command line tools and waiting for their result. Focus
// questions fetch sway's whole tree as JSON, and this function searches it depth first, tiled
// children before floating ones, returning the first non-empty name of a focused node. HeldKey
// instead leaves its wtype process running while the test goes on.
QString focusedIn(const QJsonObject& node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("name")).toString();
    for (const char* list : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(list)).toArray()) {
            const QString found = focusedIn(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

QString waylandBin(const QString& name)
{
    return QDir(qEnvironmentVariable("DICTRA_WAYLAND_BIN")).filePath(name);
}

QString swaymsg(const QStringList& arguments)
{
    return runTool(QStringLiteral("swaymsg"), arguments, 10000);
}

QString focusedWindow()
{
    // Output that is not valid JSON gives an empty object, and so an empty title.
    const QJsonDocument tree =
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    return focusedIn(tree.object());
}

bool focusWindow(const QString& title)
{
    // sway matches the title as a regular expression, while the wait below compares it exactly.
    swaymsg({QStringLiteral("[title=\"%1\"] focus").arg(title)});
    return waitUntil([&title] { return focusedWindow() == title; }, 5000);
}

QImage screenshot()
{
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("shot-XXXXXX.png")));
    if (!file.open())
        return {};
    // Closing keeps the name and the file for grim to write to; it is removed when file goes out
    // of scope, after the image is loaded.
    file.close();
    runTool(QStringLiteral("grim"), {file.fileName()}, 10000);
    return QImage(file.fileName());
}

void HeldKey::start(const QString& modifier, const QString& key, int holdMs)
{
    start(QStringList{modifier}, key, holdMs);
}

void HeldKey::start(const QStringList& modifiers, const QString& key, int holdMs)
{
    // Stays 0 until wtype has exited and the event loop has delivered its finished signal.
    m_releasedNs = 0;
    QObject::connect(&m_process, &QProcess::finished, &m_process, [this] { m_releasedNs = monotonicNs(); });
    // For ctrl, shift, space and 3500 this builds: -M ctrl -M shift -P space -s 3500 -p space -m
    // shift -m ctrl.
    QStringList arguments;
    for (const QString& modifier : modifiers)
        arguments << QStringLiteral("-M") << modifier;
    arguments << QStringLiteral("-P") << key << QStringLiteral("-s") << QString::number(holdMs) << QStringLiteral("-p")
              << key;
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        arguments << QStringLiteral("-m") << *modifier;
    m_process.start(QStringLiteral("wtype"), arguments);
}

bool HeldKey::waitFinished(int timeoutMs)
{
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

} // namespace dictra::e2e
