// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryListView.h"

#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryListAccessible.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/settings/SettingsWidgets.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace dictra {

using Part = HistoryRowDelegate::Part;

namespace {

// Turns pointer and keyboard input on the history list into copy and delete signals, hover
// feedback and a selectable label over one row's text. Pointer handlers find the row with
// indexAt() and ask the delegate's hitTest() which part was met; keys move the current index
// between entries. Both routes end in clickPart(). Hover, press and label rows are kept as
// persistent indexes, since rows can shift between events, and the delegate reads the hover and
// label state back while painting, so a change of state has to be followed by an update of the
// rows concerned.
QRect itemRect(const QListView* view, const QModelIndex& index)
{
    return view->visualRect(index);
}

} // namespace

HistoryListView::HistoryListView(QWidget* parent) : QListView(parent), m_delegate(new HistoryRowDelegate(this))
{
    // The factory is installed for the whole process, so the static initialiser does it once,
    // however many lists are made.
    static const bool accessible = [] {
        QAccessible::installFactory(&HistoryListAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("historyList"));
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // Lay out a first screenful at once and the rest in the background, batch by batch.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    styleScrollBar(verticalScrollBar());
    QPalette pal = palette();
    pal.setColor(QPalette::Base, dashboard::white());
    pal.setColor(QPalette::Window, dashboard::white());
    setPalette(pal);
}

void HistoryListView::clickPart(const QModelIndex& index, Part part)
{
    // The keyboard passes currentIndex() unchecked, so an invalid index has to end here quietly.
    if (!index.isValid())
        return;
    if (part == Part::copy)
        emit copyClicked(index);
    else if (part == Part::remove)
        emit deleteClicked(index);
}

// Skips day headers by stepping until entryAt() finds an entry. The step must be +1 or -1: with 0
// the loop would never leave a header.
int HistoryListView::entryRowFrom(int row, int step) const
{
    const auto* list = qobject_cast<const HistoryListModel*>(model());
    if (!list)
        return -1;
    for (int r = row; r >= 0 && r < list->rowCount(); r += step) {
        if (list->entryAt(r))
            return r;
    }
    return -1;
}

// If no entry lies in the wanted direction, the search turns round from the current row. With a
// header at row 0 and entries at 1 and 2, Up from row 1 tries row 0, finds only the header, and
// comes back to 1. An empty model gives -1 both times and nothing moves.
void HistoryListView::moveToEntry(int row, int step)
{
    int target = entryRowFrom(std::clamp(row, 0, std::max(0, model()->rowCount() - 1)), step);
    if (target < 0)
        target = entryRowFrom(currentIndex().isValid() ? currentIndex().row() : 0, step > 0 ? -1 : 1);
    if (target < 0)
        return;
    const QModelIndex index = model()->index(target, 0);
    setCurrentIndex(index);
    scrollTo(index);
    viewport()->update();
}

void HistoryListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key has no meaningful pointer position, so it acts on the current entry. An invalid
    // index yields empty strings and the event is passed on.
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const QString original = index.data(HistoryListModel::OriginalTextRole).toString();
    const QString instruction = index.data(HistoryListModel::InstructionRole).toString();
    if (original.isEmpty() && instruction.isEmpty()) {
        event->ignore();
        return;
    }
    // Shortens menu lines only: 81 characters become 80 and an ellipsis. The copy signal carries
    // the index, not this text.
    const auto shortened = [](const QString& text) {
        return text.left(80) + (text.size() > 80 ? QStringLiteral("…") : QString());
    };
    // Shown with popup(), not exec(): no event loop of its own.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("historyEntryMenu"));
    menu->setAccessibleName(tr("Entry"));
    if (!instruction.isEmpty()) {
        // An edit: what was asked, and the text it replaced, to copy back by hand (our window has
        // the focus here, so a paste would land in it).
        menu->addAction(tr("You asked: %1").arg(shortened(instruction)))->setEnabled(false);
        if (original.isEmpty()) {
            menu->addAction(tr("Nothing was selected"))->setEnabled(false);
            menu->popup(event->globalPos());
            return;
        }
    }
    QAction* said = menu->addAction(
        (instruction.isEmpty() ? tr("What you said: %1") : tr("The original: %1")).arg(shortened(original)));
    said->setEnabled(false);
    QAction* copy = menu->addAction(instruction.isEmpty() ? tr("Copy what you said") : tr("Copy the original"));
    copy->setObjectName(QStringLiteral("copyOriginalAction"));
    // popup() returns at once, so rows may move or vanish before the action is chosen. The
    // persistent index follows its row and turns invalid when the row is removed.
    const QPersistentModelIndex target(index);
    connect(copy, &QAction::triggered, this, [this, target] {
        if (target.isValid())
            emit copyOriginalClicked(target);
    });
    menu->popup(event->globalPos());
}

void HistoryListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // An estimate of the rows in view: a viewport 600 pixels high gives 7. At least 1, so that
    // Page Up and Page Down still move in a very low window.
    const int page = std::max(1, viewport()->height() / 80);
    if (event->matches(QKeySequence::Copy)) {
        clickPart(current, Part::copy);
    } else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        clickPart(current, Part::remove);
    } else if (event->key() == Qt::Key_Down) {
        moveToEntry(row + 1, 1);
    } else if (event->key() == Qt::Key_Up) {
        moveToEntry(row < 0 ? 0 : row - 1, -1);
    } else if (event->key() == Qt::Key_PageDown) {
        moveToEntry(row + page, 1);
    } else if (event->key() == Qt::Key_PageUp) {
        moveToEntry(row - page, -1);
    } else if (event->key() == Qt::Key_Home) {
        moveToEntry(0, 1);
    } else if (event->key() == Qt::Key_End) {
        moveToEntry(model()->rowCount() - 1, -1);
    } else {
        // Tab, Escape and the rest go on to the window.
        event->ignore();
        return;
    }
    event->accept();
}

void HistoryListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The current row may also be a day header, which cannot be copied or deleted, so focus moves
    // on to the first entry.
    if (!currentIndex().isValid() || !qobject_cast<const HistoryListModel*>(model())->entryAt(currentIndex().row()))
        moveToEntry(0, 1);
    viewport()->update();
}

void HistoryListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void HistoryListView::updateHover(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    const Part part = index.isValid() ? m_delegate->hitTest(itemRect(this, index), index, pos) : Part::none;
    // Gaps and headers give Part::none and clear the hover; the bare card still counts, as the
    // delegate draws a hovered card differently.
    const QPersistentModelIndex hovered = part == Part::none ? QPersistentModelIndex() : QPersistentModelIndex(index);
    if (hovered != m_hoverIndex || part != m_hoverPart) {
        const QModelIndex previous = m_hoverIndex;
        m_hoverIndex = hovered;
        m_hoverPart = part;
        if (previous.isValid())
            update(previous);
        if (m_hoverIndex.isValid())
            update(m_hoverIndex);
    }
    viewport()->setCursor(part == Part::copy || part == Part::remove ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (part == Part::text && QModelIndex(m_editorIndex) != index)
        openTextEditor(index);
}

void HistoryListView::openTextEditor(const QModelIndex& index)
{
    // A label that holds a selection stays until the user presses elsewhere, so that the
    // marked text can still be copied with the keyboard.
    if (m_editorIndex.isValid()) {
        auto* label = qobject_cast<QLabel*>(indexWidget(m_editorIndex));
        if (label && label->hasSelectedText())
            return;
        closeTextEditor();
    }
    // Set before the editor opens, because the delegate leaves out the painted text of this row.
    // The update then removes the text already drawn beneath the label.
    m_editorIndex = index;
    openPersistentEditor(index);
    update(index);
}

void HistoryListView::closeTextEditor()
{
    // The persistent index also turns invalid when its row disappears, for instance in a model
    // reset; there is no row left to close or repaint then.
    if (!m_editorIndex.isValid()) {
        m_editorIndex = QPersistentModelIndex();
        return;
    }
    const QModelIndex index = m_editorIndex;
    // Cleared first, so that the repaint finds no label row and draws the text again.
    m_editorIndex = QPersistentModelIndex();
    closePersistentEditor(index);
    update(index);
}

void HistoryListView::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void HistoryListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Remembers row and part for the release. The base class is not called, so a press does not
    // move the current index.
    m_pressIndex = index;
    m_pressPart = index.isValid() ? m_delegate->hitTest(itemRect(this, index), index, pos) : Part::none;
    // A press outside the selectable label drops its selection.
    if (m_editorIndex.isValid() && QModelIndex(m_editorIndex) != index)
        closeTextEditor();
    event->accept();
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // A click needs the left button and the same row and part at both ends: pressing on copy and
    // releasing on delete does nothing.
    if (event->button() == Qt::LeftButton && index.isValid() && index == QModelIndex(m_pressIndex)) {
        const Part part = m_delegate->hitTest(itemRect(this, index), index, pos);
        if (part == m_pressPart)
            clickPart(index, part);
    }
    m_pressIndex = QPersistentModelIndex();
    m_pressPart = Part::none;
    event->accept();
    // The click may have changed the rows, so the hover is looked up afresh.
    if (viewport()->rect().contains(pos))
        updateHover(pos);
}

// Qt sends this event in place of the second press. Without forwarding it, the second release
// would find no remembered press.
void HistoryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a button counts as two clicks, never as an edit.
    mousePressEvent(event);
}

void HistoryListView::leaveEvent(QEvent* event)
{
    // Only the hover goes. The label stays open, so marked text survives the pointer leaving the
    // list.
    if (m_hoverIndex.isValid()) {
        const QModelIndex previous = m_hoverIndex;
        m_hoverIndex = QPersistentModelIndex();
        m_hoverPart = Part::none;
        update(previous);
    }
    QListView::leaveEvent(event);
}

void HistoryListView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so that indexAt() sees the new offset. Rows slide under a
    // resting pointer without a mouse move, hence the hover is worked out from the cursor
    // position.
    QListView::scrollContentsBy(dx, dy);
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(pos) && underMouse())
        updateHover(pos);
}

void HistoryListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Closed while the row still exists; after the removal the persistent index would no longer
    // lead to the label.
    if (m_editorIndex.isValid() && m_editorIndex.row() >= start && m_editorIndex.row() <= end)
        closeTextEditor();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

} // namespace dictra
