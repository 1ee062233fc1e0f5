// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dictra::test {

// One reference to an AT-SPI object of libatspi, released when it goes.
struct AtspiUnref {
    void operator()(AtspiAccessible* object) const;
};
using AtspiRef = std::unique_ptr<AtspiAccessible, AtspiUnref>;

// What a screen reader learns about one element of the accessible tree.
struct AtspiNode {
    QString path; // role names and names from the window down, for messages
    QString role; // the AT-SPI role name ("push button", "filler", ...)
    QString name;
    bool focusable = false;
    bool showing = false;
    QStringList actions;
    QString failure; // a query about this element (or for its children) that failed; empty when none did
    AtspiRef object;
};

// Synchronous calls into libatspi from the test process (the widgets live in another process,
// so nothing here waits on its own event loop).
class AtspiTree {
public:
    AtspiTree();

    // The application of process pid on the accessibility bus, once it has at least windows
    // top-level windows; nullptr when it has not registered within timeoutMs.
    AtspiRef findApplication(qint64 pid, int windows, int timeoutMs) const;
    // The children of object; a failed query for the count or for a child is added to *failure
    // (when given), never passed over in silence.
    static std::vector<AtspiRef> children(AtspiAccessible* object, QString* failure = nullptr);
    // Every element under root (root included), depth first. An element whose children could not
    // all be listed says so in its failure: its subtree is incomplete.
    static std::vector<AtspiNode> walk(AtspiAccessible* root);
    static AtspiNode describe(AtspiAccessible* object, const QString& parentPath);
    // Runs the action named action (case-insensitive); false when the element has none.
    static bool doAction(AtspiAccessible* object, const QString& action);
};

// Roles that tell a screen-reader user nothing about what an element does.
bool isGenericRole(const QString& role);

} // namespace dictra::test
