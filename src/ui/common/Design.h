// SPDX-License-Identifier: MIT
#pragma once

// Shared look of every DictraDesk window. What this header offers:
//   dictra::colorFromHex(text)            "#8B5CF6", "FFF", "80FF0000": a colour that never fails
//                                         (unusable text gives opaque black)
//   dictra::withOpacity(colour, factor)   the same colour with its opacity multiplied (accent at 10 %)
//   Design::Colors::background() ...      eight tokens of the scheme in use: background, surface,
//                                         textPrimary, textSecondary, textTertiary, accent, success,
//                                         error (Palette.h owns every token, light and dark)
//   Design::SystemColors::white() ...     the desktop's named colours: white, black, clear, green,
//                                         orange, red (the same in both schemes)
//   Design::Animation::stateTransition()  ease-in-out, 0.2 s (durationMs + QEasingCurve)
//   Design::Animation::spring()           the UI spring (response 0.3 s, damping fraction 0.7) as
//                                         duration + QEasingCurve; see Spring.h for the animator
//   Design::font(size, weight)            the system UI font at a size in device-independent pixels
//   Design::monospacedFont / roundedFont  the same for the monospaced and rounded designs
// Icons.h maps the symbol names of the views to icons (paint / pixmap / QIcon); Spring.h animates
// with the spring (SpringAnimation::retarget); StyledButton.h is the flat hand-drawn button
// (symbol + text on a rounded rect / capsule / circle); Spinner.h the indeterminate progress
// spokes; ElidedLabel.h text cut to N lines with an ellipsis (the short key text, "Ctrl Space",
// is hotkey::shortSymbol); Autostart.h switches the login autostart entry; AppIcon.h the application's
// and the tray's icons.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QString>

namespace dictra {

// Reads a colour from a hexadecimal text. Non-alphanumeric characters are trimmed from both ends
// ("#", blanks); an optional "0x" prefix and the hex digits up to the first non-digit give the
// value; the number of user-perceived characters left chooses the form: 3 = RGB (each digit x17),
// 6 = RRGGBB, 8 = AARRGGBB (opacity first). Any other length gives opaque black.
QColor colorFromHex(const QString& text);

// colour with its opacity multiplied by factor (0..1).
QColor withOpacity(const QColor& colour, qreal factor);

namespace Design {

namespace Colors {
const QColor& background();
const QColor& surface();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textTertiary();
const QColor& accent();
const QColor& success();
const QColor& error();
} // namespace Colors

// The named colours of the desktop that the views use besides the tokens.
namespace SystemColors {
const QColor& white();
const QColor& black();
const QColor& clear();
const QColor& green();
const QColor& orange();
const QColor& red();
} // namespace SystemColors

struct AnimationSpec {
    int durationMs = 0;
    QEasingCurve curve;
};

namespace Animation {
// Ease-in-out over 0.2 s.
AnimationSpec stateTransition();
// The spring of hover and state changes (response 0.3 s, damping fraction 0.7): the curve
// overshoots slightly past 1 and settles within durationMs.
AnimationSpec spring();
} // namespace Animation

enum class FontDesign { normal, monospaced, rounded };

// The system UI font at pixelSize device-independent pixels (a point of the views).
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::normal);
inline QFont monospacedFont(qreal pixelSize, QFont::Weight weight = QFont::Normal)
{
    return font(pixelSize, weight, FontDesign::monospaced);
}
inline QFont roundedFont(qreal pixelSize, QFont::Weight weight = QFont::Normal)
{
    return font(pixelSize, weight, FontDesign::rounded);
}

} // namespace Design
} // namespace dictra
