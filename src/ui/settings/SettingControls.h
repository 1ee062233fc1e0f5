// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/KeyChord.h"
#include "core/settings/SettingsTable.h"
#include "ui/settings/SettingsPanels.h"

#include <QList>
#include <QWidget>

class QLineEdit;

namespace dictra {

class ChordRecorder;
class ClickableBox;
class KeyChip;
class IconLabel;
class KeyBindingPanel;
class Permissions;
class RoundedBox;
class SegmentedPicker;
class SettingsModel;
struct SettingsDraft;
class TextLabel;

// How a surface shows the controls: the panel colours, the accent of a chosen row, and whether a
// choice is a list of rows with a mark (the settings window) or a segmented picker (the dashboard).
struct ControlLook {
    enum class Choices { rows, segments };
    PanelLook panel;
    QColor accent;    // a chosen row and its mark
    QColor secondary; // icons beside the text
    QColor chipFill;  // the key chip of a hotkey row
    Choices choices = Choices::rows;
};

// The settings' controls, each made once here from its setting: the widget, its label and help
// text, its placeholder and accessible name, bound to the one edit copy (SettingsModel) and
// refreshed when it changes. A surface puts them in its own layout.
namespace settingcontrol {

// The title a surface shows above the setting's control.
QString title(Setting setting);
// The help under the control, for the draft as it is (the hotkey's follows the recording mode).
QString help(Setting setting, const SettingsDraft& draft);

} // namespace settingcontrol

// The API key (kept in the keyring, not the settings file): the field with its show/hide button,
// the message after a refused save, and where the key is kept. The placeholder says so while the
// stored key is being read.
class KeyControl final : public QWidget {
    Q_OBJECT

public:
    KeyControl(SettingsModel& model, const ControlLook& look, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsModel& m_model;
    ControlLook m_look;
    RoundedBox* m_row = nullptr;
    QLineEdit* m_field = nullptr;
    IconLabel* m_eye = nullptr;
    TextLabel* m_message = nullptr;
};

// One of a few choices (the hotkey, the output mode) with the help under it that follows the
// draft; the hotkey also offers "Custom…", which records the chord pressed next, warns of the Fn
// key, says when this desktop cannot bind the chord and why, and shows the lines to bind it in
// the compositor.
class ChoiceControl final : public QWidget {
    Q_OBJECT

public:
    // setting: Setting::hotkeyType or Setting::outputMode.
    ChoiceControl(Setting setting, SettingsModel& model, const Permissions& permissions, const ControlLook& look,
                  QWidget* parent = nullptr);

private:
    void choose(int index);
    void refresh();

    Setting m_setting;
    SettingsModel& m_model;
    ControlLook m_look;
    QList<ClickableBox*> m_rows; // Choices::rows
    QList<IconLabel*> m_marks;
    SegmentedPicker* m_picker = nullptr; // Choices::segments
    TextLabel* m_help = nullptr;
    TextLabel* m_fnWarning = nullptr;
    KeyBindingPanel* m_bindingPanel = nullptr;
    // The hotkey's own: the recorder of a custom chord, its chip, and what the desktop refuses.
    ChordRecorder* m_recorder = nullptr;
    KeyChip* m_customChip = nullptr;
    TextLabel* m_refusal = nullptr;
    const Permissions* m_permissions = nullptr;
    KeyChord m_refusalFor;
    bool m_refusalChecked = false;
};

} // namespace dictra
