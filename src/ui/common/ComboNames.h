// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QComboBox;

namespace dictra {

// Gives combo, its popup list and (when it is editable) its text field the accessible name
// name, so that a screen reader announces the opened list and the field as the combo box, not
// as a bare "list". The parts are named again each time the combo box is shown, so a field or
// list it gets later (setEditable, setView) and a later setAccessibleName carry the name too.
void nameCombo(QComboBox* combo, const QString& name);

} // namespace dictra
