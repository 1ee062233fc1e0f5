// SPDX-License-Identifier: MIT
#include "ui/dashboard/SettingsTab.h"

#include "BuildInfo.h"
#include "core/APIKeyStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "platform/permissions/Permissions.h"
#include "ui/common/KeyBindingPanel.h"
#include "ui/dashboard/DashboardPalette.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/dashboard/SegmentedPicker.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RecordingSettingsPanel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SettingsPanels.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace dictra {

namespace P = dashboard;
namespace D = Design;

namespace {

// Shown in the About box beside "Developed by".
const auto kAuthorName = QStringLiteral("The DictraDesk Project");

TextLabel* fieldLabel(const QString& text)
{
    return new TextLabel(text, D::font(13, QFont::Medium), P::fieldLabel());
}

TextLabel* helpText(const QString& text, const QColor& colour = P::caption())
{
    auto* label = new TextLabel(text, D::font(11), colour);
    label->setWordWrap(true);
    return label;
}

QWidget* column(int spacing, const QList<QWidget*>& children)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return widget;
}

QHBoxLayout* row(QWidget* owner, int spacing = 8)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

SettingsTab::SettingsTab(HistoryView& view) : m_view(view)
{
    setObjectName(QStringLiteral("settingsTab"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->setContentsMargins(0, 0, 0, 8);
    header->addWidget(new TextLabel(tr("Settings"), D::font(24, QFont::DemiBold), P::textPrimary()));
    header->addWidget(new TextLabel(tr("Configure Dictra to your preferences"), D::font(14), P::textSecondary()));
    layout->addLayout(header);

    layout->addWidget(section(tr("API Configuration"), buildKeySection()));
    layout->addWidget(section(tr("Hotkey"), buildHotkeySection()));
    layout->addWidget(section(tr("Output"), buildOutputSection()));
    const PanelLook look{P::textPrimary(), P::caption(), D::Colors::error(), P::white(), P::hairline()};
    layout->addWidget(section(tr("Recording"), new RecordingSettingsPanel(m_view.settingsModel(), look)));
    layout->addWidget(section(tr("Transcription"), new TranscriptionSettingsPanel(m_view.settingsModel(), look)));
    layout->addWidget(section(tr("Paste & Clipboard"), new PasteSettingsPanel(m_view.settingsModel(), look)));

    auto* save = new PrimaryButton(tr("Save Settings"), P::accent(), D::font(14, QFont::Medium));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setFullWidth(12);
    connect(save, &ClickableBox::clicked, &m_view, &HistoryView::saveSettings);
    layout->addWidget(save);

    layout->addWidget(section(tr("Status"), buildStatusSection()));
    layout->addWidget(section(tr("Keyboard Shortcuts"), buildShortcutsSection()));
    layout->addWidget(section(tr("Permissions"), buildPermissionsSection()));
    layout->addWidget(section(tr("About"), buildAboutSection()));
    layout->addStretch();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(makeScrollArea(content, P::white()));

    connect(&m_view, &HistoryView::settingsDraftChanged, this, &SettingsTab::refreshDraft);
    connect(&m_view, &HistoryView::settingsSaved, this, &SettingsTab::refreshStatus);
    connect(&m_view.apiKeyStore(), &APIKeyStore::keyPresenceChanged, this, &SettingsTab::refreshStatus);
    refreshDraft();
    refreshStatus();
}

QWidget* SettingsTab::section(const QString& title, QWidget* content)
{
    auto* box = new RoundedBox({P::boxFill(), Qt::transparent, 12});
    box->vertical(16, 16)->addWidget(content);
    auto* caption = new TextLabel(title.toUpper(), P::captionFont(), P::caption());
    caption->setObjectName(QStringLiteral("sectionTitle"));
    return column(12, {caption, box});
}

QWidget* SettingsTab::buildKeySection()
{
    auto* keyRow = new RoundedBox({P::boxFill(), P::hairline(), 8});
    auto* layout = keyRow->horizontal(10, 8);
    m_keyField = new QLineEdit;
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    m_keyField->setAccessibleName(tr("OpenAI API Key"));
    styleKeyField(m_keyField,
                  settingstext::keyPlaceholder(m_view.settingsModel().settings().text(Setting::apiKeyPrefix)),
                  P::textPrimary(), P::caption());
    connect(m_keyField, &QLineEdit::textEdited, &m_view, &HistoryView::setApiKey);
    layout->addWidget(m_keyField, 1);
    auto* eye = new ClickableBox({Qt::transparent, Qt::transparent, 6});
    eye->setObjectName(QStringLiteral("eyeButton"));
    eye->setAccessibleName(tr("Show or hide the key"));
    m_eyeIcon = new IconLabel(QStringLiteral("eye"), P::caption(), 15);
    eye->horizontal(2, 0)->addWidget(m_eyeIcon);
    connect(eye, &ClickableBox::clicked, this, [this] { m_view.setShowAPIKey(!m_view.showAPIKey()); });
    layout->addWidget(eye);

    m_keyMessage = helpText({}, D::Colors::error());
    m_keyMessage->setObjectName(QStringLiteral("keyMessage"));
    return column(12, {fieldLabel(tr("OpenAI API Key")), keyRow, m_keyMessage,
                       helpText(tr("Your API key is stored locally and never shared."))});
}

QWidget* SettingsTab::buildHotkeySection()
{
    QStringList titles;
    for (const HotkeyType type : hotkey::allCases)
        titles << hotkey::displayName(type);
    m_hotkeyPicker = new SegmentedPicker(titles);
    m_hotkeyPicker->setObjectName(QStringLiteral("hotkeyPicker"));
    connect(m_hotkeyPicker, &SegmentedPicker::activated, this,
            [this](int index) { m_view.setSelectedHotkey(hotkey::allCases[std::size_t(index)]); });
    m_fnWarning = helpText(settingstext::fnKeyWarning(), D::SystemColors::orange().darker(130));
    m_fnWarning->setObjectName(QStringLiteral("fnWarning"));
    m_bindingPanel = new KeyBindingPanel(m_view.permissions());
    m_hotkeyHelp = helpText({});
    m_hotkeyHelp->setObjectName(QStringLiteral("hotkeyHelp"));
    return column(12, {fieldLabel(tr("Recording Hotkey")), m_hotkeyPicker, m_fnWarning, m_hotkeyHelp, m_bindingPanel});
}

QWidget* SettingsTab::buildOutputSection()
{
    QStringList titles;
    for (const OutputMode mode : outputmode::allCases)
        titles << settingstext::outputTitle(mode);
    m_outputPicker = new SegmentedPicker(titles);
    m_outputPicker->setObjectName(QStringLiteral("outputPicker"));
    connect(m_outputPicker, &SegmentedPicker::activated, this,
            [this](int index) { m_view.setSelectedOutputMode(outputmode::allCases[std::size_t(index)]); });
    m_outputHelp = helpText({});
    m_outputHelp->setObjectName(QStringLiteral("outputHelp"));
    return column(12, {fieldLabel(tr("Output Mode")), m_outputPicker, m_outputHelp});
}

QWidget* SettingsTab::buildStatusSection()
{
    auto* widget = new QWidget;
    auto* layout = row(widget, 12);
    const std::array<QString, 3> titles = {tr("API Key"), tr("Microphone"), tr("Accessibility")};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        StatusCard& card = m_status[i];
        card.box = new RoundedBox({withOpacity(P::orange(), 0.1), Qt::transparent, 8});
        card.box->setObjectName(QStringLiteral("statusCard_%1").arg(i));
        auto* cardLayout = card.box->horizontal(12, 10, 8);
        cardLayout->addStretch();
        card.icon = new IconLabel(QStringLiteral("exclamationmark.circle.fill"), P::orange(), 14);
        cardLayout->addWidget(card.icon);
        cardLayout->addWidget(new TextLabel(titles[i], D::font(12), P::textPrimary()));
        cardLayout->addStretch();
        layout->addWidget(card.box, 1);
    }
    return widget;
}

QWidget* SettingsTab::buildShortcutsSection()
{
    auto shortcutRow = [](const QString& action, KeyChip* chip) {
        auto* widget = new QWidget;
        auto* layout = row(widget);
        layout->addWidget(new TextLabel(action, D::font(14), P::textPrimary()));
        layout->addStretch();
        layout->addWidget(chip);
        return widget;
    };
    m_recordShortcut = new KeyChip({}, D::font(12, QFont::Medium), P::accent(), withOpacity(P::accent(), 0.1));
    m_recordShortcut->setObjectName(QStringLiteral("recordShortcut"));
    return column(8, {shortcutRow(tr("Start/Stop Recording"), m_recordShortcut),
                      shortcutRow(tr("Open Dashboard"), new KeyChip(tr("Right-click pill"), D::font(12, QFont::Medium),
                                                                    P::accent(), withOpacity(P::accent(), 0.1)))});
}

QWidget* SettingsTab::permissionRow(PermissionLine& line, const QString& title, void (SettingsTab::*action)())
{
    auto* widget = new QWidget;
    auto* layout = row(widget);
    line.icon = new IconLabel(QStringLiteral("exclamationmark.circle.fill"), P::orange(), 14);
    layout->addWidget(line.icon);
    layout->addWidget(new TextLabel(title, D::font(13), P::textPrimary()));
    layout->addStretch();
    auto* button = new ClickableBox({Qt::transparent, Qt::transparent, 4});
    button->setHoverFill(withOpacity(P::accent(), 0.08));
    line.action = new TextLabel(tr("Open Settings"), D::font(12), P::accent());
    button->horizontal(4, 2, 0)->addWidget(line.action);
    // The button acts in both states, so a granted permission can still be reviewed.
    connect(button, &ClickableBox::clicked, this, action);
    layout->addWidget(button);
    return widget;
}

QWidget* SettingsTab::buildPermissionsSection()
{
    QWidget* microphone =
        permissionRow(m_permissionLines[0], tr("Microphone Access"), &SettingsTab::openMicrophoneSettings);
    microphone->setObjectName(QStringLiteral("microphonePermission"));
    QWidget* accessibility =
        permissionRow(m_permissionLines[1], tr("Accessibility"), &SettingsTab::openAccessibilitySettings);
    accessibility->setObjectName(QStringLiteral("accessibilityPermission"));
    return column(12, {microphone, accessibility});
}

QWidget* SettingsTab::buildAboutSection()
{
    auto* version = new QWidget;
    auto* versionRow = row(version);
    versionRow->addWidget(new TextLabel(tr("Version"), D::font(13), P::textSecondary()));
    versionRow->addStretch();
    auto* versionValue = new TextLabel(QString::fromLatin1(build::version), D::font(13), P::textPrimary());
    versionValue->setObjectName(QStringLiteral("versionValue"));
    versionRow->addWidget(versionValue);

    auto* credit = new QWidget;
    auto* creditRow = row(credit);
    creditRow->addWidget(new TextLabel(tr("Developed by"), D::font(13), P::textSecondary()));
    creditRow->addStretch();
    auto* link = new ClickableBox({Qt::transparent, Qt::transparent, 4});
    link->setHoverFill(withOpacity(P::accent(), 0.08));
    const QString authorPage = m_view.settingsModel().settings().text(Setting::authorPageUrl);
    link->setToolTip(authorPage);
    auto* linkLayout = link->horizontal(4, 2, 4);
    linkLayout->addWidget(new TextLabel(kAuthorName, D::font(13), P::accent()));
    linkLayout->addWidget(new IconLabel(QStringLiteral("arrow.up.right.square"), P::accent(), 10));
    connect(link, &ClickableBox::clicked, this, [authorPage] { QDesktopServices::openUrl(QUrl(authorPage)); });
    creditRow->addWidget(link);
    return column(12, {version, new Divider(Qt::Horizontal, P::hairline()), credit});
}

void SettingsTab::openMicrophoneSettings()
{
    m_view.permissions().openMicrophoneSettings();
}

void SettingsTab::openAccessibilitySettings()
{
    m_view.permissions().openAccessibilitySettings();
}

void SettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Checked on a worker thread; keyPresenceChanged refreshes the status when it differs.
    m_view.apiKeyStore().refreshPresence();
    refreshStatus();
}

