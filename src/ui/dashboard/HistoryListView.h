// SPDX-License-Identifier: MIT
#pragma once

#include "ui/dashboard/HistoryRowDelegate.h"

#include <QListView>
#include <QPersistentModelIndex>

namespace dictra {

// The scrolling list of the history tab. Rows are laid out in batches as they are needed and
// painted by HistoryRowDelegate; only the row under the pointer carries a real widget (its
// selectable text). From the keyboard, the arrows (and Home, End, Page Up, Page Down) move from
// entry to entry, Ctrl+C copies the current one and Delete removes it. A tidied entry's context
// menu copies what was said.
class HistoryListView final : public QListView {
    Q_OBJECT

public:
    explicit HistoryListView(QWidget* parent = nullptr);

    HistoryRowDelegate* rowDelegate() const { return m_delegate; }

    // The row and part under the pointer, for hover feedback.
    const QPersistentModelIndex& hoveredIndex() const { return m_hoverIndex; }
    HistoryRowDelegate::Part hoveredPart() const { return m_hoverPart; }
    // The row whose text currently is a selectable label, if any.
    const QPersistentModelIndex& textEditorIndex() const { return m_editorIndex; }

    // Performs a click on a part of a row, as the pointer would.
    void clickPart(const QModelIndex& index, HistoryRowDelegate::Part part);

signals:
    void copyClicked(const QModelIndex& index);
    void deleteClicked(const QModelIndex& index);
    // From the context menu of a tidied entry: copy the transcript as it was said.
    void copyOriginalClicked(const QModelIndex& index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The context menu (pointer or menu key) of a tidied entry offers what was said.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void updateHover(const QPoint& pos);
    void openTextEditor(const QModelIndex& index);
    void closeTextEditor();
    // The entry row nearest to row in direction step (+1 down, -1 up), or -1.
    int entryRowFrom(int row, int step) const;
    void moveToEntry(int row, int step);

    HistoryRowDelegate* m_delegate;
    QPersistentModelIndex m_hoverIndex;
    HistoryRowDelegate::Part m_hoverPart = HistoryRowDelegate::Part::none;
    QPersistentModelIndex m_editorIndex;
    QPersistentModelIndex m_pressIndex;
    HistoryRowDelegate::Part m_pressPart = HistoryRowDelegate::Part::none;
};

} // namespace dictra
