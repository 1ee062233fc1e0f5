#include "Icons.h"

#include "AppIcon.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIcons, "dictra.ui.icons")

namespace dictra::Icons {
namespace {

constexpr auto kIconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr auto kFallbackSvg = ":/dictra/icons/symbol-fallback.svg";

struct Entry {
    const char* symbol;   // the name the views use
    const char* material; // the Material Icons name, for the reader
    char16_t codepoint;
};

// The one table from the views' symbol names to the icon drawn for them.
constexpr Entry kTable[] = {
    {"waveform", "graphic_eq", 0xe1b8},
    {"mic.fill", "mic", 0xe029},
    {"stop.fill", "stop", 0xe047},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"circle", "radio_button_unchecked", 0xe836},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"exclamationmark.circle.fill", "error", 0xe000},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"doc.on.clipboard", "content_paste", 0xe14f},
    {"doc.text", "description", 0xe873},
    {"rectangle.grid.1x2", "view_agenda", 0xe8e9},
    {"power", "power_settings_new", 0xe8ac},
    {"arrow.up.right.square", "open_in_new", 0xe89e},
    {"eye", "visibility", 0xe8f4},
    {"eye.slash", "visibility_off", 0xe8f5},
    {"gearshape.fill", "settings", 0xe8b8},
    {"key.fill", "vpn_key", 0xe0da},
    {"command", "keyboard", 0xe312},
    {"lock.shield", "security", 0xe32a},
    {"accessibility", "accessibility_new", 0xe92c},
    {"house.fill", "home", 0xe88a},
    {"clock.fill", "watch_later", 0xe924},
    {"clock.arrow.circlepath", "history", 0xe889},
    {"flame.fill", "local_fire_department", 0xef55},
    {"text.word.spacing", "text_fields", 0xe262},
    {"trash", "delete_outline", 0xe92e},
};

const Entry* find(const QString& name)
{
    for (const Entry& e : kTable) {
        if (name == QLatin1String(e.symbol))
            return &e;
    }
    return nullptr;
}

// Loaded once, on first use (a QGuiApplication must exist by then).
const QString& iconFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontPath));
        if (id < 0) {
            qCWarning(lcIcons) << "Icon font not found at" << kIconFontPath << "- drawing fallback marks";
            return QString();
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor colour) : m_name(std::move(name)), m_colour(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_colour;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4f);
        // A symbol fills about 80 % of its box, like a glyph of text at that size.
        Icons::paint(*painter, rect, m_name, c, rect.height() / 1.2);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_colour); }

private:
    QString m_name;
    QColor m_colour;
};

} // namespace

bool isKnown(const QString& name)
{
    return find(name) != nullptr;
}

QStringList knownNames()
{
    QStringList names;
    for (const Entry& e : kTable)
        names << QString::fromLatin1(e.symbol);
    return names;
}

QString glyph(const QString& name)
{
    const Entry* e = find(name);
    return e ? QString(QChar(e->codepoint)) : QString();
}

bool fontAvailable()
{
    return !iconFamily().isEmpty();
}

QFont iconFont(qreal pointSize)
{
    QFont f(iconFamily());
    // Material glyphs sit in a 24-unit box with a 2-unit margin; scaled up a little they match
    // the optical size of text of the same size.
    f.setPixelSize(std::max(1, qRound(pointSize * 1.3)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, qreal pointSize)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString g = glyph(name);
    if (fontAvailable() && !g.isEmpty()) {
        painter.setFont(iconFont(pointSize));
        painter.setPen(colour);
        painter.drawText(rect, Qt::AlignCenter, g);
    } else {
        initCommonResources();
        static QSvgRenderer renderer{QString::fromLatin1(kFallbackSvg)};
        const qreal side = std::min({rect.width(), rect.height(), pointSize * 1.1});
        const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // Render the mark as a mask and fill it with the colour.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        QImage mask((box.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            renderer.render(&mp);
            mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            mp.fillRect(mask.rect(), colour);
        }
        mask.setDevicePixelRatio(dpr);
        painter.drawImage(box.topLeft(), mask);
    }
    painter.restore();
}

QPixmap pixmap(const QString& name, const QColor& colour, qreal pointSize, int logicalSide, qreal devicePixelRatio)
{
    QPixmap pm(QSize(logicalSide, logicalSide) * devicePixelRatio);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, logicalSide, logicalSide), name, colour, pointSize);
    return pm;
}

QIcon icon(const QString& name, const QColor& colour)
{
    return QIcon(new SymbolIconEngine(name, colour));
}

} // namespace dictra::Icons
