#pragma once

#include "ui/common/Design.h"

#include <QColor>

// The dashboard window's colours (home, history and settings tabs), each made from its
// six-digit text.
namespace dictra::dashboard {

#define DICTRA_DASHBOARD_COLOUR(name, hex)                                                                             \
    inline const QColor& name()                                                                                        \
    {                                                                                                                  \
        static const QColor colour = colorFromHex(QStringLiteral(hex));                                                \
        return colour;                                                                                                 \
    }

DICTRA_DASHBOARD_COLOUR(accent, "8B5CF6")      // brand, selected tab, links, save button, chips
DICTRA_DASHBOARD_COLOUR(textPrimary, "1F2937") // primary text
DICTRA_DASHBOARD_COLOUR(fieldLabel, "374151")  // field labels of the settings tab
DICTRA_DASHBOARD_COLOUR(textSecondary, "6B7280")
DICTRA_DASHBOARD_COLOUR(caption, "9CA3AF")  // captions, times, small icons, help texts
DICTRA_DASHBOARD_COLOUR(inactive, "D1D5DB") // inactive flame, empty-state icons
DICTRA_DASHBOARD_COLOUR(hairline, "E5E5E5") // borders and dividers
DICTRA_DASHBOARD_COLOUR(chipFill, "F3F4F6") // badges and row buttons
DICTRA_DASHBOARD_COLOUR(boxFill, "F9FAFB")  // settings sections, key field, empty box
DICTRA_DASHBOARD_COLOUR(sidebarFill, "FAFAFA")
DICTRA_DASHBOARD_COLOUR(green, "10B981")
DICTRA_DASHBOARD_COLOUR(amber, "F59E0B")

#undef DICTRA_DASHBOARD_COLOUR

inline const QColor& white()
{
    return Design::SystemColors::white();
}
inline const QColor& orange()
{
    return Design::SystemColors::orange();
}
inline const QColor& systemGreen()
{
    return Design::SystemColors::green();
}

// Size 11 semibold with 0.5 tracking: the captions ("YOUR STATS", day labels, section titles).
inline QFont captionFont()
{
    QFont font = Design::font(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace dictra::dashboard
