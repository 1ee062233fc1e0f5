// SPDX-License-Identifier: MIT
#pragma once

#include "platform/appearance/ColorSchemePreference.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace dictra {

enum class ColorScheme { light, dark };

// Every colour the views draw with. The first group changes with the colour scheme; the second
// (brand, status and the dark pill and popover) is the same in both.
enum class Token {
    background,    // window ground of the settings window
    surface,       // cards, the dashboard's content area, the API-key window
    textPrimary,   // primary text
    textSecondary, // secondary text
    textTertiary,  // captions, times, small icons, help texts
    fieldLabel,    // field labels of the settings tab
    inactive,      // inactive flame, empty-state icons, hovered card border
    hairline,      // borders and dividers
    chipFill,      // badges and row buttons
    boxFill,       // settings sections, key field, empty box
    sidebarFill,   // the dashboard's sidebar
    meterTrack,    // the level meter's empty track
    // Fixed in both schemes.
    accent,
    success,
    error,
    green,
    amber,
    white,
    black,
    orange,
    red,
    systemGreen,
    darkPanel, // the pill's and the popover's ground
    pillHint,  // the pill's idle hint
    count
};

// Turns the colours of one scheme into the same tokens of the other, keeping each colour's
// opacity (so an accent at 10 % stays an accent at 10 %). Colours that are no token pass unchanged.
class ColourMap {
public:
    ColourMap(ColorScheme from, ColorScheme to);
    QColor operator()(const QColor& colour) const;

private:
    QHash<QRgb, QRgb> m_map;
};

// A widget that keeps colours of its own (not in its QPalette) takes them through the map when
// the scheme changes.
class Recolourable {
public:
    virtual ~Recolourable() = default;
    virtual void recolour(const ColourMap& map) = 0;
};

// The one palette of DictraDesk: light and dark tokens, and the scheme in use. Windows that follow
// the desktop's colour scheme register with follow(); the pill and the popover do not (their
// tokens are the same in both schemes).
class Palette final : public QObject {
    Q_OBJECT

public:
    static Palette& instance();

    ColorScheme scheme() const { return m_scheme; }
    // Switches the scheme: every followed window is recoloured and repainted, then schemeChanged.
    void setScheme(ColorScheme scheme);
    // The scheme the desktop asks for; without a preference, the one Qt's palette is closer to.
    void followDesktop(ColorSchemePreference preference);
    static ColorScheme schemeFor(ColorSchemePreference preference);

    // The token in the scheme in use.
    const QColor& color(Token token) const { return color(token, m_scheme); }
    static const QColor& color(Token token, ColorScheme scheme);
    static bool isFixed(Token token) { return token >= Token::accent; }

    // window (and everything in it) follows the scheme from now on; its Qt palette gets the
    // tokens' window, base and text colours.
    void follow(QWidget* window);
    // widget keeps its colours whatever the scheme (white text on an accent badge).
    static void keepColours(QWidget* widget);

signals:
    void schemeChanged(ColorScheme scheme);

private:
    Palette() = default;
    static void recolour(QWidget* root, const ColourMap& map);

    ColorScheme m_scheme = ColorScheme::light;
    QList<QPointer<QWidget>> m_windows;
};

} // namespace dictra
