// SPDX-License-Identifier: MIT
#include "ui/dashboard/HistoryListAccessible.h"

#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"

#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QPointer>

namespace dictra {
namespace {

// Presents the history list to assistive tools as a list interface with one child interface per
// model row. The list makes a row's interface when it is first asked for, registers it with
// QAccessible and remembers its id; inserted, removed or rearranged rows and a model reset drop
// them all. A row interface holds only the view and a row number and reads everything else from
// the model at each call. Actions go back to the view, which carries them out.
const QString kCopyAction = QStringLiteral("copy");
const QString kDeleteAction = QStringLiteral("delete");

// The classes here have no tr() of their own, so the translation context is passed by hand and
// must match the one in the NOOP macros. An n of -1 means a text without a plural form.
QString translate(const char* text, int n = -1)
{
    return QCoreApplication::translate("dictra::HistoryListAccessible", text, nullptr, n);
}

// One row of the history list: a day caption or an entry.
class HistoryRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HistoryRowAccessible(HistoryListView* view, int row) : m_view(view), m_row(row) {}

    // The guarded view pointer turns null when the view is destroyed, and the row number may lie
    // past the end once rows have gone.
    bool isValid() const override { return m_view && m_row < m_view->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QModelIndex index() const { return m_view ? m_view->model()->index(m_row, 0) : QModelIndex(); }
    bool isEntry() const
    {
        // A missing row gives an invalid index, whose empty value converts to 0; that is
        // dayHeader, so the answer is false.
        return index().data(HistoryListModel::KindRole).toInt() == int(HistoryListModel::ItemKind::entry);
    }

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex i = index();
        if (t == QAccessible::Name)
            return i.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description && isEntry()) {
            const int words = i.data(HistoryListModel::WordCountRole).toInt();
            // The translation fills in %n and picks the plural form, then arg() puts the time in
            // place of %1: 12 words at 14:05 read "14:05, 12 words".
            return translate(QT_TRANSLATE_N_NOOP("dictra::HistoryListAccessible", "%1, %n words"), words)
                .arg(i.data(HistoryListModel::TimeRole).toString());
        }
        return {};
    }

    QRect rect() const override
    {
        if (!m_view)
            return {};
        const QRect r = m_view->visualRect(index());
        // visualRect() counts from the viewport's corner, while accessibility clients expect
        // screen coordinates.
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return isEntry() ? QAccessible::ListItem : QAccessible::Heading; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_view || !m_view->isVisible())
            s.invisible = true;
        if (isEntry()) {
            s.focusable = true;
            s.selectable = true;
            const bool current = m_view && m_view->currentIndex() == index();
            // The view's current row is what counts as selected; it is also focused only while the
            // view itself has the keyboard focus.
            s.selected = current;
            s.focused = current && m_view->hasFocus();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Day captions return null here, so clients are offered no actions on them.
        if (type == QAccessible::ActionInterface && isEntry())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {kCopyAction, kDeleteAction}; }
    QString localizedActionName(const QString& name) const override
    {
        if (name == kCopyAction)
            return translate(QT_TRANSLATE_NOOP("dictra::HistoryListAccessible", "Copy"));
        if (name == kDeleteAction)
            return translate(QT_TRANSLATE_NOOP("dictra::HistoryListAccessible", "Delete"));
        return name;
    }
    QString localizedActionDescription(const QString& name) const override
    {
        if (name == kCopyAction)
            return translate(QT_TRANSLATE_NOOP("dictra::HistoryListAccessible", "Puts the text on the clipboard"));
        if (name == kDeleteAction)
            return translate(QT_TRANSLATE_NOOP("dictra::HistoryListAccessible", "Removes the entry from the history"));
        return {};
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == kCopyAction)
            return {QStringLiteral("Ctrl+C")};
        if (name == kDeleteAction)
            return {QStringLiteral("Delete")};
        return {};
    }
    void doAction(const QString& name) override
    {
        // The row may have gone or become a day caption since the client fetched its actions.
        if (!isValid() || !isEntry())
            return;
        if (name == kCopyAction)
            m_view->clickPart(index(), HistoryRowDelegate::Part::copy);
        else if (name == kDeleteAction)
            m_view->clickPart(index(), HistoryRowDelegate::Part::remove);
    }

private:
    QPointer<HistoryListView> m_view;
    int m_row;
};

} // namespace

HistoryListAccessible::HistoryListAccessible(HistoryListView* view)
    : QAccessibleWidget(view, QAccessible::List), m_watcher(std::make_unique<QObject>())
{
    // Rows shift whenever the list changes; their interfaces are made again when asked for.
    const auto forget = [this] { forgetRows(); };
    // The model must be set on the view before this interface is made, since its signals are
    // connected only here.
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // This class is no QObject, so the watcher serves as the connections' context. It dies with
    // the interface and ends them, so the lambda never runs on a destroyed object.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, m_watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, m_watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::modelReset, m_watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, m_watcher.get(), forget);
}

HistoryListAccessible::~HistoryListAccessible()
{
    forgetRows();
}

QAccessibleInterface* HistoryListAccessible::create(const QString& key, QObject* object)
{
    auto* view = qobject_cast<HistoryListView*>(object);
    // Returning null for other classes lets QAccessible go on to its other factories.
    if (!view || key != QLatin1String(HistoryListView::staticMetaObject.className()))
        return nullptr;
    return new HistoryListAccessible(view);
}

HistoryListView* HistoryListAccessible::view() const
{
    return static_cast<HistoryListView*>(widget());
}

QString HistoryListAccessible::text(QAccessible::Text t) const
{
    // A name set on the widget itself takes precedence over this default.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return translate(QT_TRANSLATE_NOOP("dictra::HistoryListAccessible", "History"));
    return QAccessibleWidget::text(t);
}

int HistoryListAccessible::childCount() const
{
    return view()->model() ? view()->model()->rowCount() : 0;
}

QAccessibleInterface* HistoryListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // 0 stands for a row without an interface so far.
    if (const auto id = m_rows.value(index, 0))
        return QAccessible::accessibleInterface(id);
    auto* row = new HistoryRowAccessible(view(), index);
    // Registration hands the interface to QAccessible, which owns it until forgetRows() deletes it
    // by its id. Until then the same row yields the same object.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int HistoryListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Searches only the rows already made; an interface from elsewhere gives -1.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* HistoryListAccessible::childAt(int x, int y) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(local);
    // A point on no row, such as the space below the last one, has no child.
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* HistoryListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

void HistoryListAccessible::forgetRows() const
{
    // This deletes the interface objects as well as their ids, so row pointers obtained earlier
    // must not be used afterwards.
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    // Without this, child() would look up ids that no longer exist.
    m_rows.clear();
}

} // namespace dictra
