// SPDX-License-Identifier: MIT
#include "ui/settings/SettingControls.h"

#include "core/hotkey/HotkeyType.h"
#include "core/output/OutputDispatcher.h"
#include "core/settings/Settings.h"
#include "platform/permissions/Permissions.h"
#include "ui/common/Design.h"
#include "ui/common/KeyBindingPanel.h"
#include "ui/settings/ChordRecorder.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SegmentedPicker.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace dictra {

namespace D = Design;

namespace {

// For the free functions here, which have no class whose tr they could use. Inside the widgets'
// methods the class's own tr is found first.
QString tr(const char* text)
{
    // lupdate files these texts under the enclosing scope, so that is their context.
    return QCoreApplication::translate("dictra::settingcontrol", text);
}

QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

TextLabel* helpText(const QString& text, const QColor& colour, const QString& name = {})
{
    auto* label = new TextLabel(text, D::font(11), colour);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// The hotkey's choices are the presets, then the user's own chord (HotkeyType::custom).
HotkeyType hotkeyChoice(int index)
{
    // The row after the last preset means custom: with n presets, 0 to n - 1 are presets and n is
    // custom. The cast turns a negative index into a huge one, so that gives custom too.
    return std::size_t(index) < hotkey::allCases.size() ? hotkey::allCases[std::size_t(index)] : HotkeyType::custom;
}

// One more than the presets, for the custom row. Like the helpers below, it treats any setting
// other than hotkeyType as the output mode.
int choiceCount(Setting setting)
{
    return setting == Setting::hotkeyType ? int(hotkey::allCases.size()) + 1 : int(outputmode::allCases.size());
}

// The raw value goes into the rows' object names. For output modes the index is used directly, so
// it must lie below choiceCount.
QString choiceRaw(Setting setting, int index)
{
    return setting == Setting::hotkeyType ? hotkey::rawValue(hotkeyChoice(index))
                                          : outputmode::rawValue(outputmode::allCases[std::size_t(index)]);
}

QString choiceTitle(Setting setting, int index)
{
    return setting == Setting::hotkeyType ? hotkey::displayName(hotkeyChoice(index))
                                          : settingstext::outputTitle(outputmode::allCases[std::size_t(index)]);
}

// The inverse of hotkeyChoice. A chord that matches no preset counts as custom and so finds the
// last row. The closing return 0 is a fallback for a value that is not among the choices.
int chosenIndex(Setting setting, const SettingsDraft& draft)
{
    if (setting == Setting::hotkeyType) {
        const HotkeyType chosen = hotkey::presetOf(draft.hotkey).value_or(HotkeyType::custom);
        for (int i = 0; i < choiceCount(setting); ++i) {
            if (hotkeyChoice(i) == chosen)
                return i;
        }
        return 0;
    }
    for (int i = 0; i < choiceCount(setting); ++i) {
        if (outputmode::allCases[std::size_t(i)] == draft.outputMode)
            return i;
    }
    return 0;
}

} // namespace

namespace settingcontrol {

QString title(Setting setting)
{
    switch (setting) {
    case Setting::hotkeyType:
        return tr("Hotkey");
    case Setting::outputMode:
        return tr("Output Mode");
    default:
        // Settings without a title here show their key from the settings table.
        return QString::fromLatin1(settingstable::entry(setting).key);
    }
}

// For the hotkey the text depends on the recording mode, not on the chord, which is why the whole
// draft is passed in.
QString help(Setting setting, const SettingsDraft& draft)
{
    if (setting == Setting::hotkeyType)
        return draft.recordingMode == RecordingMode::toggle
                   ? tr("Press the hotkey to record, press it again to transcribe")
                   : tr("Press and hold the hotkey to record, release to transcribe");
    return draft.outputMode == OutputMode::paste ? tr("Text will be automatically pasted into the focused app.")
                                                 : tr("Text will be copied to clipboard only.");
}

} // namespace settingcontrol

KeyControl::KeyControl(SettingsModel& model, const ControlLook& look, QWidget* parent)
    : QWidget(parent), m_model(model), m_look(look)
{
    setObjectName(QStringLiteral("keyControl"));
    auto* layout = column(this);
    m_row = new RoundedBox({look.panel.field, look.panel.border, 8});
    m_row->setObjectName(QStringLiteral("keyRow"));
    auto* row = m_row->horizontal(12, 10);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("apiKeyField"));
    m_field->setAccessibleName(tr("OpenAI API Key"));
    styleKeyField(m_field, QString(), look.panel.text, look.panel.caption);
    // textEdited fires for the user's typing but not for setText, so refresh can fill the field
    // without sending the key back to the model.
    connect(m_field, &QLineEdit::textEdited, &m_model, &SettingsModel::setApiKey);
    row->addWidget(m_field, 1);
    auto* eye = new ClickableBox({Qt::transparent, Qt::transparent, 6});
    eye->setObjectName(QStringLiteral("eyeButton"));
    eye->setAccessibleName(tr("Show or hide the key"));
    m_eye = new IconLabel(QStringLiteral("eye"), look.secondary, 16);
    eye->horizontal(2, 0)->addWidget(m_eye);
    // Whether the key is shown is kept in the model, not in this button; refresh reads it back to
    // set the echo mode and the symbol.
    connect(eye, &ClickableBox::clicked, this, [this] { m_model.setShowAPIKey(!m_model.showAPIKey()); });
    row->addWidget(eye);
    layout->addWidget(m_row);

