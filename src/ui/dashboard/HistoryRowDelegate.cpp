// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryRowDelegate.h"

#include "core/history/SearchWords.h"
#include "ui/common/DashboardPalette.h"
#include "ui/common/Icons.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace dictra {

namespace P = dashboard;
using Kind = HistoryListModel::ItemKind;

namespace {

// Layout of the list, in pixels.
constexpr int kOuter = 24;      // padding around the list
constexpr int kGroupGap = 24;   // between day groups
constexpr int kCaptionGap = 12; // between a day caption and its first row
constexpr int kRowGap = 8;      // between rows of one day
constexpr int kPad = 16;        // inside a row
constexpr int kTimeWidth = 70;
constexpr int kSpacing = 16;
// Also the least height of a card's content, so that the buttons fit beside a short text.
constexpr int kButton = 28;
constexpr int kButtonGap = 8;
// Applies to measuring and painting alike, as both go through breakText().
constexpr int kMaxLines = 3;

// The fonts are function-local statics: they are made at first use, when the application object
// exists, and measuring and painting share the same instance.
const QFont& textFont()
{
    static const QFont font = Design::font(14);
    return font;
}
const QFont& timeFont()
{
    static const QFont font = Design::monospacedFont(13);
    return font;
}
const QFont& wordsFont()
{
    static const QFont font = Design::font(11);
    return font;
}
const QFont& headerFont()
{
    static const QFont font = P::captionFont();
    return font;
}

// The distance between lines of a text document in the text font, which the selectable label
// uses; the painted rows use the same so that the label covers them exactly.
qreal documentLinePitch()
{
    static const qreal pitch = [] {
        // Measured on a real label set up like the one from createEditor(). heightForWidth()
        // returns whole pixels, so four lines are measured and divided: a height of 70 gives a
        // pitch of 17.5, which a single line could not show. The width of 1000 keeps the
        // one-letter lines from wrapping.
        QLabel probe;
        probe.setTextFormat(Qt::PlainText);
        probe.setWordWrap(true);
        probe.setTextInteractionFlags(Qt::TextSelectableByMouse);
        probe.setFont(textFont());
        probe.setText(QStringLiteral("A\nA\nA\nA"));
        return probe.heightForWidth(1000) / 4.0;
    }();
    return pitch;
}

// QTextLayout breaks lines at the Unicode line separator, not at a newline. One character replaces
// one, so positions stay the same as in the original text.
QString layoutText(const QString& text)
{
    QString prepared = text;
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return prepared;
}

// Marks where a searched word starts a word of the line, behind the text drawn at origin.
void paintMatches(QPainter* painter, const QPointF& origin, const QString& line, const QStringList& words)
{
    const QFontMetricsF metrics(textFont());
    painter->save();
    painter->setPen(Qt::NoPen);
    QColor mark = P::accent();
    mark.setAlphaF(0.22);
    painter->setBrush(mark);
    for (const auto& [start, end] : historysearch::matchRanges(line, words)) {
        // The text before the match, measured in the drawing font, gives its left edge; the range
        // ends before end. The mark is one pixel wider on both sides. Ranges refer to the line as
        // drawn, so the caller must pass the same string it paints.
        const qreal x = origin.x() + metrics.horizontalAdvance(line.left(start));
        const qreal width = metrics.horizontalAdvance(line.mid(start, end - start));
        painter->drawRoundedRect(QRectF(x - 1, origin.y() - metrics.ascent(), width + 2, metrics.height()), 3, 3);
    }
    painter->restore();
}

// The result of breakText(). When lines were asked for, lines and baselines run in parallel, one
// of each per drawn line.
struct TextLines {
    QList<QString> lines;   // what is drawn, the last one elided when the text goes on
    QList<qreal> baselines; // from the top of the text block
    int height = 0;         // of the whole block
};

// Breaks text into lines of width, keeping at most kMaxLines. Lines are placed the way a text
// document places them, so the selectable label that replaces the painted text under the
// pointer shows the same lines at the same places.
TextLines breakText(const QString& text, int width, bool wantLines)
{
    TextLines result;
    const QString prepared = layoutText(text);
    QTextLayout layout(prepared, textFont());
    QTextOption option;
    // A word longer than the line, such as a web address, is broken inside instead of running out
    // of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    const qreal spacing = documentLinePitch();
    qreal y = 0;
    while (result.baselines.size() < kMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before ascent, start or length are read, since it decides how
        // much text the line takes.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        result.baselines.append(y + line.ascent());
        // Advances by the label's pitch, not by this line's own height; otherwise the text would
        // jump when the label takes over.
        y += spacing;
        // Measuring needs only the baselines and the height. They come from the same loop in both
        // modes, so the measured and the painted heights agree.
        if (!wantLines)
            continue;
        // The third line has text after it, so everything from its start onward is elided to one
        // line. Separators become spaces first, as a break within this line would otherwise be
        // drawn.
        if (result.baselines.size() == kMaxLines && line.textStart() + line.textLength() < prepared.size()) {
            QString rest = prepared.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            result.lines.append(QFontMetrics(textFont()).elidedText(rest, Qt::ElideRight, width));
        } else {
            // Trimming drops the line separator and the space at which the line was wrapped.
            result.lines.append(prepared.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    // If no line came out, one blank line stands in, so there is at least one baseline and the
    // block has a height.
    if (result.baselines.isEmpty()) {
        result.baselines.append(QFontMetricsF(textFont()).ascent());
        y = QFontMetricsF(textFont()).height();
        result.lines.append(QString());
    }
    // Rounded up to whole pixels so that the last line is not cut: three lines at 17.5 make 52.5,
    // hence 53.
    result.height = int(std::ceil(y));
    return result;
}

void fillRounded(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border = {})
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, fill);
    // The default colour is invalid, which means no border; the shadow layers and the buttons use
    // that.
    if (border.isValid())
        painter->strokePath(path, QPen(border, 1));
}

} // namespace

HistoryRowDelegate::HistoryRowDelegate(HistoryListView* view) : QStyledItemDelegate(view), m_view(view) {}

// What a card leaves for its text after padding, time column, spacings and both buttons. An item
// 800 wide has a card of 752, and 752 - 32 - 70 - 32 - 56 - 8 is 554. Below an item width of 326
// the floor of 80 applies, so breakText() never gets a zero or negative width.
int HistoryRowDelegate::textWidth(int itemWidth) const
{
    const int cardWidth = itemWidth - 2 * kOuter;
    return std::max(80, cardWidth - 2 * kPad - kTimeWidth - 2 * kSpacing - 2 * kButton - kButtonGap);
}

// The height has to match what paint() and entryGeometry() use, including the same text width.
// Gaps belong to the row they are added to: the outer padding and the group gap lie above a
// header, the row gap below an entry.
QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = m_view->viewport()->width();
    int height = 0;
    if (index.data(HistoryListModel::FirstRole).toBool())
        height += kOuter;
    if (static_cast<Kind>(index.data(HistoryListModel::KindRole).toInt()) == Kind::dayHeader) {
        if (!index.data(HistoryListModel::FirstRole).toBool())
            height += kGroupGap;
        height += QFontMetrics(headerFont()).height() + kCaptionGap;
    } else {
        const int textHeight = breakText(index.data(Qt::DisplayRole).toString(), textWidth(width), false).height;
        const int textBlock = textHeight + 4 + QFontMetrics(wordsFont()).height();
        // Example: 18 pixels of text, 4 of gap and 13 for the word count make 35, more than a
        // button's 28, so the card is 16 + 35 + 16 = 67 high.
        height += kPad + std::max(textBlock, kButton) + kPad;
        // The last entry of a day adds nothing, because the next header brings kGroupGap itself.
        // Only the last row of the list gets the outer padding.
        if (index.data(HistoryListModel::LastRole).toBool())
            height += kOuter;
        else if (!index.data(HistoryListModel::LastInGroupRole).toBool())
            height += kRowGap;
    }
    return {width, height};
}

