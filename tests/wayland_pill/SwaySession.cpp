// SPDX-License-Identifier: MIT
#include "SwaySession.h"

#include "platform/wayland/WaylandConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace dictra::test {
namespace {

// Queries and commands run as short-lived child processes whose output is parsed afresh on each
// call, so nothing is cached between calls. Failure travels as empty output, which turns into an
// empty object or null image, and from there into an empty name, a count of 0 or false.
// VirtualPointer works over a Wayland connection instead, and has to exist before click() when the
// seat has no other pointer.
constexpr int kProcessTimeoutMs = 10000;

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait also fails when the program cannot start. The exit code means something only after
    // a normal exit, so the status is tested first.
    if (!process.waitForFinished(kProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QString focusedIn(const QJsonObject& node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("name")).toString();
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            // The search goes depth first, tiled children before floating ones. A focused node
            // without a name looks the same as no focus.
            const QString name = focusedIn(child.toObject());
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

int windowsIn(const QJsonObject& node)
{
    // Only application windows carry a pid; outputs and workspaces add 0. A workspace with two
    // tiled windows and one floating gives 0 + 2 + 1 = 3.
    int count = node.contains(QStringLiteral("pid")) ? 1 : 0;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            count += windowsIn(child.toObject());
    }
    return count;
}

// The two interfaces of wlr-virtual-pointer-unstable-v1 this test needs: the manager's first
// request, and the pointer itself, whose requests are never sent (the connection's end
// removes it).
const wl_interface kVirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
// One entry for each argument of "?on", in order: the nullable seat, then the new object.
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointerInterface};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes}};
const wl_interface kManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

} // namespace

namespace sway {

QByteArray message(const QStringList& arguments)
{
    return run(QStringLiteral("swaymsg"), arguments);
}

QJsonObject tree()
{
    return QJsonDocument::fromJson(message({QStringLiteral("-t"), QStringLiteral("get_tree")})).object();
}

QString focusedName()
{
    return focusedIn(tree());
}

int windowCount()
{
    return windowsIn(tree());
}

bool seatHasPointer()
{
    const QJsonArray seats =
        QJsonDocument::fromJson(message({QStringLiteral("-t"), QStringLiteral("get_seats")})).array();
    for (const QJsonValue& seat : seats) {
        // Bit 0 is the pointer capability: 3 (pointer and keyboard) passes, 2 (keyboard alone)
        // does not.
        if (seat.toObject().value(QStringLiteral("capabilities")).toInt() & 1)
            return true;
    }
    return false;
}

QImage screenshot()
{
    return QImage::fromData(
        run(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")}), "PPM");
}

bool click(int x, int y)
{
    const QString seat = QStringLiteral("seat0");
    const QString cursor = QStringLiteral("cursor");
    // Each step runs only if the one before it gave output, so a failed move sends no press.
    return !message(
                {QStringLiteral("seat"), seat, cursor, QStringLiteral("set"), QString::number(x), QString::number(y)})
                .isEmpty() &&
           !message({QStringLiteral("seat"), seat, cursor, QStringLiteral("press"), QStringLiteral("button1")})
                .isEmpty() &&
           !message({QStringLiteral("seat"), seat, cursor, QStringLiteral("release"), QStringLiteral("button1")})
                .isEmpty();
}

} // namespace sway

VirtualPointer::VirtualPointer(wayland::WaylandConnection& connection)
    : m_manager(connection.bind(&kManagerInterface, 1))
{
    if (!m_manager || !connection.seat())
        return;
    // Opcode 0 is the manager's single request. The final nullptr holds the place of the new
    // object's id, which libwayland fills in.
    m_pointer.reset(
        wl_proxy_marshal_constructor(m_manager.get(), 0, &kVirtualPointerInterface, connection.seat(), nullptr));
    // Returns once the compositor has handled the request.
    connection.roundtrip();
}

} // namespace dictra::test
