// SPDX-License-Identifier: MIT
#include "AtspiTree.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atspi/atspi.h>

namespace dictra::test {
namespace {

// Reads the accessibility tree of another process through libatspi, for tests. The constructor
// starts the library, findApplication waits for the process to register, walk flattens its tree
// into nodes by way of describe and children, and doAction triggers an action by name. Objects and
// strings from the library are held by owning pointers that release them on every return path. A
// child that can't be read is recorded as text and the walk goes on.
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

template <typename T> struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};

// Adds what a failed call said to *failure (when given) and frees the error.
void note(GError* error, const char* call, QString* failure)
{
    // error must be set. Without a failure string the message is dropped, but the error is still
    // freed.
    if (failure != nullptr) {
        if (!failure->isEmpty())
            *failure += QStringLiteral("; ");
        *failure += QLatin1String(call) + QStringLiteral(": ") + QString::fromUtf8(error->message);
    }
    g_error_free(error);
}

// Takes a string of libatspi, freeing it; a failed call gives an empty string and is noted.
QString take(gchar* text, GError* error, const char* call, QString* failure)
{
    // Takes ownership before the error is looked at, so the text is freed on both paths.
    std::unique_ptr<gchar, GFree> owned(text);
    if (error) {
        note(error, call, failure);
        return {};
    }
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

} // namespace

void AtspiUnref::operator()(AtspiAccessible* object) const
{
    g_object_unref(object);
}

AtspiTree::AtspiTree()
{
    atspi_init();
}

AtspiRef AtspiTree::findApplication(qint64 pid, int windows, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The list is read at least once, even with a timeout of 0.
    do {
        AtspiRef desktop(atspi_get_desktop(0));
        for (AtspiRef& app : children(desktop.get())) {
            GError* error = nullptr;
            const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                // An application that can't be asked for its process id is passed over in this
                // round and asked again in the next.
                g_error_free(error);
                continue;
            }
            // With caching off, later reads ask the process itself, so windows that appear between
            // two rounds are seen.
            atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
            // Windows register one after another, so a match on the process id isn't enough: with
            // windows at 5, an application showing 3 is polled again.
            if (qint64(appPid) == pid && int(children(app.get()).size()) >= windows)
                return std::move(app);
        }
        // Registration runs in the other process; ask again shortly.
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    // The time ran out before the application had enough windows.
    return nullptr;
}

std::vector<AtspiRef> AtspiTree::children(AtspiAccessible* object, QString* failure)
{
    std::vector<AtspiRef> result;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        note(error, "child count", failure);
        return result;
    }
    // A child that fails is skipped, so the result can be shorter than count and its positions
    // needn't match the tree's indexes.
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        if (error) {
            note(error, "child", failure);
            // note has freed the error, and GLib expects a null pointer at the start of the next
            // call.
            error = nullptr;
            continue;
        }
        if (child)
            result.emplace_back(child);
        else if (failure != nullptr)
            *failure += QStringLiteral("child %1 of %2 is missing; ").arg(i).arg(count);
    }
    return result;
}

AtspiNode AtspiTree::describe(AtspiAccessible* object, const QString& parentPath)
{
    AtspiNode node;
    GError* error = nullptr;
    node.name = take(atspi_accessible_get_name(object, &error), error, "name", &node.failure);
    error = nullptr;
    node.role = take(atspi_accessible_get_role_name(object, &error), error, "role", &node.failure);
    // The root has an empty parent path, so a path starts with the separator, as in > frame
    // "Settings" > panel "Keys".
    node.path =
        parentPath + QStringLiteral(" > ") + node.role + QStringLiteral(" \"") + node.name + QStringLiteral("\"");
    std::unique_ptr<AtspiStateSet, GObjectUnref<AtspiStateSet>> states(atspi_accessible_get_state_set(object));
    if (states) {
        node.focusable = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSABLE);
        node.showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
    }
    // Null for an object without the action interface; its list of actions then stays empty.
    std::unique_ptr<AtspiAction, GObjectUnref<AtspiAction>> action(atspi_accessible_get_action_iface(object));
    if (action) {
        error = nullptr;
        const gint count = atspi_action_get_n_actions(action.get(), &error);
        if (error)
            note(error, "action count", &node.failure);
        for (gint i = 0; !error && i < count; ++i) {
            GError* nameError = nullptr;
            node.actions << take(atspi_action_get_action_name(action.get(), i, &nameError), nameError, "action name",
                                 &node.failure);
        }
    }
    // The caller keeps its own reference, so the node takes a second one to release when it goes.
    g_object_ref(object);
    node.object.reset(object);
    return node;
}

// Visits depth first, parents before children, with a stack of its own instead of recursion. If A
// has the children B and C, and B has D, the result is A, B, D, C.
std::vector<AtspiNode> AtspiTree::walk(AtspiAccessible* root)
{
    std::vector<AtspiNode> nodes;
    std::vector<std::pair<AtspiRef, QString>> pending;
    // AtspiRef releases what it holds, and root belongs to the caller.
    g_object_ref(root);
    pending.emplace_back(AtspiRef(root), QString());
    while (!pending.empty()) {
        // Moved out first, because pop_back destroys the entry.
        auto [object, parentPath] = std::move(pending.back());
        pending.pop_back();
        AtspiNode node = describe(object.get(), parentPath);
        std::vector<AtspiRef> kids = children(object.get(), &node.failure);
        // Pushed in reverse, so that the first child is on top and comes next.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.emplace_back(std::move(*it), node.path);
        // Moved last, since the children's entries above still copy node.path.
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool AtspiTree::doAction(AtspiAccessible* object, const QString& actionName)
{
    std::unique_ptr<AtspiAction, GObjectUnref<AtspiAction>> action(atspi_accessible_get_action_iface(object));
    if (!action)
        return false;
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(action.get(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    for (gint i = 0; i < count; ++i) {
        GError* nameError = nullptr;
        const QString name =
            take(atspi_action_get_action_name(action.get(), i, &nameError), nameError, "action name", nullptr);
        // The first action whose name matches, ignoring case, decides the result; later ones
        // aren't tried.
        if (name.compare(actionName, Qt::CaseInsensitive) != 0)
            continue;
        const gboolean done = atspi_action_do_action(action.get(), i, &error);
        if (error) {
            g_error_free(error);
            return false;
        }
        return done;
    }
    return false;
}

// Compares the exact role name, case included: "panel" is generic, "Panel" is not.
bool isGenericRole(const QString& role)
{
    static const QStringList generic = {QStringLiteral("filler"), QStringLiteral("panel"), QStringLiteral("unknown"),
                                        QStringLiteral("invalid"), QStringLiteral("redundant object")};
    return generic.contains(role);
}

} // namespace dictra::test
