// SPDX-License-Identifier: MIT
#include "ui/settings/CleanupStylesPanel.h"

#include "ui/common/ComboNames.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/TextLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace dictra {

using cleanup::AppStyleTable;
using cleanup::Style;
using settingspanel::caption;
using settingspanel::label;

namespace {

// Edits the default clean-up style, the styles of single applications and the user's own
// instructions, all held in the settings draft. The applications are kept there as one text:
// editApplication() parses it, changes one entry and writes it back, and rebuildApplications()
// parses it again to show one row per entry. Combo boxes carry style keys as item data, which
// showStyle() and styleAt() translate to and from Style. Each change goes into the model through
// edit(), and its changed signal brings the widgets up to date through refresh().
void showStyle(QComboBox* combo, Style style)
{
    const QSignalBlocker blocker(combo);
    // findData() gives -1 for a key that is not in the list, which leaves the combo with nothing
    // selected.
    combo->setCurrentIndex(combo->findData(cleanup::styleKey(style)));
}

// Reads the key stored with the item, not its translated text. A key that styleFromKey() does not
// know gives the default style.
Style styleAt(const QComboBox* combo, int index)
{
    return cleanup::styleFromKey(combo->itemData(index).toString()).value_or(cleanup::kDefaultStyle);
}

} // namespace

QString CleanupStylesPanel::displayName(Style style)
{
    switch (style) {
    case Style::natural:
        return tr("Natural");
    case Style::formal:
        return tr("Formal");
    case Style::casual:
        return tr("Casual");
    case Style::message:
        return tr("Message (short, no sign-off)");
    case Style::codeComment:
        return tr("Code comment");
    case Style::verbatim:
        return tr("Verbatim (not tidied)");
    case Style::own:
        return tr("My own instructions");
    }
    // Reached only for a value that is none of the cases above. The switch has no default label,
    // so a compiler can warn when a new style lacks a name.
    return tr("Natural");
}

CleanupStylesPanel::CleanupStylesPanel(SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_model(model), m_look(look)
{
    setObjectName(QStringLiteral("cleanupStyles"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(label(tr("Style"), look, true));
    defaultRow->addStretch();
    m_defaultStyle = styleCombo(QStringLiteral("cleanupStyleCombo"), tr("Style"));
    // activated is sent when the user picks an item, even the one already selected, and not when
    // showStyle() sets the index, so a refresh does not come back as an edit.
    connect(m_defaultStyle, &QComboBox::activated, this, [this](int index) {
        const QString key = cleanup::styleKey(styleAt(m_defaultStyle, index));
        m_model.edit([&](SettingsDraft& d) { d.cleanupStyle = key; });
    });
    defaultRow->addWidget(m_defaultStyle);
    layout->addLayout(defaultRow);
    layout->addWidget(caption(tr("Used wherever no application below has a style of its own. On GNOME (Wayland) "
                                 "the desktop does not say which application has the focus: this style is used "
                                 "everywhere there."),
                              look.caption));

    // The rows have a widget and a layout of their own, so rebuildApplications() can clear them
    // all without touching the rest of the panel.
    auto* applications = new QWidget;
    applications->setObjectName(QStringLiteral("styleApplications"));
    m_applications = new QVBoxLayout(applications);
    m_applications->setContentsMargins(0, 0, 0, 0);
    m_applications->setSpacing(4);
    layout->addWidget(applications);
    m_tableProblems = caption({}, look.error, QStringLiteral("styleTableProblems"));
    layout->addWidget(m_tableProblems);

    auto* addRow = new QHBoxLayout;
    m_newApplication = new QLineEdit;
    m_newApplication->setObjectName(QStringLiteral("styleAppField"));
    m_newApplication->setAccessibleName(tr("Application for a style"));
    m_newApplication->setPlaceholderText(tr("Application (WM_CLASS or Wayland app_id, e.g. thunderbird)"));
    connect(m_newApplication, &QLineEdit::returnPressed, this, &CleanupStylesPanel::addApplication);
    addRow->addWidget(m_newApplication, 1);
    m_newStyle = styleCombo(QStringLiteral("styleAppStyleCombo"), tr("Style of the application"));
    // This combo is tied to no draft value: its choice is read only when addApplication() runs,
    // and it keeps that choice for the next application.
    showStyle(m_newStyle, Style::formal);
    addRow->addWidget(m_newStyle);
    auto* add = new QPushButton(tr("Add"));
    add->setObjectName(QStringLiteral("addStyleAppButton"));
    add->setAccessibleName(tr("Add the application's style"));
    connect(add, &QPushButton::clicked, this, &CleanupStylesPanel::addApplication);
    addRow->addWidget(add);
    layout->addLayout(addRow);
    m_applicationError = caption({}, look.error, QStringLiteral("styleAppError"));
    m_applicationError->hide();
    layout->addWidget(m_applicationError);

    layout->addSpacing(6);
    layout->addWidget(label(tr("My own instructions"), look, true));
    m_instructions = new QPlainTextEdit;
    m_instructions->setObjectName(QStringLiteral("styleInstructionsField"));
    m_instructions->setAccessibleName(tr("My own instructions"));
    m_instructions->setPlaceholderText(tr("e.g. British spelling, short sentences"));
    m_instructions->setTabChangesFocus(true);
    m_instructions->setFixedHeight(60);
    // QPlainTextEdit has no signal for typing alone, so the text is compared with the draft first:
    // a change that only repeats the draft makes no edit.
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        if (text != m_model.draft().styleInstructions)
            m_model.edit([&](SettingsDraft& d) { d.styleInstructions = text; });
    });
    layout->addWidget(m_instructions);
    m_instructionsError = caption({}, look.error, QStringLiteral("styleInstructionsError"));
    layout->addWidget(m_instructionsError);
    layout->addWidget(caption(tr("For the style \"My own instructions\": wishes about wording and tone. They cannot "
                                 "change what the clean-up may do with your words."),
                              look.caption));

    connect(&m_model, &SettingsModel::changed, this, &CleanupStylesPanel::refresh);
    refresh();
}

// The combo is created without a parent; the caller must add it to a layout, which gives it one.
// Every combo here is filled with the same styles, and the key kept beside each name is what the
// draft stores.
QComboBox* CleanupStylesPanel::styleCombo(const QString& objectName, const QString& accessibleName) const
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    for (const Style style : cleanup::allStyles())
        combo->addItem(displayName(style), cleanup::styleKey(style));
    nameCombo(combo, accessibleName);
    return combo;
}

