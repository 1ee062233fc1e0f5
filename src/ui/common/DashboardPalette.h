// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/Design.h"
#include "ui/common/Palette.h"

#include <QColor>

// The dashboard window's colours (home, history and settings tabs): the palette's tokens under the
// names the dashboard's views use.
namespace dictra::dashboard {

inline const QColor& accent() // brand, selected tab, links, save button, chips
{
    return Palette::instance().color(Token::accent);
}
inline const QColor& textPrimary() // primary text
{
    return Palette::instance().color(Token::textPrimary);
}
inline const QColor& fieldLabel() // field labels of the settings tab
{
    return Palette::instance().color(Token::fieldLabel);
}
inline const QColor& textSecondary()
{
    return Palette::instance().color(Token::textSecondary);
}
inline const QColor& caption() // captions, times, small icons, help texts
{
    return Palette::instance().color(Token::textTertiary);
}
inline const QColor& inactive() // inactive flame, empty-state icons
{
    return Palette::instance().color(Token::inactive);
}
inline const QColor& hairline() // borders and dividers
{
    return Palette::instance().color(Token::hairline);
}
inline const QColor& chipFill() // badges and row buttons
{
    return Palette::instance().color(Token::chipFill);
}
inline const QColor& boxFill() // settings sections, key field, empty box
{
    return Palette::instance().color(Token::boxFill);
}
inline const QColor& sidebarFill()
{
    return Palette::instance().color(Token::sidebarFill);
}
inline const QColor& green()
{
    return Palette::instance().color(Token::green);
}
inline const QColor& amber()
{
    return Palette::instance().color(Token::amber);
}
inline const QColor& white() // the content area and its cards
{
    return Palette::instance().color(Token::surface);
}
inline const QColor& black()
{
    return Palette::instance().color(Token::black);
}
inline const QColor& orange()
{
    return Palette::instance().color(Token::orange);
}
inline const QColor& systemGreen()
{
    return Palette::instance().color(Token::systemGreen);
}

// Size 11 semibold with 0.5 tracking: the captions ("YOUR STATS", day labels, section titles).
inline QFont captionFont()
{
    QFont font = Design::font(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace dictra::dashboard