    m_message = helpText({}, look.panel.error, QStringLiteral("keyMessage"));
    layout->addWidget(m_message);
    layout->addWidget(helpText(settingstext::keyringNote(), look.panel.caption));
    connect(&m_model, &SettingsModel::changed, this, &KeyControl::refresh);
    refresh();
}

void KeyControl::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    // setText moves the cursor to the end. Skipping it when the text already matches lets the user
    // type in the middle of the key without the cursor jumping.
    if (m_field->text() != draft.apiKey)
        m_field->setText(draft.apiKey);
    // The key comes from the keyring on a worker thread; a locked one may take a while.
    m_field->setPlaceholderText(m_model.keyLoading()
                                    ? tr("Reading the key from the keyring…")
                                    : settingstext::keyPlaceholder(m_model.settings().text(Setting::apiKeyPrefix)));
    const bool shown = m_model.showAPIKey();
    m_field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setSymbol(shown ? QStringLiteral("eye-crossed") : QStringLiteral("eye"), m_look.secondary);
    // An empty field cannot be saved: outlined until the key is there.
    m_row->setBorder(draft.apiKey.isEmpty() ? withOpacity(m_look.panel.error, 0.5) : m_look.panel.border);
    // The text is always set, but keyRefused() decides whether it is seen, not whether the text is
    // empty.
    m_message->setText(m_model.keyMessage());
    m_message->setVisible(m_model.keyRefused());
}

// Builds one of two presentations of the same choices, a segmented picker or a column of rows, and
// for the hotkey adds the recorder, warnings and binding panel. The members of the presentation
// not built stay null or empty, and refresh relies on that to skip them.
ChoiceControl::ChoiceControl(Setting setting, SettingsModel& model, const Permissions& permissions,
                             const ControlLook& look, QWidget* parent)
    : QWidget(parent), m_setting(setting), m_model(model), m_look(look)
{
    const QString name = setting == Setting::hotkeyType ? QStringLiteral("hotkey") : QStringLiteral("output");
    setObjectName(name + QStringLiteral("Control"));
    auto* layout = column(this);
    if (look.choices == ControlLook::Choices::segments) {
        QStringList titles;
        for (int i = 0; i < choiceCount(setting); ++i)
            titles << choiceTitle(setting, i);
        m_picker = new SegmentedPicker(titles);
        m_picker->setObjectName(name + QStringLiteral("Picker"));
        // The picker emits activated for clicks but not for setCurrentIndex, so refresh can move
        // the selection without ending up in choose.
        connect(m_picker, &SegmentedPicker::activated, this, &ChoiceControl::choose);
        layout->addWidget(m_picker);
    } else {
        for (int i = 0; i < choiceCount(setting); ++i) {
            auto* row = new ClickableBox({Qt::transparent, Qt::transparent, 8});
            row->setObjectName(name + QStringLiteral("Row_") + choiceRaw(setting, i));
            row->setAccessibleRole(QAccessible::RadioButton);
            row->setAccessibleName(choiceTitle(setting, i));
            auto* rowLayout = row->horizontal(10, 10);
            auto* mark = new IconLabel(QStringLiteral("circle"), look.panel.caption, 16);
            rowLayout->addWidget(mark);
            if (setting == Setting::hotkeyType) {
                const HotkeyType type = hotkeyChoice(i);
                rowLayout->addWidget(new TextLabel(hotkey::displayName(type), D::font(13), look.panel.text));
                rowLayout->addStretch();
                auto* chip = new KeyChip(hotkey::shortSymbol(type), look.secondary, look.chipFill);
                rowLayout->addWidget(chip);
                // The chip of the custom row is remembered because its text follows the recorded
                // chord. It stays hidden until refresh finds a chord that is not a preset.
                if (type == HotkeyType::custom) {
                    m_customChip = chip;
                    chip->setVisible(false);
                }
            } else {
                const OutputMode mode = outputmode::allCases[std::size_t(i)];
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(new TextLabel(settingstext::outputTitle(mode), D::font(13), look.panel.text));
                texts->addWidget(new TextLabel(settingstext::outputDescription(mode), D::font(11), look.panel.caption));
                rowLayout->addLayout(texts);
                rowLayout->addStretch();
            }
            connect(row, &ClickableBox::clicked, this, [this, i] { choose(i); });
            m_rows.append(row);
            m_marks.append(mark);
            layout->addWidget(row);
        }
    }
    if (setting == Setting::hotkeyType) {
        m_recorder = new ChordRecorder;
        connect(m_recorder, &ChordRecorder::recorded, this,
                [this](const KeyChord& chord) { m_model.edit([&](SettingsDraft& d) { d.hotkey = chord; }); });
        // choose may have moved the picker to the custom segment before anything was recorded;
        // after a cancel refresh returns it to the draft's choice.
        connect(m_recorder, &ChordRecorder::cancelled, this, &ChoiceControl::refresh);
        layout->addWidget(m_recorder);
        m_fnWarning = helpText(settingstext::fnKeyWarning(), look.panel.caption, QStringLiteral("fnWarning"));
        layout->addWidget(m_fnWarning);
        // Only the address is kept, and refresh uses it later, so the permissions object must
        // outlive this control.
        m_permissions = &permissions;
        m_refusal = helpText({}, look.panel.error, QStringLiteral("hotkeyRefusal"));
        layout->addWidget(m_refusal);
    }
    m_help = helpText({}, look.panel.caption, name + QStringLiteral("Help"));
    layout->addWidget(m_help);
    // Tested a second time so that the binding panel is laid out below the help text.
    if (setting == Setting::hotkeyType) {
        m_bindingPanel = new KeyBindingPanel(permissions);
        layout->addWidget(m_bindingPanel);
    }
    connect(&m_model, &SettingsModel::changed, this, &ChoiceControl::refresh);
    refresh();
}

