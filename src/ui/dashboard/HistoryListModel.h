// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/HistoryStore.h"

#include <QAbstractListModel>
#include <QHash>
#include <QUuid>
#include <optional>

namespace dictra {

// The history tab's list, flattened: a day header followed by that day's entries, for every
// group of HistoryStore::entriesGroupedByDate(). The view builds rows only for what it shows;
// the model keeps plain values, formats times on demand and hands the rows out a page at a time.
class HistoryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // ItemKind
        EntryIdRole,                 // QUuid
        TimeRole,                    // short time of day, current locale
        WordCountRole,               // int
        CopiedRole,                  // bool: this entry's copy button shows the check mark
        FirstRole,                   // bool: first item of the list
        LastRole,                    // bool: last item of the list
        LastInGroupRole,             // bool
        HighlightRole,               // QStringList: the searched words, to mark where they start a word
        OriginalTextRole,            // QString: the transcript a clean-up tidied, or an edit's selected text
        InstructionRole,             // QString: an edit's spoken instruction; empty for a dictation
    };
    enum class ItemKind { dayHeader, entry };

    explicit HistoryListModel(QObject* parent = nullptr);

    // Replaces the list. A change that only inserts or removes one run of items (a new
    // dictation, a deletion) is passed on as exactly that, so the view keeps its scroll position
    // and lays out nothing else.
    void setGroups(const QList<HistoryStore::DayGroup>& groups);
    void setCopiedEntryId(const std::optional<QUuid>& id);
    void setHighlightWords(const QStringList& words);

    const TranscriptionEntry* entryAt(int row) const;
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The view takes the rows a page at a time, as it scrolls towards the end: a long history
    // costs the first paint no more than a short one.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Item {
        ItemKind kind = ItemKind::entry;
        QString label; // day header: the day label, upper-cased
        TranscriptionEntry entry;
        bool lastInGroup = false;

        bool operator==(const Item& other) const = default;
    };

    void rebuildIndex();
    void emitRowChanged(const std::optional<QUuid>& id);

    static constexpr qsizetype kPageRows = 400;

    QList<Item> m_items;
    qsizetype m_exposed = 0; // rows the view has (fetchMore adds pages)
    QHash<QUuid, int> m_rowById;
    std::optional<QUuid> m_copiedId;
    QStringList m_highlight;
};

} // namespace dictra
