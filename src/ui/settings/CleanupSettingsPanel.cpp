// SPDX-License-Identifier: MIT
#include "ui/settings/CleanupSettingsPanel.h"

#include "core/settings/SettingsTable.h"
#include "core/transcription/ModelLifecycle.h"
#include "ui/settings/CleanupStylesPanel.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/TextLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace dictra {

using settingspanel::caption;
using settingspanel::label;

// Binds the clean-up fields to the settings draft in both directions. What the user changes goes
// through m_model.edit() into the draft; the model's changed signal leads to refresh(), which
// writes the draft back into the fields and updates the error lines, the address placeholder and
// the shutdown notice. refresh() must not set off further edits, so it blocks the check boxes'
// signals, while the text fields listen to a signal that only typing sends. The styles are left to
// a nested panel that works on the same model.
CleanupSettingsPanel::CleanupSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("cleanupSettings"));
    settingspanel::applyFieldStyle(this, look);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_enabled = new QCheckBox(tr("Tidy my dictation"));
    m_enabled->setObjectName(QStringLiteral("cleanupSwitch"));
    m_enabled->setAccessibleName(tr("Tidy my dictation"));
    // toggled also fires when code calls setChecked(), not just on a click, which is why refresh()
    // blocks the signals of this box and of the next one.
    connect(m_enabled, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.cleanupEnabled = on; }); });
    layout->addWidget(m_enabled);
    layout->addWidget(caption(tr("A chat model removes fillers and false starts and adds punctuation, with your API "
                                 "key. What you said is kept in the history; a slow or odd answer is not used."),
                              look.caption));

    layout->addSpacing(6);
    m_edit = new QCheckBox(tr("Edit selection by voice"));
    m_edit->setObjectName(QStringLiteral("editSwitch"));
    m_edit->setAccessibleName(tr("Edit selection by voice"));
    connect(m_edit, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.editEnabled = on; }); });
    layout->addWidget(m_edit);
    layout->addWidget(caption(tr("Select text anywhere, hold Control + Shift + Space and say what to do with it "
                                 "(\"make this more polite\"): the chat model's answer replaces the selection. "
                                 "With nothing selected, the answer goes in at the cursor."),
                              look.caption));

    layout->addSpacing(6);
    layout->addWidget(label(tr("Chat model"), look, true));
    m_chatModel = new QLineEdit;
    m_chatModel->setObjectName(QStringLiteral("cleanupModelField"));
    m_chatModel->setAccessibleName(tr("Chat model"));
    // The default model is shown as a hint only: the field and the draft stay empty until the user
    // types.
    m_chatModel->setPlaceholderText(settingstable::entry(Setting::cleanupModel).defaultValue.toString());
    // textEdited is sent for the user's typing but not for setText(), so refresh() can fill this
    // field without a blocker. With textChanged, each refresh that sets the text would edit the
    // draft again.
    connect(m_chatModel, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.edit([&](SettingsDraft& d) { d.cleanupModel = text; }); });
    layout->addWidget(m_chatModel);
    m_modelError = caption({}, look.error, QStringLiteral("cleanupModelError"));
    layout->addWidget(m_modelError);
    m_modelNotice = caption({}, look.error, QStringLiteral("cleanupModelShutdownNotice"));
    layout->addWidget(m_modelNotice);

    layout->addSpacing(6);
    layout->addWidget(label(tr("Chat service address"), look, true));
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("cleanupAddressField"));
    m_address->setAccessibleName(tr("Chat service address"));
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.edit([&](SettingsDraft& d) { d.cleanupAddress = text; }); });
    layout->addWidget(m_address);
    m_addressError = caption({}, look.error, QStringLiteral("cleanupAddressError"));
    layout->addWidget(m_addressError);
    layout->addWidget(
        caption(tr("Empty: the transcription's service. Any server that speaks chat completions."), look.caption));

    layout->addSpacing(6);
    layout->addWidget(new CleanupStylesPanel(m_model, look));

    // The signal reports later changes only, so the direct call below fills the fields for the
    // first time. It has to come last, since refresh() uses all the widgets created above.
    connect(&m_model, &SettingsModel::changed, this, &CleanupSettingsPanel::refresh);
    refresh();
}

void CleanupSettingsPanel::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(draft.cleanupEnabled);
    }
    {
        const QSignalBlocker blocker(m_edit);
        m_edit->setChecked(draft.editEnabled);
    }
    // Written only when it differs: setText() moves the cursor to the end and clears the undo
    // history, which would disturb someone typing in the middle of the text.
    if (m_chatModel->text() != draft.cleanupModel)
        m_chatModel->setText(draft.cleanupModel);
    if (m_address->text() != draft.cleanupAddress)
        m_address->setText(draft.cleanupAddress);
    // The address used when none is typed: the transcription's, as the draft has it.
    const QString environment = qEnvironmentVariable("DICTRADESK_API_BASE_URL").trimmed();
    // The environment variable wins over the draft's service address, and that over the table's
    // default. Both are trimmed first, so a value of spaces counts as not set: with the variable
    // unset and "  " in the draft, the default is used.
    const QString transcriptionAddress = !environment.isEmpty() ? environment
                                         : draft.serviceAddress.trimmed().isEmpty()
                                             ? settingstable::entry(Setting::apiBaseUrl).defaultValue.toString()
                                             : draft.serviceAddress.trimmed();
    m_address->setPlaceholderText(transcriptionAddress);

    // Each error line is hidden while its problem text is empty, so it takes no room in the
    // layout.
    const SettingsDraft::Problems problems = m_model.problems();
    m_modelError->setText(problems.cleanupModel);
    m_modelError->setVisible(!problems.cleanupModel.isEmpty());
    m_addressError->setText(problems.cleanupAddress);
    m_addressError->setVisible(!problems.cleanupAddress.isEmpty());

    // A dated chat model shows its date; nothing is switched for the user.
    const QString model = draft.cleanupModel.trimmed();
    // An address typed for the clean-up decides which service the model is looked up for; a blank
    // one means the address worked out above, the same that the placeholder shows.
    const QString address = draft.cleanupAddress.trimmed().isEmpty() ? transcriptionAddress : draft.cleanupAddress;
    const std::optional<QDate> shutdown =
        modellifecycle::knownShutdown(address, model, QString::fromLatin1(modellifecycle::kCleanupSlot));
    // With no known date the text is emptied as well as hidden, so a notice about an earlier model
    // does not linger in the label.
    m_modelNotice->setText(shutdown ? modellifecycle::noticeText(model, *shutdown) : QString());
    m_modelNotice->setVisible(shutdown.has_value());
}

} // namespace dictra