// The one place that lays out an entry: painting, hit testing and the label all take their
// rectangles from here, so drawn and clickable areas coincide. For a first row the caller must
// already have taken kOuter off the top.
HistoryRowDelegate::Geometry HistoryRowDelegate::entryGeometry(const QRect& itemRect, const QModelIndex& index) const
{
    Geometry g;
    const QString text = index.data(Qt::DisplayRole).toString();
    const TextLines lines = breakText(text, textWidth(itemRect.width()), false);
    g.lines = int(lines.baselines.size());
    const QFontMetrics textMetrics(textFont());
    const int textBlock = lines.height + 4 + QFontMetrics(wordsFont()).height();
    // Taken from the content, not from the item's height, which also holds the gap below the card.
    // Must stay equal to the sum in sizeHint().
    const int cardHeight = kPad + std::max(textBlock, kButton) + kPad;
    g.card = QRect(itemRect.left() + kOuter, itemRect.top(), itemRect.width() - 2 * kOuter, cardHeight);
    const int top = g.card.top() + kPad;
    g.time = QRect(g.card.left() + kPad, top, kTimeWidth, textMetrics.lineSpacing());
    // QRect::right() is left + width - 1, hence the + 1. An item at 0 and 800 wide has a card from
    // 24 to 775; this button covers 732 to 759 and leaves 16 pixels of padding. The copy button
    // then starts at 696.
    g.remove = QRect(g.card.right() - kPad - kButton + 1, top, kButton, kButton);
    g.copy = g.remove.translated(-(kButton + kButtonGap), 0);
    g.text = QRect(g.time.right() + 1 + kSpacing, top, textWidth(itemRect.width()), lines.height);
    // The 4 pixels between text and word count are the same 4 that textBlock includes.
    g.words = QRect(g.text.left(), g.text.bottom() + 1 + 4, g.text.width(), QFontMetrics(wordsFont()).height());
    return g;
}

