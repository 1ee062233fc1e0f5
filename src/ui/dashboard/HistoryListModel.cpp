// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryListModel.h"

#include "ui/settings/CleanupStylesPanel.h"

#include <QLocale>

namespace dictra {

// Flattens day groups into one list of headers and entries and lets the view see only the first
// m_exposed rows of it. setGroups() compares the new list with the old one and reports the
// difference as one removal, one insertion or a reset, while fetchMore() raises m_exposed page by
// page. Rows given to Qt lie in the exposed part, but m_items and the id index cover the whole
// list. A swap that touches exposed rows sits between a begin and an end call and rebuilds the
// index before the end call, because listeners may look up rows at once.
HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void HistoryListModel::setGroups(const QList<HistoryStore::DayGroup>& groups)
{
    QList<Item> items;
    for (const HistoryStore::DayGroup& group : groups) {
        // A day without entries gets no header; items.last() below would otherwise flag that
        // header as the end of a group.
        if (group.entries.isEmpty())
            continue;
        items.append(Item{ItemKind::dayHeader, group.date.toUpper(), {}, false});
        for (const TranscriptionEntry& entry : group.entries)
            items.append(Item{ItemKind::entry, {}, entry, false});
        items.last().lastInGroup = true;
    }

    // Common head and tail of the old and the new list.
    const qsizetype oldCount = m_items.size();
    const qsizetype newCount = items.size();
    qsizetype head = 0;
    // Equality includes lastInGroup, so an entry that becomes or stops being the last of its day
    // counts as changed.
    while (head < oldCount && head < newCount && m_items[head] == items[head])
        ++head;
    // The tail must not reach into the head, or equal items would be counted twice. Example:
    // header, A, B becomes header, N, A, B. Head is 1 and tail is 2, so removed is 0 and inserted
    // is 1, at row 1.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           m_items[oldCount - 1 - tail] == items[newCount - 1 - tail])
        ++tail;

    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    if (removed == 0 && inserted == 0)
        return;

    if (head >= m_exposed && m_exposed > 0) {
        // Past what the view has: nothing it shows changes.
        m_items = std::move(items);
        m_exposed = std::min<qsizetype>(m_exposed, m_items.size());
        rebuildIndex();
        return;
    }
    // The first/last flags of the neighbours may change with the run; they are derived in
    // data(), so a dataChanged on the borders is enough.
    if (inserted == 0 && head + removed <= m_exposed) {
        // Must be called while m_items and m_exposed still describe the old rows; the last row is
        // inclusive. A run that crosses the exposed edge does not come here but ends in the reset
        // below.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_items = std::move(items);
        m_exposed -= removed;
        rebuildIndex();
        endRemoveRows();
    } else if (removed == 0 && m_exposed > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_items = std::move(items);
        m_exposed += inserted;
        rebuildIndex();
        endInsertRows();
    } else {
        // Reached by the first fill, when nothing is exposed yet, and when rows both go and come.
        // A view that had fetched 800 rows keeps up to 800; otherwise one page of 400 is exposed.
        beginResetModel();
        m_items = std::move(items);
        m_exposed = std::min<qsizetype>(m_items.size(), std::max<qsizetype>(kPageRows, m_exposed));
        rebuildIndex();
        endResetModel();
        return;
    }
    if (m_exposed > 0) {
        // From the row before the run to the row after it: head 1 with one inserted row gives rows
        // 0 to 2. The clamps keep the range within the exposed rows.
        const int first = int(std::max<qsizetype>(0, head - 1));
        const int last = int(std::min<qsizetype>(m_exposed - 1, head + inserted));
        if (first <= last)
            emit dataChanged(index(first), index(last));
    }
}

bool HistoryListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_exposed < m_items.size();
}

void HistoryListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // With 900 items and 400 exposed, the first call adds 400 rows and the second the last 100.
    const qsizetype more = std::min<qsizetype>(kPageRows, m_items.size() - m_exposed);
    beginInsertRows({}, int(m_exposed), int(m_exposed + more - 1));
    m_exposed += more;
    endInsertRows();
}