void SettingsTab::refreshDraft()
{
    const SettingsDraft& draft = m_view.settingsDraft();
    if (m_keyField->text() != draft.apiKey)
        m_keyField->setText(draft.apiKey);
    // The key comes from the keyring on a worker thread; a locked one may take a while.
    m_keyField->setPlaceholderText(
        m_view.settingsModel().keyLoading()
            ? tr("Reading the key from the keyring…")
            : settingstext::keyPlaceholder(m_view.settingsModel().settings().text(Setting::apiKeyPrefix)));
    m_keyField->setEchoMode(m_view.showAPIKey() ? QLineEdit::Normal : QLineEdit::Password);
    m_eyeIcon->setSymbol(m_view.showAPIKey() ? QStringLiteral("eye.slash") : QStringLiteral("eye"), P::caption());
    const QString message = m_view.keyMessage();
    m_keyMessage->setText(message);
    m_keyMessage->setVisible(!message.isEmpty());

    const auto hotkeyIt = std::find(hotkey::allCases.begin(), hotkey::allCases.end(), draft.hotkey);
    m_hotkeyPicker->setCurrentIndex(int(hotkeyIt - hotkey::allCases.begin()));
    m_fnWarning->setVisible(draft.hotkey == HotkeyType::fnKey && !settingstext::fnKeyWarning().isEmpty());
    m_hotkeyHelp->setText(draft.recordingMode == RecordingMode::toggle
                              ? tr("Press this key combination to start recording, and again to stop.")
                              : tr("Hold this key combination to record audio."));
    m_bindingPanel->setHotkey(draft.hotkey);
    const auto modeIt = std::find(outputmode::allCases.begin(), outputmode::allCases.end(), draft.outputMode);
    m_outputPicker->setCurrentIndex(int(modeIt - outputmode::allCases.begin()));
    m_outputHelp->setText(draft.outputMode == OutputMode::paste
                              ? tr("Text will be automatically pasted into the focused app.")
                              : tr("Text will be copied to clipboard only."));
}

