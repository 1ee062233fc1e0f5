// SPDX-License-Identifier: MIT
#include "ui/settings/WordsSettingsPanel.h"

#include "core/text/TextRulesFile.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/TextLabel.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace dictra {
namespace {

// The most unreadable lines an import names one by one; the rest are counted.
constexpr int kListedProblems = 5;

// Edits the two rule texts of the settings draft as tables, with import from and export to text
// files. An edit in a cell goes through rules() and textrules::format into the draft; a changed
// draft comes back through refresh, which rebuilds the table when its complete rows differ from
// the stored rules. m_rebuilding silences tableEdited while code fills or removes rows, so
// removeRows and importFile call tableEdited themselves once the table is whole again. Incomplete
// rows live in the table alone and are counted in a line below it.
QString fileFilter()
{
    return TextRulesEditor::tr("Text files (*.txt);;All files (*)");
}

} // namespace

TextRulesEditor::TextRulesEditor(Kind kind, SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_model(model), m_look(look)
{
    // The kind decides the wording, the object names and, through field(), the draft text; the
    // behaviour is the same for both.
    const bool snippets = kind == Kind::snippets;
    setObjectName(snippets ? QStringLiteral("snippetsEditor") : QStringLiteral("replacementsEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(settingspanel::label(snippets ? tr("Snippets") : tr("Replacements"), look, true));
    layout->addWidget(settingspanel::caption(
        snippets ? tr("Say the trigger and its text is typed instead; a dictation of only the trigger types only "
                      "the text. Write \\n for a new line.")
                 : tr("Whole words you say, ignoring case, are written as you set them here. What they are written "
                      "as is also sent as words to recognise."),
        look.caption));

    m_table = new QTableWidget(0, 2);
    m_table->setObjectName(snippets ? QStringLiteral("snippetsTable") : QStringLiteral("replacementsTable"));
    m_table->setAccessibleName(snippets ? tr("Snippets") : tr("Replacements"));
    m_table->setHorizontalHeaderLabels(snippets ? QStringList{tr("Trigger"), tr("Text")}
                                                : QStringList{tr("You say"), tr("Written as")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    // removeRows asks for whole selected rows, so a click on one cell has to select its full row.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setMinimumHeight(140);
    connect(m_table, &QTableWidget::itemChanged, this, &TextRulesEditor::tableEdited);
    // m_remove is created further down; the lambda reads it when the signal fires, and the table
    // has no rows to select before then.
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_table->selectedItems().isEmpty()); });
    layout->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // The buttons start without a parent; addLayout below hands them to this widget.
    const auto button = [&](const QString& text, const QString& accessible, const QString& name) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setAccessibleName(accessible);
        buttons->addWidget(b);
        return b;
    };
    // Keeps the object names of the two editors apart, as in snippetsAdd and replacementsAdd.
    const QString prefix = snippets ? QStringLiteral("snippets") : QStringLiteral("replacements");
    QPushButton* add =
        button(tr("Add"), snippets ? tr("Add a snippet") : tr("Add a replacement"), prefix + QStringLiteral("Add"));
    connect(add, &QPushButton::clicked, this, &TextRulesEditor::addRow);
    m_remove =
        button(tr("Remove"), snippets ? tr("Remove the selected snippets") : tr("Remove the selected replacements"),
               prefix + QStringLiteral("Remove"));
    m_remove->setEnabled(false);
    connect(m_remove, &QPushButton::clicked, this, &TextRulesEditor::removeRows);
    buttons->addStretch(1);
    QPushButton* importButton =
        button(tr("Import…"), snippets ? tr("Import snippets from a file") : tr("Import replacements from a file"),
               prefix + QStringLiteral("Import"));
    connect(importButton, &QPushButton::clicked, this, &TextRulesEditor::chooseImport);
    QPushButton* exportButton =
        button(tr("Export…"), snippets ? tr("Export the snippets to a file") : tr("Export the replacements to a file"),
               prefix + QStringLiteral("Export"));
    connect(exportButton, &QPushButton::clicked, this, &TextRulesEditor::chooseExport);
    layout->addLayout(buttons);

    m_rowProblem = settingspanel::caption(QString(), look.error, prefix + QStringLiteral("RowProblem"));
    m_rowProblem->hide();
    layout->addWidget(m_rowProblem);

    m_message = settingspanel::caption(QString(), look.caption, prefix + QStringLiteral("Message"));
    m_message->setAccessibleName(snippets ? tr("Snippets import and export") : tr("Replacements import and export"));
    m_message->hide();
    layout->addWidget(m_message);

    connect(&m_model, &SettingsModel::changed, this, &TextRulesEditor::refresh);
    // First fill from the draft. It has to come last, because rebuild ends in showRowProblem,
    // which needs the table and m_rowProblem.
    refresh();
}

// Returns a reference into the draft passed in, so tableEdited can assign through it inside
// SettingsModel::edit.
QString& TextRulesEditor::field(SettingsDraft& draft) const
{
    return m_kind == Kind::snippets ? draft.snippets : draft.replacements;
}

const QString& TextRulesEditor::field(const SettingsDraft& draft) const
{
    return m_kind == Kind::snippets ? draft.snippets : draft.replacements;
}

QList<TextRule> TextRulesEditor::rules() const
{
    QList<TextRule> out;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // item() is null for a cell that was never given an item; such a cell counts as empty.
        const QTableWidgetItem* from = m_table->item(row, 0);
        const QTableWidgetItem* to = m_table->item(row, 1);
        // The cells hold the escaped form. The spoken side is trimmed again after unescaping, so a
        // line break written at its edge goes too, while the written side keeps its own: " brb "
        // and "be right back\n" give "brb" and "be right back" followed by a line break.
        const TextRule rule{from ? textrules::unescape(from->text().trimmed()).trimmed() : QString(),
                            to ? textrules::unescape(to->text().trimmed()) : QString()};
        // "=>" separates the two sides in the stored text, so a spoken side that contains it can't
        // be stored. A written side of nothing but blanks or line breaks counts as empty.
        if (!rule.from.isEmpty() && !rule.to.trimmed().isEmpty() && !rule.from.contains(QStringLiteral("=>")))
            out.append(rule);
    }
    return out;
}

