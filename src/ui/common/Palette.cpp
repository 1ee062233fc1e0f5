// SPDX-License-Identifier: MIT
#include "Palette.h"

#include "core/LogCategories.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <array>

namespace dictra {
namespace {

// Keeps the light and dark value of each token and recolours registered windows when the scheme
// changes. followDesktop turns a preference into a scheme for setScheme, which builds a ColourMap
// from the old scheme to the new one and has recolour run it over the followed windows and their
// descendants. Widgets with colours outside their QPalette receive the same map through
// Recolourable. The map finds a token by its colour value alone, so two changing tokens must not
// share a value within one scheme.
constexpr auto kKeepColours = "dictraKeepColours";
constexpr int kTokens = static_cast<int>(Token::count);

struct Entry {
    QRgb light;
    QRgb dark;
};

// Light and dark value of each token, in the order of Token.
constexpr std::array<Entry, kTokens> kTable{{
    {0xFFF5F5F7, 0xFF18181B}, // background
    {0xFFFFFFFF, 0xFF232326}, // surface
    {0xFF111827, 0xFFF3F4F6}, // textPrimary
    {0xFF6B7280, 0xFFA1A1AA}, // textSecondary
    {0xFF9CA3AF, 0xFF8B8B94}, // textTertiary
    {0xFF374151, 0xFFD4D4D8}, // fieldLabel
    {0xFFD1D5DB, 0xFF52525B}, // inactive
    {0xFFE5E5E5, 0xFF3F3F46}, // hairline
    {0xFFF3F4F6, 0xFF2E2E33}, // chipFill
    {0xFFF9FAFB, 0xFF2A2A2E}, // boxFill
    {0xFFFAFAFA, 0xFF1F1F23}, // sidebarFill
    {0xFF000001, 0xFFFFFFFE}, // meterTrack (drawn at 11 %)
    {0xFF8B5CF6, 0xFF8B5CF6}, // accent
    {0xFF34C759, 0xFF34C759}, // success
    {0xFFEF4444, 0xFFEF4444}, // error
    {0xFF10B981, 0xFF10B981}, // green
    {0xFFF59E0B, 0xFFF59E0B}, // amber
    {0xFFFFFFFF, 0xFFFFFFFF}, // white
    {0xFF000000, 0xFF000000}, // black
    {0xFFFF9500, 0xFFFF9500}, // orange
    {0xFFFF3B30, 0xFFFF3B30}, // red
    {0xFF34C759, 0xFF34C759}, // systemGreen
    {0xFF1C1C1E, 0xFF1C1C1E}, // darkPanel
    {0xFFE879F9, 0xFFE879F9}, // pillHint
}};

using Colours = std::array<QColor, kTokens>;

// Index i of the result is the token with value i, so the table rows must stay in the order of the
// enum.
Colours coloursOf(ColorScheme scheme)
{
    Colours colours;
    for (int i = 0; i < kTokens; ++i)
        colours[i] = QColor::fromRgba(scheme == ColorScheme::dark ? kTable[i].dark : kTable[i].light);
    return colours;
}

} // namespace

ColourMap::ColourMap(ColorScheme from, ColorScheme to)
{
    // An empty map stands for no change; operator() then hands back each colour as it came.
    if (from == to)
        return;
    for (int i = 0; i < kTokens; ++i) {
        // Fixed tokens must stay out because they share values with changing ones. In light,
        // surface and white are both 0xFFFFFFFF; a later insert for white would replace surface's
        // mapping to 0xFF232326 with white to white.
        if (Palette::isFixed(static_cast<Token>(i)))
            continue;
        const Entry& e = kTable[i];
        m_map.insert(from == ColorScheme::dark ? e.dark : e.light, to == ColorScheme::dark ? e.dark : e.light);
    }
}

QColor ColourMap::operator()(const QColor& colour) const
{
    if (!colour.isValid() || m_map.isEmpty())
        return colour;
    // The keys are opaque, so the alpha is forced to 0xFF for the lookup. A half-transparent
    // 0x80111827 is found as 0xFF111827, becomes 0xFFF3F4F6 going from light to dark, and gets its
    // own alpha back below.
    const auto it = m_map.constFind(colour.rgb() | 0xFF000000u);
    if (it == m_map.constEnd())
        return colour;
    // The 64-bit form carries the alpha over at 16 bits, without rounding it to 8.
    QRgba64 mapped = QColor::fromRgb(*it).rgba64();
    mapped.setAlpha(colour.rgba64().alpha());
    return QColor::fromRgba64(mapped);
}

Palette& Palette::instance()
{
    static Palette palette;
    return palette;
}

const QColor& Palette::color(Token token, ColorScheme scheme)
{
    // Both tables are built once, on first use, and live until the program ends, so the returned
    // references stay valid across scheme changes.
    static const Colours light = coloursOf(ColorScheme::light);
    static const Colours dark = coloursOf(ColorScheme::dark);
    // Out-of-range values are clamped to the table: Token::count (24) gives index 23, the last
    // entry.
    const int i = std::clamp(static_cast<int>(token), 0, kTokens - 1);
    return scheme == ColorScheme::dark ? dark[i] : light[i];
}

void Palette::setScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    // The map needs the old scheme, so it is built before m_scheme is overwritten. The new scheme
    // is in place before widgets are recoloured and listeners run, so color() already answers with
    // the new values there.
    const ColourMap map(m_scheme, scheme);
    m_scheme = scheme;
    qCInfo(lcPalette) << "Colour scheme:" << (scheme == ColorScheme::dark ? "dark" : "light");
    // A destroyed window leaves a null QPointer behind; these go first because recolour
    // dereferences its root.
    m_windows.removeAll(nullptr);
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        recolour(window, map);
    emit schemeChanged(scheme);
}

