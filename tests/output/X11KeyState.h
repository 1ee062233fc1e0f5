// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace dictra::test {

// Of the named keysyms ("Shift_L", "v", ...), those whose key the X server holds down now.
QStringList keysDownAmong(const QStringList& keysymNames);

} // namespace dictra::test

namespace dictra::test {

// Changes the core keyboard mapping of single keys for the life of the object, then puts the
// original symbols back (a stand-in for switching to another keyboard layout).
class ScopedKeyMapping {
public:
    ScopedKeyMapping() = default;
    ~ScopedKeyMapping();
    ScopedKeyMapping(const ScopedKeyMapping&) = delete;
    ScopedKeyMapping& operator=(const ScopedKeyMapping&) = delete;

    // The key that currently gives keysymName, or 0.
    static int keycodeOf(const QString& keysymName);
    // Makes keycode give keysymName on every level ("" for no symbol at all).
    void set(int keycode, const QString& keysymName);

private:
    struct Saved {
        int keycode;
        QList<unsigned long> keysyms;
    };
    QList<Saved> m_saved;
};

} // namespace dictra::test