QRect HistoryRowDelegate::textRect(const QRect& itemRect, const QModelIndex& index) const
{
    return entryGeometry(itemRect, index).text;
}

HistoryRowDelegate::Part HistoryRowDelegate::hitTest(const QRect& itemRect, const QModelIndex& index,
                                                     const QPoint& pos) const
{
    if (static_cast<Kind>(index.data(HistoryListModel::KindRole).toInt()) != Kind::entry)
        return Part::none;
    // Buttons are tested before the text: in a very narrow list, where textWidth() is at its
    // floor, the text can reach under the copy button, and the button wins. Below the card the
    // answer is none.
    const Geometry g = entryGeometry(itemRect, index);
    if (g.copy.contains(pos))
        return Part::copy;
    if (g.remove.contains(pos))
        return Part::remove;
    if (g.text.contains(pos))
        return Part::text;
    return g.card.contains(pos) ? Part::card : Part::none;
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect rect = option.rect;
    // Takes off the padding that sizeHint() added above the first row; updateEditorGeometry() does
    // the same.
    if (index.data(HistoryListModel::FirstRole).toBool())
        rect.setTop(rect.top() + kOuter);
    if (static_cast<Kind>(index.data(HistoryListModel::KindRole).toInt()) == Kind::dayHeader)
        paintHeader(painter, rect, index);
    else
        paintEntry(painter, rect, index);
    painter->restore();
}

void HistoryRowDelegate::paintHeader(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // Removes the gaps that sizeHint() added, which leaves just the height of the caption font.
    QRect caption = rect.adjusted(kOuter, 0, -kOuter, -kCaptionGap);
    if (!index.data(HistoryListModel::FirstRole).toBool())
        caption.setTop(caption.top() + kGroupGap);
    painter->setFont(headerFont());
    painter->setPen(P::caption());
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
}

