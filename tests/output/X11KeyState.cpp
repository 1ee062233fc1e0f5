#include "X11KeyState.h"

#include <X11/Xlib.h>
#include <memory>

namespace dictra::test {

QStringList keysDownAmong(const QStringList& keysymNames)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {QStringLiteral("<no display>")};
    char keys[32] = {};
    XQueryKeymap(display.get(), keys);
    QStringList down;
    for (const QString& name : keysymNames) {
        const KeySym sym = XStringToKeysym(name.toLatin1().constData());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), sym);
        if (code != 0 && ((keys[code / 8] >> (code % 8)) & 1))
            down << name;
    }
    return down;
}

} // namespace dictra::test
