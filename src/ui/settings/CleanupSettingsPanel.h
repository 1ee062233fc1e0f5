// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/SettingsPanels.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace dictra {

class SettingsModel;
class TextLabel;

// "Tidy my dictation": the switch of the clean-up by a chat model, the switch of edits of the
// selected text by a spoken instruction (through the same chat service), the chat model (with the
// shutdown date the service announced for it) and its service address, bound to the model.
class CleanupSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    CleanupSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsModel& m_model;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_edit = nullptr;
    QLineEdit* m_chatModel = nullptr;
    TextLabel* m_modelError = nullptr;
    TextLabel* m_modelNotice = nullptr;
    QLineEdit* m_address = nullptr;
    TextLabel* m_addressError = nullptr;
};

} // namespace dictra
