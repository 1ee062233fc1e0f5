// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/SettingsPanels.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace dictra {

class ChordRecorder;
class InputDevices;
class LevelMeterWidget;
class LevelMonitor;
class SettingsModel;
class TextLabel;

// The microphone with its live input meter, hold or toggle, sound cues and the maximum length,
// bound to the model. The microphone list follows the devices as they come and go. The meter
// has a capture stream of its own that runs only while the panel is visible, on the microphone
// chosen in the draft.
class RecordingSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    RecordingSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

    const LevelMonitor& levelMonitor() const { return *m_monitor; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildDevices();
    void followChosenDevice();

    SettingsModel& m_model;
    InputDevices* m_devices = nullptr;
    LevelMonitor* m_monitor = nullptr;
    QComboBox* m_microphone = nullptr;
    LevelMeterWidget* m_meter = nullptr;
    QComboBox* m_mode = nullptr;
    TextLabel* m_modeHint = nullptr;
    QComboBox* m_pasteLast = nullptr;
    ChordRecorder* m_pasteLastRecorder = nullptr;
    TextLabel* m_pasteLastError = nullptr;
    QCheckBox* m_soundCues = nullptr;
    QSpinBox* m_maxLength = nullptr;
    TextLabel* m_maxLengthError = nullptr;
};

} // namespace dictra
