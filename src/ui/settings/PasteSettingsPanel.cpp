// SPDX-License-Identifier: MIT
#include "core/output/PasteChords.h"
#include "ui/common/ComboNames.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsPanels.h"
#include "ui/settings/TextLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace dictra {

namespace {

using settingspanel::applyFieldStyle;
using settingspanel::caption;
using settingspanel::clearRows;
using settingspanel::label;
using settingspanel::stack;

// Stores each chord's raw value as the row's item data beside the name shown. chordAt and
// showChord work from that data, so the order or wording of the rows can change without breaking
// the link to the model.
QComboBox* chordCombo(const QString& objectName, const QString& accessibleName)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    for (const PasteChord chord : pastechord::allCases)
        combo->addItem(pastechord::displayName(chord), pastechord::rawValue(chord));
    nameCombo(combo, accessibleName);
    return combo;
}

// Turns a row back into a chord through its stored raw value. When fromRawValue doesn't recognise
// the text, the result is ctrlV, so callers get a usable chord without checking.
PasteChord chordAt(const QComboBox* combo, int index)
{
    return pastechord::fromRawValue(combo->itemData(index).toString()).value_or(PasteChord::ctrlV);
}

// Selects the row holding this chord without signalling. If no row has its raw value, findData
// gives -1 and the combo ends up with nothing selected.
void showChord(QComboBox* combo, PasteChord chord)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findData(pastechord::rawValue(chord)));
}

} // namespace

PasteSettingsPanel::PasteSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_model(model), m_look(look)
{
    setObjectName(QStringLiteral("pasteSettings"));
    applyFieldStyle(this, look);
    auto* layout = stack(this, 6);

    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(label(tr("Paste with"), look, true));
    defaultRow->addStretch();
    m_defaultChord = chordCombo(QStringLiteral("defaultChordCombo"), tr("Paste with"));
    // activated fires for a choice the user makes, not for setCurrentIndex, so showing the draft
    // in refresh does not write back into the model.
    connect(m_defaultChord, &QComboBox::activated, this, [this](int index) {
        const PasteChord chord = chordAt(m_defaultChord, index);
        m_model.edit([&](SettingsDraft& d) { d.pasteChords.defaultChord = chord; });
    });
    defaultRow->addWidget(m_defaultChord);
    layout->addLayout(defaultRow);
    layout->addWidget(caption(tr("Terminals get Ctrl+Shift+V (xterm: Shift+Insert) where the desktop says which "
                                 "application has the focus"),
                              look.caption));

    auto* applications = new QWidget;
    applications->setObjectName(QStringLiteral("pasteApplications"));
    // The rows inside this container come from rebuildApplications. Having a layout of their own
    // lets clearRows empty them without touching the rest of the panel.
    m_applications = stack(applications, 4);
    layout->addWidget(applications);

    auto* addRow = new QHBoxLayout;
    m_newApplication = new QLineEdit;
    m_newApplication->setObjectName(QStringLiteral("pasteAppField"));
    m_newApplication->setAccessibleName(tr("Application"));
    m_newApplication->setPlaceholderText(tr("Application (WM_CLASS, e.g. myterm)"));
    // Return in the field and a click on Add lead to the same slot, so both go through the same
    // checks.
    connect(m_newApplication, &QLineEdit::returnPressed, this, &PasteSettingsPanel::addApplication);
    addRow->addWidget(m_newApplication, 1);
    m_newChord = chordCombo(QStringLiteral("pasteAppChordCombo"), tr("Paste with"));
    // The row for a new application starts on the second chord of pastechord::allCases. Reordering
    // that list changes this preselection.
    m_newChord->setCurrentIndex(1);
    addRow->addWidget(m_newChord);
    auto* add = new QPushButton(tr("Add"));
    add->setObjectName(QStringLiteral("addPasteAppButton"));
    connect(add, &QPushButton::clicked, this, &PasteSettingsPanel::addApplication);
    addRow->addWidget(add);
    layout->addLayout(addRow);
    // Kept as a member because addApplication fills it and shows or hides it; refresh never
    // touches it, so a refusal stays on screen when the model changes.
    m_applicationError = caption({}, look.error, QStringLiteral("pasteAppError"));
    m_applicationError->hide();
    layout->addWidget(m_applicationError);

    layout->addSpacing(6);
    m_restoreClipboard = new QCheckBox(tr("Restore my clipboard after pasting"));
    m_restoreClipboard->setObjectName(QStringLiteral("restoreClipboardSwitch"));
    // toggled, unlike a combo's activated, also fires when code calls setChecked. That is why
    // refresh blocks this box's signals while it shows the draft.
    connect(m_restoreClipboard, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.restoreClipboard = on; }); });
    layout->addWidget(m_restoreClipboard);
    layout->addWidget(caption(tr("What you had copied comes back a moment after the text is pasted"), look.caption));
    m_launchAtLogin = new QCheckBox(tr("Start DictraDesk at login"));
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLoginSwitch"));
    connect(m_launchAtLogin, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.launchAtLogin = on; }); });
    layout->addWidget(m_launchAtLogin);
    m_autostartMessage = caption({}, look.error, QStringLiteral("autostartMessage"));
    layout->addWidget(m_autostartMessage);

    // Connected and called last because refresh writes to widgets created above. The direct call
    // fills the panel for the first time, and later changes of the model arrive through the
    // signal.
    connect(&m_model, &SettingsModel::changed, this, &PasteSettingsPanel::refresh);
    refresh();
}

