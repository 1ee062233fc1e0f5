// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/TextRules.h"
#include "ui/settings/SettingsPanels.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace dictra {

class SettingsModel;
struct SettingsDraft;
class TextLabel;

// A table of `from => to` entries bound to one text of the settings draft (the replacements or
// the snippets), with Add, Remove, Import… and Export…. Cells show the stored form of a side
// (`\n` for a line break, `\\` for a backslash); a row with an empty side is kept in the table
// but not in the draft until it is filled in.
class TextRulesEditor final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { replacements, snippets };

    TextRulesEditor(Kind kind, SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

    // What Import… and Export… do with the file the user picked; the outcome is shown below the
    // table. Imported entries replace those with the same spoken words and add the rest.
    void importFile(const QString& path);
    void exportFile(const QString& path);

    // The complete entries of the table, in its order.
    QList<TextRule> rules() const;
    // The text shown below the table after an import or export ("" before either).
    QString message() const;

private:
    QString& field(SettingsDraft& draft) const;
    const QString& field(const SettingsDraft& draft) const;
    void refresh();
    void rebuild(const QList<TextRule>& rules);
    void tableEdited();
    void addRow();
    void removeRows();
    void chooseImport();
    void chooseExport();
    void showMessage(const QString& text, bool problem);
    void showRowProblem();

    Kind m_kind;
    SettingsModel& m_model;
    PanelLook m_look;
    QTableWidget* m_table = nullptr;
    QPushButton* m_remove = nullptr;
    TextLabel* m_rowProblem = nullptr;
    TextLabel* m_message = nullptr;
    bool m_rebuilding = false;
};

// "Your words": the replacements and the snippets, bound to the model.
class WordsSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    WordsSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);
};

} // namespace dictra
