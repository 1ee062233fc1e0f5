// SPDX-License-Identifier: MIT
#include "Icons.h"

#include "AppIcon.h"
#include "core/LogCategories.h"

#include <QCache>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace dictra::Icons {
namespace {

constexpr auto kFallbackSvg = ":/dictra/icons/symbol-fallback.svg";

struct Entry {
    const char* symbol; // the name the views use
    const char* file;   // the Material Design Icons file under :/dictra/icons/mdi
};

// The one table from the views' symbol names to the icon drawn for them.
constexpr Entry kTable[] = {
    {"waveform", "waveform"},
    {"microphone", "microphone"},
    {"stop", "stop"},
    {"cross", "close"},
    {"cross-circle", "close-circle"},
    {"check", "check"},
    {"check-circle", "check-circle"},
    {"circle", "circle-outline"},
    {"warning-triangle", "alert"},
    {"alert-circle", "alert-circle"},
    {"copy", "content-copy"},
    {"paste", "content-paste"},
    {"document", "file-document-outline"},
    {"stacked-rows", "view-agenda"},
    {"power", "power"},
    {"open-external", "open-in-new"},
    {"eye", "eye"},
    {"eye-crossed", "eye-off"},
    {"gear", "cog"},
    {"key", "key"},
    {"keyboard", "keyboard"},
    {"shield-lock", "shield-lock"},
    {"person", "human"},
    {"house", "home"},
    {"clock", "clock"},
    {"history", "history"},
    {"flame", "fire"},
    {"text", "format-text"},
    {"trash", "delete-outline"},
};

const Entry* find(const QString& name)
{
    for (const Entry& e : kTable) {
        if (name == QLatin1String(e.symbol))
            return &e;
    }
    return nullptr;
}

// One parsed SVG per file, kept for the life of the process (GUI thread only).
QSvgRenderer& rendererFor(const QString& name)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    QString path = resourcePath(name);
    if (path.isEmpty())
        path = QString::fromLatin1(kFallbackSvg);
    auto it = renderers.find(path);
    if (it == renderers.end()) {
        initCommonResources();
        auto renderer = std::make_shared<QSvgRenderer>(path);
        if (!renderer->isValid())
            qCWarning(lcIcons) << "Icon" << path << "cannot be read";
        it = renderers.insert(path, std::move(renderer));
    }
    return **it;
}

// What a tinted image is kept under.
struct TintKey {
    QString name;
    QSize pixels;
    QRgb colour;
    qreal dpr;
    bool operator==(const TintKey&) const = default;
};

size_t qHash(const TintKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.pixels.width(), key.pixels.height(), key.colour, key.dpr);
}

// The SVG drawn at pixels and filled with colour. Views repaint their symbols on every frame of an
// animation, so the images are kept (a few hundred small ones at most; GUI thread only).
QImage tinted(const QString& name, const QSize& pixels, const QColor& colour, qreal dpr)
{
    static QCache<TintKey, QImage> images(4096); // cost in KiB
    const TintKey key{name, pixels, colour.rgba(), dpr};
    if (const QImage* cached = images.object(key))
        return *cached;
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        rendererFor(name).render(&mp, QRectF(QPointF(0, 0), QSizeF(pixels)));
        mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mp.fillRect(mask.rect(), colour);
    }
    mask.setDevicePixelRatio(dpr);
    images.insert(key, new QImage(mask), std::max<qsizetype>(1, mask.sizeInBytes() / 1024));
    return mask;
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

QString resourcePath(const QString& name)
{
    const Entry* e = find(name);
    return e ? QStringLiteral(":/dictra/icons/mdi/%1.svg").arg(QLatin1String(e->file)) : QString();
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, qreal pointSize)
{
    // A symbol at size N is as large as a capital of text at that size: the 24-unit icon box
    // (2 units of margin) drawn at 1.3 N.
    const qreal side = std::min({rect.width(), rect.height(), pointSize * 1.3});
    if (side <= 0)
        return;
    // The SVG becomes a mask at the target's pixel density, filled with the colour, and lands on
    // whole device pixels so that it stays sharp at any scale factor.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF corner = rect.center() - QPointF(side / 2, side / 2);
    const QRectF box(QPointF(std::round(corner.x() * dpr) / dpr, std::round(corner.y() * dpr) / dpr),
                     QSizeF(side, side));
    const QSize pixels = (box.size() * dpr).toSize().expandedTo(QSize(1, 1));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, tinted(name, pixels, colour, dpr));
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
