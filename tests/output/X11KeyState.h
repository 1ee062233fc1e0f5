#pragma once

#include <QStringList>

namespace dictra::test {

// Of the named keysyms ("Shift_L", "v", ...), those whose key the X server holds down now.
QStringList keysDownAmong(const QStringList& keysymNames);

} // namespace dictra::test
