// SPDX-License-Identifier: MIT
#include "ComboNames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace dictra {
namespace {

void nameParts(QComboBox* combo)
{
    const QString name = combo->accessibleName();
    if (combo->view()->accessibleName() != name)
        combo->view()->setAccessibleName(name);
    if (QLineEdit* field = combo->lineEdit(); field != nullptr && field->accessibleName() != name)
        field->setAccessibleName(name);
}

// Names the parts again before the combo box shows (the popup only opens from a shown one).
class PartNamer final : public QObject {
public:
    explicit PartNamer(QComboBox* combo) : QObject(combo) { combo->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            nameParts(static_cast<QComboBox*>(watched));
        return false;
    }
};

} // namespace

void nameCombo(QComboBox* combo, const QString& name)
{
    combo->setAccessibleName(name);
    nameParts(combo);
    if (combo->findChild<PartNamer*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new PartNamer(combo);
}

} // namespace dictra
