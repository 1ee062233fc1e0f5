// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// User-perceived characters (extended grapheme clusters), as log and trace lines count them.
qsizetype graphemeCount(const QString& text);
// The first n user-perceived characters of text (all of it when shorter).
QString graphemePrefix(const QString& text, qsizetype n);

} // namespace dictra