ColorScheme Palette::schemeFor(ColorSchemePreference preference)
{
    switch (preference) {
    case ColorSchemePreference::dark:
        return ColorScheme::dark;
    case ColorSchemePreference::light:
        return ColorScheme::light;
    case ColorSchemePreference::none:
        break;
    }
    // Qt 6.4 has no colour-scheme hint; a dark window colour in Qt's palette says as much.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // Text lighter than its background means a dark theme; equal lightness counts as light.
    return window.lightness() < text.lightness() ? ColorScheme::dark : ColorScheme::light;
}

void Palette::followDesktop(ColorSchemePreference preference)
{
    setScheme(schemeFor(preference));
}

void Palette::follow(QWidget* window)
{
    // Registering a window twice would run the map over it twice on each change.
    if (!window || m_windows.contains(window))
        return;
    m_windows.removeAll(nullptr);
    m_windows << window;
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, color(Token::background));
    pal.setColor(QPalette::Base, color(Token::surface));
    pal.setColor(QPalette::AlternateBase, color(Token::boxFill));
    pal.setColor(QPalette::Button, color(Token::chipFill));
    pal.setColor(QPalette::WindowText, color(Token::textPrimary));
    pal.setColor(QPalette::Text, color(Token::textPrimary));
    pal.setColor(QPalette::ButtonText, color(Token::textPrimary));
    pal.setColor(QPalette::PlaceholderText, color(Token::textTertiary));
    pal.setColor(QPalette::Mid, color(Token::hairline));
    window->setPalette(pal);
}

void Palette::keepColours(QWidget* widget)
{
    widget->setProperty(kKeepColours, true);
}

void Palette::recolour(QWidget* root, const ColourMap& map)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        // The flag covers this widget alone; its children are in the list themselves and are still
        // recoloured unless flagged too.
        if (w->property(kKeepColours).toBool())
            continue;
        QPalette pal = w->palette();
        bool changed = false;
        for (int g = 0; g < QPalette::NColorGroups; ++g) {
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                const auto group = static_cast<QPalette::ColorGroup>(g);
                const auto role = static_cast<QPalette::ColorRole>(r);
                const QColor mapped = map(pal.color(group, role));
                if (mapped != pal.color(group, role)) {
                    pal.setColor(group, role, mapped);
                    changed = true;
                }
            }
        }
        if (changed)
            w->setPalette(pal);
        // The cast finds widgets that also derive from Recolourable, which is not a QObject and so
        // is out of reach of qobject_cast.
        if (auto* own = dynamic_cast<Recolourable*>(w))
            own->recolour(map);
        w->update();
    }
}

} // namespace dictra
