// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

namespace dictra {

class HistoryListView;

// Paints the history tab's rows: day captions and entry cards (time, up to three lines of
// text, word count, copy and delete buttons). Sizes are measured per row for the view's width,
// only for the rows the view lays out. The text of the row under the pointer is replaced by a
// selectable label (a persistent editor) so that part of it can be marked and copied.
class HistoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Part { none, card, text, copy, remove };

    explicit HistoryRowDelegate(HistoryListView* view);

    // Which part of the item at index lies under pos (viewport coordinates), given its rect.
    Part hitTest(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) const;
    // The rectangle of the entry's text inside itemRect.
    QRect textRect(const QRect& itemRect, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    struct Geometry {
        QRect card;
        QRect time;
        QRect text;
        QRect words;
        QRect copy;
        QRect remove;
        int lines = 1;
    };
    Geometry entryGeometry(const QRect& itemRect, const QModelIndex& index) const;
    int textWidth(int itemWidth) const;
    void paintHeader(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    void paintEntry(QPainter* painter, const QRect& rect, const QModelIndex& index) const;

    HistoryListView* m_view;
};

} // namespace dictra