// Sets the style of an application, or removes its entry when style is nullopt. Names are compared
// without regard to case, so adding "Firefox" when "firefox" is listed changes that entry and
// keeps its spelling.
void CleanupStylesPanel::editApplication(const QString& application, std::optional<Style> style)
{
    // One entry per application, where its first one was (or last when it is new).
    AppStyleTable table = AppStyleTable::parse(m_model.draft().appStyles);
    // The loop runs from the back so that a removal does not shift the entries still to be
    // checked, and at ends as the index of the first match. For kate, Firefox, firefox and the
    // name FIREFOX it removes index 2, then index 1, and the new entry goes in at 1 as "Firefox".
    // With no match at stays -1 and the entry is appended.
    qsizetype at = -1;
    QString name = application; // the spelling of its first entry, when it has one
    for (qsizetype i = table.entries.size() - 1; i >= 0; --i) {
        if (table.entries[i].application.compare(application, Qt::CaseInsensitive) == 0) {
            name = table.entries[i].application;
            table.entries.removeAt(i);
            at = i;
        }
    }
    if (style)
        table.entries.insert(at < 0 ? table.entries.size() : at, {name, *style});
    const QString text = table.format();
    m_model.edit([&](SettingsDraft& d) { d.appStyles = text; });
}

void CleanupStylesPanel::addApplication()
{
    const QString name = m_newApplication->text().trimmed();
    // The returned problem only decides whether the name is refused; the user sees the translated
    // message below. The field keeps its text then, so the name can be corrected.
    if (const QString problem = cleanup::applicationNameProblem(name); !problem.isEmpty()) {
        m_applicationError->setText(
            tr("Type the application's WM_CLASS or app_id (no spaces, 100 characters at most)"));
        m_applicationError->show();
        return;
    }
    m_applicationError->hide();
    m_newApplication->clear();
    // Goes the same way as a change in an existing row, so a name that is already listed gets the
    // chosen style and no second entry.
    editApplication(name, styleAt(m_newStyle, m_newStyle->currentIndex()));
}

void CleanupStylesPanel::rebuildApplications()
{
    const AppStyleTable table = AppStyleTable::parse(m_model.draft().appStyles);
    QStringList names;
    for (const auto& entry : table.entries)
        names << entry.application;
    // Rows are rebuilt only when the names, their order or their spelling change. After a change
    // of style alone they stay, and with them the combo the user has just used and its focus.
    if (names != m_shownApplications) {
        m_shownApplications = names;
        settingspanel::clearRows(m_applications);
        for (const QString& name : names) {
            auto* row = new QWidget;
            // The name becomes part of the object name, by which the loop below finds the row
            // again to set its style.
            row->setObjectName(QStringLiteral("styleApp_") + name);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->addWidget(label(name, m_look), 1);
            QComboBox* style = styleCombo(QStringLiteral("styleAppStyle"), tr("Style of %1").arg(name));
            // The name is captured by value, because the loop variable is gone by the time the
            // user picks a style.
            connect(style, &QComboBox::activated, this,
                    [this, style, name](int index) { editApplication(name, styleAt(style, index)); });
            rowLayout->addWidget(style);
            auto* remove = new QPushButton(tr("Remove"));
            remove->setObjectName(QStringLiteral("removeStyleAppButton"));
            remove->setAccessibleName(tr("Remove the style of %1").arg(name));
            connect(remove, &QPushButton::clicked, this, [this, name] { editApplication(name, std::nullopt); });
            rowLayout->addWidget(remove);
            m_applications->addWidget(row);
        }
    }
    // Runs on every refresh, also when the rows were kept, since a style can change while the
    // names stay the same.
    for (const auto& entry : table.entries) {
        if (auto* row = findChild<QWidget*>(QStringLiteral("styleApp_") + entry.application))
            showStyle(row->findChild<QComboBox*>(), entry.style);
    }
    // Lines of a hand-edited file that cannot be used are named; saving drops them.
    m_tableProblems->setText(table.problems.join(QLatin1Char('\n')));
    m_tableProblems->setVisible(!table.problems.isEmpty());
}

void CleanupStylesPanel::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    // A style key in the draft that is not known shows as the default style; the draft itself is
    // not changed by that.
    showStyle(m_defaultStyle, cleanup::styleFromKey(draft.cleanupStyle).value_or(cleanup::kDefaultStyle));
    rebuildApplications();
    // While the user types, the draft already equals the text and the field is left alone;
    // setPlainText() would reset the cursor and the undo history.
    if (m_instructions->toPlainText() != draft.styleInstructions) {
        const QSignalBlocker blocker(m_instructions);
        m_instructions->setPlainText(draft.styleInstructions);
    }
    const QString problem = m_model.problems().styleInstructions;
    m_instructionsError->setText(problem);
    m_instructionsError->setVisible(!problem.isEmpty());
}

} // namespace dictra
