// SPDX-License-Identifier: MIT
#pragma once

#include "core/cleanup/CleanupStyle.h"
#include "ui/settings/SettingsPanels.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace dictra {

class SettingsModel;
class TextLabel;

// The clean-up's styles: the default style, a table of applications with a style of their own
// (by WM_CLASS on X11, app_id on Wayland) and the user's own instructions, bound to the model.
class CleanupStylesPanel final : public QWidget {
    Q_OBJECT

public:
    CleanupStylesPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

    // The name a style is shown with.
    static QString displayName(cleanup::Style style);

private:
    void refresh();
    void rebuildApplications();
    void addApplication();
    QComboBox* styleCombo(const QString& objectName, const QString& accessibleName) const;
    // The table as the draft holds it, with one application's style changed (or removed: none).
    void editApplication(const QString& application, std::optional<cleanup::Style> style);

    SettingsModel& m_model;
    PanelLook m_look;
    QComboBox* m_defaultStyle = nullptr;
    QVBoxLayout* m_applications = nullptr;
    QStringList m_shownApplications;
    QLineEdit* m_newApplication = nullptr;
    QComboBox* m_newStyle = nullptr;
    TextLabel* m_applicationError = nullptr;
    TextLabel* m_tableProblems = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    TextLabel* m_instructionsError = nullptr;
};

} // namespace dictra