// Passes a pick on to the model. The rows' marks are not changed here; they follow when the model
// reports the change and refresh runs.
void ChoiceControl::choose(int index)
{
    if (m_setting == Setting::hotkeyType && hotkeyChoice(index) == HotkeyType::custom) {
        // The user's own chord: recorded from the keys pressed next.
        m_recorder->start();
        // The draft still holds the old chord at this point, so the picker is ahead of it until
        // recording succeeds or is cancelled. Rows keep their old mark during that time.
        if (m_picker)
            m_picker->setCurrentIndex(index);
        return;
    }
    if (m_setting == Setting::hotkeyType)
        m_model.edit([index](SettingsDraft& d) { d.hotkey = hotkeyChoice(index); });
    else
        m_model.edit([index](SettingsDraft& d) { d.outputMode = outputmode::allCases[std::size_t(index)]; });
}

// Derives everything shown from the draft. Each null check below stands for a widget that exists
// only for the hotkey or for one of the two presentations.
void ChoiceControl::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    const int chosen = chosenIndex(m_setting, draft);
    if (m_picker)
        m_picker->setCurrentIndex(chosen);
    const QColor tint = withOpacity(m_look.accent, 0.1);
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool selected = i == chosen;
        m_rows[i]->setChecked(selected);
        m_rows[i]->setFill(selected ? tint : QColor(Qt::transparent));
        // A selected row hovers in its own tint, so moving the pointer over it changes nothing.
        m_rows[i]->setHoverFill(selected ? tint : withOpacity(m_look.accent, 0.05));
        m_marks[i]->setSymbol(selected ? QStringLiteral("check-circle") : QStringLiteral("circle"),
                              selected ? m_look.accent : m_look.panel.caption);
    }
    m_help->setText(settingcontrol::help(m_setting, draft));
    // Shown for an Fn hotkey, and only if there is a warning text; otherwise an empty label would
    // take up space.
    if (m_fnWarning)
        m_fnWarning->setVisible(draft.hotkey.isFn() && !settingstext::fnKeyWarning().isEmpty());
    if (m_picker && m_setting == Setting::hotkeyType) {
        // The custom segment names the chord once there is one.
        const bool custom = !hotkey::presetOf(draft.hotkey) && !draft.hotkey.isEmpty();
        m_picker->setTitle(int(hotkey::allCases.size()),
                           custom ? draft.hotkey.displayName() : hotkey::displayName(HotkeyType::custom));
    }
    if (m_customChip) {
        const bool custom = !hotkey::presetOf(draft.hotkey);
        m_customChip->setText(draft.hotkey.shortSymbol());
        m_customChip->setVisible(custom);
    }
    // m_refusalChecked forces the first query: without it, a draft chord equal to the initial
    // value of m_refusalFor would never be asked about. After that the stored chord limits queries
    // to real changes.
    if (m_refusal && (!m_refusalChecked || m_refusalFor != draft.hotkey)) {
        // What this desktop cannot bind, said before the save; asked again only for another chord
        // (the answer may read the keyboard layout).
        m_refusalChecked = true;
        m_refusalFor = draft.hotkey;
        const QString refusal = m_permissions->hotkeyRefusal(draft.hotkey);
        // The two-argument arg() fills both places in one pass, so a percent sequence inside the
        // chord's name or the refusal is not taken for a placeholder.
        m_refusal->setText(refusal.isEmpty()
                               ? QString()
                               : tr("This desktop cannot bind %1: %2").arg(draft.hotkey.displayName(), refusal));
        m_refusal->setVisible(!refusal.isEmpty());
    }
    if (m_bindingPanel)
        m_bindingPanel->setHotkey(draft.hotkey);
}

} // namespace dictra