QString TextRulesEditor::message() const
{
    return m_message->text();
}

void TextRulesEditor::refresh()
{
    // The table follows the draft when the draft changed from elsewhere (load, another surface);
    // rows still being filled in stay while the complete ones agree with it.
    const QString stored = field(m_model.draft());
    // Both sides go through format, so the rules are compared and not the layout of the stored
    // text. When an edit made in this table comes back as a changed signal the two agree, and the
    // table is left alone with its selection and its half-filled rows.
    if (textrules::format(rules()) != textrules::format(textrules::rulesOf(stored)))
        rebuild(textrules::rulesOf(stored));
}

void TextRulesEditor::rebuild(const QList<TextRule>& rules)
{
    // setItem raises itemChanged. Without the flag the first cell would reach tableEdited, which
    // would write the rules of a half-filled table over the draft.
    m_rebuilding = true;
    m_table->setRowCount(0);
    m_table->setRowCount(int(rules.size()));
    for (int row = 0; row < rules.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(textrules::escape(rules.at(row).from)));
        auto* to = new QTableWidgetItem(textrules::escape(rules.at(row).to));
        to->setToolTip(rules.at(row).to); // as it is typed, line breaks and all
        m_table->setItem(row, 1, to);
    }
    m_rebuilding = false;
    // tableEdited was silenced, so the count of unsaved rows is taken again here for the new rows.
    showRowProblem();
}

void TextRulesEditor::tableEdited()
{
    if (m_rebuilding)
        return;
    const QString text = textrules::format(rules());
    // Typing in a row that isn't complete yet leaves the text as it was, so the model isn't
    // touched and just the line about unsaved rows is updated.
    if (text != field(m_model.draft()))
        m_model.edit([this, &text](SettingsDraft& draft) { field(draft) = text; });
    showRowProblem();
}

void TextRulesEditor::showRowProblem()
{
    // A row begun but not complete stays in the table only: say so rather than drop it unseen.
    int unsaved = 0;
    // For example, the rows ("brb", ""), ("", "") and ("a=>b", "c") count as 2: the first lacks a
    // side, the second is skipped as blank and the third has the separator in its spoken side.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* from = m_table->item(row, 0);
        const QTableWidgetItem* to = m_table->item(row, 1);
        const QString spoken = from ? from->text().trimmed() : QString();
        const QString written = to ? to->text().trimmed() : QString();
        // A wholly blank row holds nothing to lose, so a row fresh from Add raises no message.
        if (spoken.isEmpty() && written.isEmpty())
            continue;
        if (spoken.isEmpty() || written.isEmpty() || spoken.contains(QStringLiteral("=>")))
            ++unsaved;
    }
    m_rowProblem->setText(
        unsaved == 0 ? QString()
                     : tr("Rows not saved: %1 (each needs both sides, and no \"=>\" in the first)").arg(unsaved));
    m_rowProblem->setVisible(unsaved > 0);
}

