// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QObject>
#include <memory>

namespace dictra {

class HistoryListView;

// The history list as a screen reader meets it: a list whose items are the day captions
// (headings) and the entries (list items named by their text, described by time and word
// count, with the "copy" and "delete" actions of their buttons). Item interfaces are made on
// demand and forgotten whenever rows come or go.
class HistoryListAccessible final : public QAccessibleWidget {
public:
    explicit HistoryListAccessible(HistoryListView* view);
    ~HistoryListAccessible() override;

    static QAccessibleInterface* create(const QString& key, QObject* object);

    QAccessible::Role role() const override { return QAccessible::List; }
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    HistoryListView* view() const;
    void forgetRows() const;

    mutable QHash<int, QAccessible::Id> m_rows;
    std::unique_ptr<QObject> m_watcher; // context of the model connections
};

} // namespace dictra
