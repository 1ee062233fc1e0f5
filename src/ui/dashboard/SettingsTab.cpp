// SPDX-License-Identifier: MIT
#include "ui/dashboard/SettingsTab.h"

#include "BuildInfo.h"
#include "core/APIKeyStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "platform/permissions/Permissions.h"
#include "ui/common/DashboardPalette.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/CleanupSettingsPanel.h"
#include "ui/settings/IconLabel.h"
#include "ui/settings/RecordingSettingsPanel.h"
#include "ui/settings/RoundedBox.h"
#include "ui/settings/SettingControls.h"
#include "ui/settings/SettingsPanels.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/TextLabel.h"
#include "ui/settings/WordsSettingsPanel.h"

#include <QDesktopServices>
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

// Builds the settings page and keeps it in step with two separate sources. refreshDraft() copies
// the editable draft into the fields, while refreshStatus() shows what is in force now: key
// presence, permissions and the current hotkey. Edits travel through HistoryView or, for the
// shared panels, straight to its SettingsModel, and draft changes come back as
// settingsDraftChanged. Key, hotkey and output widgets change the draft, and the save button asks
// the view to save it. Both refresh methods use pointers set by the build functions, so the
// sections must be built first.
TextLabel* fieldLabel(const QString& text)
{
    return new TextLabel(text, D::font(13, QFont::Medium), P::fieldLabel());
}

// Stacks the children in list order without outer margins. The new widget becomes their parent, so
// callers may pass freshly created widgets and forget them.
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

// Installs the layout on owner as it creates it, so owner must not have a layout yet. The caller
// adds the contents.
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
    layout->addWidget(section(tr("Tidy my dictation"), new CleanupSettingsPanel(m_view.settingsModel(), look)));
    layout->addWidget(section(tr("Your Words"), new WordsSettingsPanel(m_view.settingsModel(), look)));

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

    connect(&m_view, &HistoryView::settingsSaved, this, &SettingsTab::refreshStatus);
    connect(&m_view.apiKeyStore(), &APIKeyStore::keyPresenceChanged, this, &SettingsTab::refreshStatus);
    refreshStatus();
}

// Puts an upper-case caption above a filled box holding the content. Upper-casing happens here,
// after translation, so callers pass titles in normal case.
QWidget* SettingsTab::section(const QString& title, QWidget* content)
{
    auto* box = new RoundedBox({P::boxFill(), Qt::transparent, 12});
    box->vertical(16, 16)->addWidget(content);
    auto* caption = new TextLabel(title.toUpper(), P::captionFont(), P::caption());
    caption->setObjectName(QStringLiteral("sectionTitle"));
    return column(12, {caption, box});
}

ControlLook SettingsTab::controlLook()
{
    return {{P::textPrimary(), P::caption(), D::Colors::error(), P::boxFill(), P::hairline()},
            P::accent(),
            P::caption(),
            P::chipFill(),
            ControlLook::Choices::segments};
}

QWidget* SettingsTab::buildKeySection()
{
    return column(12, {fieldLabel(tr("OpenAI API Key")), new KeyControl(m_view.settingsModel(), controlLook())});
}

QWidget* SettingsTab::buildHotkeySection()
{
    return column(
        12, {fieldLabel(tr("Recording Hotkey")),
             new ChoiceControl(Setting::hotkeyType, m_view.settingsModel(), m_view.permissions(), controlLook())});
}

QWidget* SettingsTab::buildOutputSection()
{
    return column(
        12, {fieldLabel(settingcontrol::title(Setting::outputMode)),
             new ChoiceControl(Setting::outputMode, m_view.settingsModel(), m_view.permissions(), controlLook())});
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
        card.icon = new IconLabel(QStringLiteral("alert-circle"), P::orange(), 14);
        cardLayout->addWidget(card.icon);
        cardLayout->addWidget(new TextLabel(titles[i], D::font(12), P::textPrimary()));
        cardLayout->addStretch();
        layout->addWidget(card.box, 1);
    }
    return widget;
}

QWidget* SettingsTab::buildShortcutsSection()
{
    // Puts the action on the left and the chip on the right, with the stretch between them taking
    // the spare width.
    auto shortcutRow = [](const QString& action, KeyChip* chip) {
        auto* widget = new QWidget;
        auto* layout = row(widget);
        layout->addWidget(new TextLabel(action, D::font(14), P::textPrimary()));
        layout->addStretch();
        layout->addWidget(chip);
        return widget;
    };
    // Kept in a member because its text follows the current hotkey; the chip for opening the
    // dashboard is fixed and needs no pointer.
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
    line.icon = new IconLabel(QStringLiteral("alert-circle"), P::orange(), 14);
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
        permissionRow(m_permissionLines[1], tr("Accessibility"), &SettingsTab::openKeyboardAccessSettings);
    accessibility->setObjectName(QStringLiteral("keyboardAccessPermission"));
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
    linkLayout->addWidget(new IconLabel(QStringLiteral("open-external"), P::accent(), 10));
    connect(link, &ClickableBox::clicked, this, [authorPage] { QDesktopServices::openUrl(QUrl(authorPage)); });
    creditRow->addWidget(link);
    return column(12, {version, new Divider(Qt::Horizontal, P::hairline()), credit});
}

// This wrapper and the one below have the signature permissionRow needs, a SettingsTab method
// without arguments, and pass the call on to the permissions object.
void SettingsTab::openMicrophoneSettings()
{
    m_view.permissions().openMicrophoneSettings();
}

void SettingsTab::openKeyboardAccessSettings()
{
    m_view.permissions().openKeyboardAccessSettings();
}

// Runs each time the page appears, also when the stack switches to it, because permissions may
// have been changed in the system settings meanwhile.
void SettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Checked on a worker thread; keyPresenceChanged refreshes the status when it differs.
    m_view.apiKeyStore().refreshPresence();
    // Draws at once with the presence known so far instead of waiting for the worker; a different
    // result leads to a second refresh.
    refreshStatus();
}

void SettingsTab::refreshStatus()
{
    const std::array<bool, 3> configured = {m_view.apiKeyStore().presence() == APIKeyStore::Presence::present,
                                            m_view.permissions().microphoneAuthorized(),
                                            m_view.permissions().keyboardAccessGranted()};
    for (std::size_t i = 0; i < configured.size(); ++i) {
        const bool ok = configured[i];
        m_status[i].box->setFill(withOpacity(ok ? P::green() : P::orange(), 0.1));
        m_status[i].icon->setSymbol(ok ? QStringLiteral("check-circle") : QStringLiteral("alert-circle"),
                                    ok ? P::green() : P::orange());
        m_status[i].box->setProperty("configured", ok);
    }
    m_recordShortcut->setText(m_view.hotkeyManager().currentHotkey().displayName());
    for (std::size_t i = 0; i < m_permissionLines.size(); ++i) {
        const bool granted = configured[i + 1];
        m_permissionLines[i].icon->setSymbol(granted ? QStringLiteral("check-circle") : QStringLiteral("alert-circle"),
                                             granted ? P::green() : P::orange());
        m_permissionLines[i].action->setText(granted ? tr("Granted") : tr("Open Settings"));
        m_permissionLines[i].action->setColour(granted ? P::green() : P::accent());
    }
}

} // namespace dictra
