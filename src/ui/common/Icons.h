#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace dictra::Icons {

// The views name their icons by the symbol names below ("waveform", "mic.fill", ...). Each name
// maps to one glyph of the Material Icons font (Debian package fonts-material-design-icons-iconfont,
// loaded from the system at first use); when the font is missing a bundled neutral mark is drawn
// instead, so no control ever goes blank.
//
// Known names: waveform, mic.fill, stop.fill, xmark, xmark.circle.fill, checkmark,
// checkmark.circle.fill, circle, exclamationmark.triangle.fill, exclamationmark.circle.fill,
// doc.on.doc, doc.on.clipboard, doc.text, rectangle.grid.1x2, power, arrow.up.right.square, eye,
// eye.slash, gearshape.fill, key.fill, command, lock.shield, accessibility, house.fill, clock.fill,
// clock.arrow.circlepath, flame.fill, text.word.spacing, trash.

// True when name is in the table.
bool isKnown(const QString& name);
// Every name of the table.
QStringList knownNames();
// The glyph (one character of the icon font) for name; empty for an unknown name.
QString glyph(const QString& name);
// True when the icon font could be loaded.
bool fontAvailable();
// The icon font sized so that a symbol drawn at `pointSize` looks as large as the text beside it.
QFont iconFont(qreal pointSize);

// Draws name centred in rect in colour. pointSize as the views give it (a symbol "at size 12").
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, qreal pointSize);
// The symbol as a square pixmap of side logicalSide (device-independent), sharp at devicePixelRatio.
QPixmap pixmap(const QString& name, const QColor& colour, qreal pointSize, int logicalSide, qreal devicePixelRatio);
// A QIcon rendering the symbol at any size (crisp on HiDPI).
QIcon icon(const QString& name, const QColor& colour);

} // namespace dictra::Icons
