// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/ProjectLinks.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace dictra {

class APIKeyStore;
class StyledButton;

// Asks for the OpenAI API key: checks its form when Save is pressed (the key prefix first, then
// at least 20 characters, after trimming blanks and line breaks), stores it through APIKeyStore
// and then emits keyAdded. The key itself is never logged.
class AddAPIKeyView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 520;
    static constexpr int kMinimumKeyLength = 20;

    AddAPIKeyView(APIKeyStore& store, ProjectLinks links, QWidget* parent = nullptr);

    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool isValidating() const { return m_isValidating; }
    bool showsAPIKey() const { return m_showAPIKey; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // A key was stored.
    void keyAdded();

private:
    void saveKey();
    void setErrorMessage(std::optional<QString> message);
    void setValidating(bool validating);
    void setShowAPIKey(bool show);
    void updateSaveButton();

    APIKeyStore& m_store;
    const ProjectLinks m_links;
    bool m_showAPIKey = false;
    bool m_isValidating = false;
    std::optional<QString> m_errorMessage;

    QLineEdit* m_field = nullptr;
    QWidget* m_fieldFrame = nullptr;
    StyledButton* m_eyeButton = nullptr;
    QLabel* m_errorLabel = nullptr;
    StyledButton* m_saveButton = nullptr;
};

} // namespace dictra
