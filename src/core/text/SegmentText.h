// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace dictra {

// Joins the texts of a dictation's segments, in recording order, into the dictation's text: one
// space between two parts, the letters' case as the service wrote them, and no punctuation twice
// where two parts meet ("Hello." + ". And" gives "Hello. And"; "one" + ", two" gives "one, two").
// Empty parts are left out.
QString joinSegmentTexts(const QStringList& parts);

} // namespace dictra
