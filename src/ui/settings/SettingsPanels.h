// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dictra {

class SettingsModel;
class TextLabel;

// The colours a settings surface draws the shared rows in.
struct PanelLook {
    QColor text;
    QColor caption;
    QColor error;
    QColor field;  // the fill of input fields
    QColor border; // their outline
};

// The pieces the panels are made of.
namespace settingspanel {
// Styles the panel's input fields in the look's colours, and again in the same tokens of the
// other scheme whenever the colour scheme changes.
void applyFieldStyle(QWidget* panel, const PanelLook& look);
TextLabel* label(const QString& text, const PanelLook& look, bool strong = false);
TextLabel* caption(const QString& text, const QColor& colour, const QString& name = {});
// Takes every row out of a list of rows (each a widget), to be built again. A row may be the sender
// of the change that brought us here (its Remove button), so it is hidden, unnamed and deleted
// later.
void clearRows(QLayout* rows);
// A column with no margins and the given spacing, laid out on owner.
QVBoxLayout* stack(QWidget* owner, int spacing);
} // namespace settingspanel

// Languages, "Words and names to recognise", model (with the shutdown date the service announced
// for it and a switch to its replacement) and service address, bound to the model.
class TranscriptionSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    TranscriptionSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

private:
    void refresh();
    void languagesEdited();

    SettingsModel& m_model;
    QComboBox* m_language = nullptr;
    QLineEdit* m_moreLanguages = nullptr;
    QPlainTextEdit* m_vocabulary = nullptr;
    TextLabel* m_vocabularyCount = nullptr;
    QComboBox* m_modelChoice = nullptr;
    TextLabel* m_modelError = nullptr;
    TextLabel* m_modelNotice = nullptr;
    QPushButton* m_switchModel = nullptr;
    QLineEdit* m_address = nullptr;
    TextLabel* m_addressError = nullptr;
    TextLabel* m_addressOverride = nullptr;
    QCheckBox* m_live = nullptr;
    TextLabel* m_liveNote = nullptr;
};

// The default paste chord, the applications with a chord of their own, clipboard restore and
// start at login, bound to the model.
class PasteSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    PasteSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent = nullptr);

private:
    void refresh();
    void rebuildApplications();
    void addApplication();

    SettingsModel& m_model;
    PanelLook m_look;
    QComboBox* m_defaultChord = nullptr;
    QVBoxLayout* m_applications = nullptr;
    QStringList m_shownApplications;
    QLineEdit* m_newApplication = nullptr;
    QComboBox* m_newChord = nullptr;
    TextLabel* m_applicationError = nullptr;
    QCheckBox* m_restoreClipboard = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    TextLabel* m_autostartMessage = nullptr;
};

} // namespace dictra
