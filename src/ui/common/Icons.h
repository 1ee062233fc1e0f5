// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace dictra::Icons {

// The views name their icons by what they show ("waveform", "microphone", ...). Each name maps
// to one SVG of Material Design Icons bundled as a resource (data/icons/mdi, Apache-2.0), drawn
// as a mask in the colour asked for at the device pixel ratio of the target; an unknown name draws
// a bundled neutral mark, so no control ever goes blank.
//
// Known names: waveform, microphone, stop, cross, cross-circle, check, check-circle, circle,
// warning-triangle, alert-circle, copy, paste, document, stacked-rows, power, open-external, eye,
// eye-crossed, gear, key, keyboard, shield-lock, person, house, clock, history, flame, text, trash.

// True when name is in the table.
bool isKnown(const QString& name);
// Every name of the table.
QStringList knownNames();
// The resource path of the SVG drawn for name; empty for an unknown name.
QString resourcePath(const QString& name);

// Draws name centred in rect in colour. pointSize as the views give it (a symbol "at size 12").
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, qreal pointSize);
// The symbol as a square pixmap of side logicalSide (device-independent), sharp at devicePixelRatio.
QPixmap pixmap(const QString& name, const QColor& colour, qreal pointSize, int logicalSide, qreal devicePixelRatio);
// A QIcon rendering the symbol at any size (crisp on HiDPI).
QIcon icon(const QString& name, const QColor& colour);

} // namespace dictra::Icons