void TextRulesEditor::addRow()
{
    const int row = m_table->rowCount();
    // A blank row adds nothing to the draft, so no tableEdited has to follow.
    m_rebuilding = true;
    m_table->insertRow(row);
    // Both cells get an item at once; editItem below needs one to open the editor on.
    m_table->setItem(row, 0, new QTableWidgetItem);
    m_table->setItem(row, 1, new QTableWidgetItem);
    m_rebuilding = false;
    m_table->setCurrentCell(row, 0);
    m_table->editItem(m_table->item(row, 0));
}

void TextRulesEditor::removeRows()
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Highest row first, since a removal moves the rows below it up. With rows 1 and 3 selected,
    // removing 1 first would make the second step take the former row 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    m_rebuilding = true;
    for (const int row : rows)
        m_table->removeRow(row);
    m_rebuilding = false;
    // Writes the remaining rows to the draft in one edit, after the last removal.
    tableEdited();
}

void TextRulesEditor::importFile(const QString& path)
{
    const auto read = textrules::readFile(path);
    // An unreadable file leaves both the table and the draft as they were.
    if (!read) {
        showMessage(tr("Nothing imported: %1").arg(read.error()), true);
        return;
    }
    const ParsedTextRules& parsed = read.value();
    const QList<TextRule> all = textrules::merged(rules(), parsed.rules);
    // The order matters: rebuild fills the table silently, then tableEdited reads it back and
    // stores it in the draft.
    rebuild(all);
    tableEdited();
    // Counts the entries read from the file, including those that replaced an existing one, so the
    // table may grow by fewer rows.
    QString text = tr("Entries imported: %1.").arg(parsed.rules.size());
    const qsizetype problems = parsed.errors.size();
    // With 8 unreadable lines, the first 5 are listed with their reasons and the line after them
    // says that 3 others were left out.
    for (qsizetype i = 0; i < problems && i < kListedProblems; ++i) {
        const TextRuleLineError& error = parsed.errors.at(i);
        text += u'\n' + tr("Line %1 left out: %2").arg(error.line).arg(error.reason);
    }
    if (problems > kListedProblems)
        text += u'\n' + tr("Other lines left out: %1.").arg(problems - kListedProblems);
    // Even one line left out gives the error colour, although the readable entries have been
    // imported.
    showMessage(text, problems > 0);
}

void TextRulesEditor::exportFile(const QString& path)
{
    // Takes the table's complete rows, saved or not, as the draft follows the table; rows still
    // being filled in are neither written nor counted.
    const QList<TextRule> all = rules();
    const auto written = textrules::writeFile(path, all);
    if (!written)
        showMessage(tr("Not exported: %1").arg(written.error()), true);
    else
        showMessage(tr("Entries exported: %1.").arg(all.size()), false);
}

void TextRulesEditor::chooseImport()
{
    auto* dialog =
        new QFileDialog(window(), m_kind == Kind::snippets ? tr("Import Snippets") : tr("Import Replacements"),
                        QDir::homePath(), fileFilter());
    // open() returns at once and the dialog lives on after this method, so it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // fileSelected comes when the user accepts a file; after a cancel nothing is imported and the
    // last message stays.
    connect(dialog, &QFileDialog::fileSelected, this, &TextRulesEditor::importFile);
    dialog->open();
}

void TextRulesEditor::chooseExport()
{
    auto* dialog =
        new QFileDialog(window(), m_kind == Kind::snippets ? tr("Export Snippets") : tr("Export Replacements"),
                        QDir::home().filePath(m_kind == Kind::snippets ? QStringLiteral("snippets.txt")
                                                                       : QStringLiteral("replacements.txt")),
                        fileFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Lets the user name a file that doesn't exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name typed without an extension: "words" is saved as "words.txt".
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    connect(dialog, &QFileDialog::fileSelected, this, &TextRulesEditor::exportFile);
    dialog->open();
}

void TextRulesEditor::showMessage(const QString& text, bool problem)
{
    // The message stays until the next import or export replaces it.
    m_message->setText(text);
    m_message->setColour(problem ? m_look.error : m_look.caption);
    m_message->show();
}

WordsSettingsPanel::WordsSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wordsSettings"));
    // Set on the panel, the parent of both editors.
    settingspanel::applyFieldStyle(this, look);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Both editors listen to the same model, so a change of the draft reaches each of them; the
    // one whose text didn't change finds no difference and keeps its table.
    layout->addWidget(new TextRulesEditor(TextRulesEditor::Kind::replacements, model, look));
    layout->addWidget(new TextRulesEditor(TextRulesEditor::Kind::snippets, model, look));
}

} // namespace dictra