void SettingsTab::refreshStatus()
{
    const std::array<bool, 3> configured = {m_view.apiKeyStore().presence() == APIKeyStore::Presence::present,
                                            m_view.permissions().microphoneAuthorized(),
                                            m_view.permissions().accessibilityTrusted()};
    for (std::size_t i = 0; i < configured.size(); ++i) {
        const bool ok = configured[i];
        m_status[i].box->setFill(withOpacity(ok ? P::green() : P::orange(), 0.1));
        m_status[i].icon->setSymbol(ok ? QStringLiteral("checkmark.circle.fill")
                                       : QStringLiteral("exclamationmark.circle.fill"),
                                    ok ? P::green() : P::orange());
        m_status[i].box->setProperty("configured", ok);
    }
    m_recordShortcut->setText(hotkey::displayName(m_view.hotkeyManager().currentHotkey()));
    for (std::size_t i = 0; i < m_permissionLines.size(); ++i) {
        const bool granted = configured[i + 1];
        m_permissionLines[i].icon->setSymbol(granted ? QStringLiteral("checkmark.circle.fill")
                                                     : QStringLiteral("exclamationmark.circle.fill"),
                                             granted ? P::green() : P::orange());
        m_permissionLines[i].action->setText(granted ? tr("Granted") : tr("Open Settings"));
        m_permissionLines[i].action->setColour(granted ? P::green() : P::accent());
    }
}

} // namespace dictra