void HistoryRowDelegate::paintEntry(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const Geometry g = entryGeometry(rect, index);
    // Inset by half a pixel, so that the one-pixel border is centred on whole pixels and stays
    // sharp.
    const QRectF card = QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hovered = m_view->hoveredIndex() == index;

    // Soft shadow: black at a few percent, 2 pixels down, spread over 4.
    for (int i = 4; i >= 1; --i) {
        // Four layers overlap, reaching 2, 1.5, 1 and 0.5 pixels beyond the card. Each adds an
        // alpha of only 3 (5 when hovered) out of 255, so the shade fades outwards.
        QColor shade(0, 0, 0, hovered ? 5 : 3);
        fillRounded(painter, card.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 12 + i / 2.0, shade);
    }
    fillRounded(painter, card, 12, P::white(), hovered ? P::inactive() : P::hairline());
    // The keyboard's current entry carries a ring while the list has the focus.
    if (m_view->hasFocus() && m_view->currentIndex() == index) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(P::accent(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
        painter->restore();
    }

    const QFontMetrics textMetrics(textFont());
    const QFontMetrics timeMetrics(timeFont());
    painter->setFont(timeFont());
    painter->setPen(P::caption());
    // Uses the ascent of the text font, not of the time font, so that the time shares the first
    // text line's baseline.
    const int baseline = g.text.top() + textMetrics.ascent();
    painter->drawText(
        QPoint(g.time.left(), baseline),
        timeMetrics.elidedText(index.data(HistoryListModel::TimeRole).toString(), Qt::ElideRight, g.time.width()));

    // The row with the label skips its painted text, as the label's background is transparent and
    // both would show.
    if (m_view->textEditorIndex() != index) {
        painter->setFont(textFont());
        painter->setPen(P::textPrimary());
        const TextLines lines = breakText(index.data(Qt::DisplayRole).toString(), g.text.width(), true);
        const QStringList words = index.data(HistoryListModel::HighlightRole).toStringList();
        for (qsizetype i = 0; i < lines.lines.size(); ++i) {
            const QPointF origin(g.text.left(), g.text.top() + lines.baselines[i]);
            if (!words.isEmpty())
                paintMatches(painter, origin, lines.lines[i], words);
            painter->drawText(origin, lines.lines[i]);
        }
    }

    painter->setFont(wordsFont());
    painter->setPen(P::caption());
    painter->drawText(g.words, Qt::AlignLeft | Qt::AlignVCenter,
                      tr("%n words", nullptr, index.data(HistoryListModel::WordCountRole).toInt()));

    // The view keeps a single hovered part, which means something only for the hovered row.
    const auto part = hovered ? m_view->hoveredPart() : Part::none;
    const bool copied = index.data(HistoryListModel::CopiedRole).toBool();
    fillRounded(painter, g.copy, 6, part == Part::copy ? P::hairline() : P::chipFill());
    Icons::paint(*painter, g.copy, copied ? QStringLiteral("check") : QStringLiteral("copy"),
                 copied ? P::systemGreen() : (part == Part::copy ? P::textSecondary() : P::caption()), 12);
    fillRounded(painter, g.remove, 6,
                part == Part::remove ? withOpacity(Design::Colors::error(), 0.12) : P::chipFill());
    Icons::paint(*painter, g.remove, QStringLiteral("trash"),
                 part == Part::remove ? Design::Colors::error() : P::caption(), 12);
}

// Makes the selectable label that stands in for the painted text. Font, colour, alignment and zero
// margins have to match paintEntry(), or the text would shift when the pointer enters it.
QWidget* HistoryRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("selectableEntryText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(textFont());
    label->setCursor(Qt::IBeamCursor);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    label->setIndent(0);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, P::textPrimary());
    pal.setColor(QPalette::Text, P::textPrimary());
    pal.setColor(QPalette::Highlight, withOpacity(P::accent(), 0.25));
    pal.setColor(QPalette::HighlightedText, P::textPrimary());
    label->setPalette(pal);
    // Lets the painted card show through the label.
    label->setAutoFillBackground(false);
    return label;
}

void HistoryRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* label = qobject_cast<QLabel*>(editor)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Can run again while the label is open, for instance after a data change. An unchanged
        // text is not set anew, which leaves the user's selection alone.
        if (label->text() != text)
            label->setText(text);
    }
}

void HistoryRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // Read-only: the label exists for selection only.
}

void HistoryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    // The same trimming as in paint(), then the same text rectangle. Its height covers only the
    // lines kept by breakText(), so the label, which holds the whole text, is clipped to at most
    // three lines.
    QRect rect = option.rect;
    if (index.data(HistoryListModel::FirstRole).toBool())
        rect.setTop(rect.top() + kOuter);
    editor->setGeometry(textRect(rect, index));
}

} // namespace dictra