// Checks the typed name, tries the change on a copy of the chord table, and hands the copy to the
// model once it was accepted. Both refusals return early and leave the typed text in the field to
// be corrected.
void PasteSettingsPanel::addApplication()
{
    const QString name = pastechord::normalisedName(m_newApplication->text());
    if (name.isEmpty()) {
        m_applicationError->setText(tr("Type the application's WM_CLASS name (no spaces, 100 characters at most)"));
        m_applicationError->show();
        return;
    }
    const PasteChord chord = chordAt(m_newChord, m_newChord->currentIndex());
    // A copy, so that a refused setChord leaves the draft as it was and the model is not edited at
    // all.
    PasteChordSettings changed = m_model.draft().pasteChords;
    if (!changed.setChord(name, chord)) {
        // %n is replaced by kMaxApplications, which also selects the singular or plural form in
        // the translation.
        m_applicationError->setText(tr("At most %n application(s) can have a chord of their own; remove one first",
                                       nullptr, PasteChordSettings::kMaxApplications));
        m_applicationError->show();
        return;
    }
    m_applicationError->hide();
    m_newApplication->clear();
    m_model.edit([&](SettingsDraft& d) { d.pasteChords = changed; });
}

// Recreates the rows when the list of names differs from the one shown. A change of chord alone
// returns early, so the combo the user has just used is kept and refresh merely updates its
// selection.
void PasteSettingsPanel::rebuildApplications()
{
    QStringList names;
    for (const auto& application : m_model.draft().pasteChords.applications)
        names << application.name;
    // The comparison covers order as well as content: with "a, b" shown, "b, a" rebuilds the rows.
    // m_shownApplications starts empty, so a draft without applications creates nothing.
    if (names == m_shownApplications)
        return;
    m_shownApplications = names;
    clearRows(m_applications);
    for (const QString& name : names) {
        auto* row = new QWidget;
        // refresh finds the row again by this object name, so the prefix must match the one used
        // there.
        row->setObjectName(QStringLiteral("pasteApp_") + name);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label(name, m_look), 1);
        QComboBox* chord = chordCombo(QStringLiteral("pasteAppChord"), tr("Paste %1 with").arg(name));
        // chord and name are captured by value because the handler runs long after this loop
        // iteration has ended. The name, not a row number, identifies the entry, so it stays right
        // when other entries are added or removed.
        connect(chord, &QComboBox::activated, this, [this, chord, name](int index) {
            const PasteChord chosen = chordAt(chord, index);
            m_model.edit([&](SettingsDraft& d) { d.pasteChords.setChord(name, chosen); });
        });
        layout->addWidget(chord);
        auto* remove = new QPushButton(tr("Remove"));
        remove->setObjectName(QStringLiteral("removePasteAppButton"));
        connect(remove, &QPushButton::clicked, this,
                [this, name] { m_model.edit([&](SettingsDraft& d) { d.pasteChords.removeApplication(name); }); });
        layout->addWidget(remove);
        m_applications->addWidget(row);
    }
}

// Brings every widget bound to the draft in line with it. The rows are rebuilt before the loop
// over the applications, which looks them up by name.
void PasteSettingsPanel::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    showChord(m_defaultChord, draft.pasteChords.defaultChord);
    rebuildApplications();
    for (const auto& application : draft.pasteChords.applications) {
        if (auto* row = findChild<QWidget*>(QStringLiteral("pasteApp_") + application.name))
            showChord(row->findChild<QComboBox*>(), application.chord);
    }
    {
        // Without the blockers setChecked would emit toggled, and the handlers would edit the
        // model from inside its own change notification. The enclosing braces end the blocking as
        // soon as both boxes are set.
        const QSignalBlocker restoreBlocker(m_restoreClipboard);
        m_restoreClipboard->setChecked(draft.restoreClipboard);
        const QSignalBlocker loginBlocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(draft.launchAtLogin);
    }
    // The message comes from the model rather than the draft. An empty one hides the label, so it
    // takes no room in the layout.
    const QString message = m_model.autostartMessage();
    m_autostartMessage->setText(message);
    m_autostartMessage->setVisible(!message.isEmpty());
}

} // namespace dictra