void HistoryListModel::setCopiedEntryId(const std::optional<QUuid>& id)
{
    if (id == m_copiedId)
        return;
    const std::optional<QUuid> previous = m_copiedId;
    // Stored before the signals, since listeners read CopiedRole back through data(). Both rows
    // are announced: one loses the check mark, the other gains it.
    m_copiedId = id;
    emitRowChanged(previous);
    emitRowChanged(m_copiedId);
}

void HistoryListModel::setHighlightWords(const QStringList& words)
{
    if (words == m_highlight)
        return;
    m_highlight = words;
    if (m_exposed > 0)
        emit dataChanged(index(0), index(int(m_exposed) - 1), {HighlightRole});
}

const TranscriptionEntry* HistoryListModel::entryAt(int row) const
{
    if (row < 0 || row >= m_exposed || m_items[row].kind != ItemKind::entry)
        return nullptr;
    return &m_items[row].entry;
}

int HistoryListModel::rowOf(const QUuid& id) const
{
    // The index knows rows of the whole list, so a row not yet exposed is reported as -1, just
    // like an unknown id.
    const int row = m_rowById.value(id, -1);
    return row < m_exposed ? row : -1;
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_exposed);
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_exposed)
        return {};
    const Item& item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return item.kind == ItemKind::dayHeader ? item.label : item.entry.text;
    case KindRole:
        return QVariant::fromValue(static_cast<int>(item.kind));
    case EntryIdRole:
        return item.kind == ItemKind::entry ? QVariant::fromValue(item.entry.id) : QVariant();
    case TimeRole:
        return item.kind == ItemKind::entry
                   ? QLocale::system().toString(item.entry.timestamp.toLocalTime().time(), QLocale::ShortFormat)
                   : QString();
    case WordCountRole:
        return item.entry.wordCount;
    case CopiedRole:
        return item.kind == ItemKind::entry && m_copiedId == item.entry.id;
    case FirstRole:
        return index.row() == 0;
    case LastRole:
        // Measured against the whole list: the last row of a fetched page is not the last one
        // while more can be fetched.
        return index.row() == m_items.size() - 1;
    case LastInGroupRole:
        return item.lastInGroup;
    case HighlightRole:
        return item.kind == ItemKind::entry ? m_highlight : QStringList();
    case OriginalTextRole:
        if (item.kind != ItemKind::entry)
            return QString();
        return item.entry.isEdit() ? item.entry.selection : item.entry.originalText;
    case InstructionRole:
        return item.kind == ItemKind::entry ? item.entry.instruction : QString();
    case Qt::ToolTipRole: {
        // An edit shows what was asked and the text it replaced; a tidied entry what was said,
        // and the style it was written in.
        if (item.kind != ItemKind::entry)
            return {};
        if (item.entry.isEdit())
            return item.entry.selection.isEmpty()
                       ? tr("You asked: %1").arg(item.entry.instruction)
                       : tr("You asked: %1\nThe original: %2").arg(item.entry.instruction, item.entry.selection);
        QStringList lines;
        if (!item.entry.originalText.isEmpty())
            lines << tr("What you said: %1").arg(item.entry.originalText);
        if (!item.entry.style.isEmpty()) {
            const std::optional<cleanup::Style> style = cleanup::styleFromKey(item.entry.style);
            lines << tr("Style: %1").arg(style ? CleanupStylesPanel::displayName(*style) : item.entry.style);
        }
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    default:
        return {};
    }
}

void HistoryListModel::rebuildIndex()
{
    // Headers have no id and are left out. If an id occurred twice, the later row would win.
    m_rowById.clear();
    m_rowById.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items[row].kind == ItemKind::entry)
            m_rowById.insert(m_items[row].entry.id, row);
    }
}

void HistoryListModel::emitRowChanged(const std::optional<QUuid>& id)
{
    if (!id)
        return;
    const int row = rowOf(*id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {CopiedRole});
}

} // namespace dictra
