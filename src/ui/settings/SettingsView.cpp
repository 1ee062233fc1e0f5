// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsView.h"

#include "core/APIKeyStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "platform/permissions/Permissions.h"
#include "ui/common/Design.h"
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

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

namespace dictra {

namespace C = Design::Colors;
namespace D = Design;

namespace {

// Builds the frame and title row shared by the cards. The layout for the card's own rows comes
// back through content, which is overwritten, so callers pass a null pointer and add to it
// afterwards. The box has no parent until the caller puts it into a layout.
RoundedBox* card(const QString& title, const QString& symbol, QBoxLayout*& content)
{
    auto* box = new RoundedBox({C::surface(), Qt::transparent, 12});
    auto* layout = box->vertical(16, 12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new IconLabel(symbol, C::accent(), 14));
    titleRow->addWidget(new TextLabel(title, D::font(14, QFont::DemiBold), C::textPrimary()));
    titleRow->addStretch();
    layout->addLayout(titleRow);
    content = new QVBoxLayout;
    content->setSpacing(8);
    layout->addLayout(content);
    return box;
}

TextLabel* note(const QString& text, const QColor& colour = C::textTertiary())
{
    auto* label = new TextLabel(text, D::font(11), colour);
    label->setWordWrap(true);
    return label;
}

// The 4 pixels come on top of the content's usual spacing, setting the note apart from the rows it
// explains.
void addNote(QBoxLayout* content, const QString& text)
{
    content->addSpacing(4);
    content->addWidget(note(text));
}

} // namespace

// Lays out a fixed header, the scrolling cards and a fixed footer. The references are kept, so the
// manager, the model and the permissions must outlive the view. Nothing is loaded here: the stored
// values and permission states are read when the view is shown.
SettingsView::SettingsView(HotkeyManager& hotkeys, SettingsModel& model, Permissions& permissions, QWidget* parent)
    : QWidget(parent), m_hotkeys(hotkeys), m_permissions(permissions), m_model(model)
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(480, 560);
    // A plain child widget does not paint its background by itself; this makes it fill with the
    // palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, C::background());
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(new Divider);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("settingsCards"));
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(24, 24, 24, 24);
    cardsLayout->setSpacing(24);
    cardsLayout->addWidget(buildKeyCard());
    cardsLayout->addWidget(buildHotkeyCard());
    cardsLayout->addWidget(buildOutputCard());
    cardsLayout->addWidget(buildRecordingCard());
    cardsLayout->addWidget(buildTranscriptionCard());
    cardsLayout->addWidget(buildPasteCard());
    cardsLayout->addWidget(buildCleanupCard());
    cardsLayout->addWidget(buildWordsCard());
    cardsLayout->addWidget(buildPermissionsCard());
    // Takes up spare height, so that the cards keep their natural size and stay at the top.
    cardsLayout->addStretch();
    // The stretch of 1 gives the cards all the height that the header, dividers and footer leave;
    // what does not fit is scrolled.
    root->addWidget(makeScrollArea(cards, C::background()), 1);

    root->addWidget(new Divider);
    root->addWidget(buildFooter());
    // Comes after the cards and the footer are built, because refresh() uses the permission rows
    // and the save button, which are created there.
    connect(&m_model, &SettingsModel::changed, this, &SettingsView::refresh);
    refresh();
}

QWidget* SettingsView::buildHeader()
{
    auto* header = new RoundedBox({C::surface()});
    auto* layout = header->horizontal(20, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new TextLabel(tr("Dictra Settings"), D::font(18, QFont::DemiBold), C::textPrimary()));
    titles->addWidget(new TextLabel(tr("Configure your voice dictation preferences"), D::font(13), C::textSecondary()));
    layout->addLayout(titles);
    layout->addStretch();
    auto* close = new ClickableBox({Qt::transparent, Qt::transparent, 14});
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(tr("Close"));
    close->horizontal(2, 0)->addWidget(new IconLabel(QStringLiteral("cross-circle"), C::textTertiary(), 20));
    // Only asks to be closed: the view neither hides itself nor saves the draft, and leaves both
    // to whoever listens.
    connect(close, &ClickableBox::clicked, this, &SettingsView::closeRequested);
    layout->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// One look for the key, hotkey and output cards, so a change here reaches all three. The settings
// panels in the other cards get their own colours, with a visible outline in place of the
// transparent one.
ControlLook SettingsView::controlLook()
{
    return {{C::textPrimary(), C::textTertiary(), C::error(), C::surface(), Qt::transparent},
            C::accent(),
            C::textSecondary(),
            C::background(),
            ControlLook::Choices::rows};
}

// The control is given the model and works on it directly. The view keeps no pointer to it, and
// refresh() does not touch it; the other cards with controls or panels are built the same way.
RoundedBox* SettingsView::buildKeyCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("OpenAI API Key"), QStringLiteral("key"), content);
    content->addWidget(new KeyControl(m_model, controlLook()));
    return box;
}

// The same setting names the title and selects the control, so the two have to be changed
// together. The permissions are passed on to the control as well.
RoundedBox* SettingsView::buildHotkeyCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(settingcontrol::title(Setting::hotkeyType), QStringLiteral("keyboard"), content);
    content->addWidget(new ChoiceControl(Setting::hotkeyType, m_model, m_permissions, controlLook()));
    return box;
}

RoundedBox* SettingsView::buildOutputCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(settingcontrol::title(Setting::outputMode), QStringLiteral("paste"), content);
    content->addWidget(new ChoiceControl(Setting::outputMode, m_model, m_permissions, controlLook()));
    return box;
}

RoundedBox* SettingsView::buildRecordingCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Recording"), QStringLiteral("microphone"), content);
    content->addWidget(new RecordingSettingsPanel(m_model, {C::textPrimary(), C::textTertiary(), C::error(),
                                                            C::background(), withOpacity(C::textTertiary(), 0.4)}));
    return box;
}

RoundedBox* SettingsView::buildTranscriptionCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Transcription"), QStringLiteral("waveform"), content);
    // The colours go by position into PanelLook: text, caption, error, field, border. The fields
    // are filled with the window's background colour because the card itself is painted in the
    // surface colour, against which they would not stand out.
    content->addWidget(new TranscriptionSettingsPanel(m_model, {C::textPrimary(), C::textTertiary(), C::error(),
                                                                C::background(), withOpacity(C::textTertiary(), 0.4)}));
    return box;
}

RoundedBox* SettingsView::buildPasteCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Paste & Clipboard"), QStringLiteral("paste"), content);
    content->addWidget(new PasteSettingsPanel(m_model, {C::textPrimary(), C::textTertiary(), C::error(),
                                                        C::background(), withOpacity(C::textTertiary(), 0.4)}));
    return box;
}

RoundedBox* SettingsView::buildCleanupCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Tidy my dictation"), QStringLiteral("text"), content);
    content->addWidget(new CleanupSettingsPanel(m_model, {C::textPrimary(), C::textTertiary(), C::error(),
                                                          C::background(), withOpacity(C::textTertiary(), 0.4)}));
    return box;
}

RoundedBox* SettingsView::buildWordsCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Your Words"), QStringLiteral("text"), content);
    content->addWidget(new WordsSettingsPanel(m_model, {C::textPrimary(), C::textTertiary(), C::error(),
                                                        C::background(), withOpacity(C::textTertiary(), 0.4)}));
    return box;
}

// Builds two rows that show a state and offer a way to the system's settings. The granted marks
// are not set here but in refresh(), from the values loadSettings() read.
RoundedBox* SettingsView::buildPermissionsCard()
{
    QBoxLayout* content = nullptr;
    RoundedBox* box = card(tr("Permissions"), QStringLiteral("shield-lock"), content);
    auto* microphone = new PermissionRow(tr("Microphone"), QStringLiteral("microphone"));
    // Only opens the system's settings. The row's mark stays as it is until loadSettings() asks
    // for the permissions again.
    connect(microphone, &PermissionRow::enableRequested, this, [this] { m_permissions.openMicrophoneSettings(); });
    microphone->setObjectName(QStringLiteral("microphoneRow"));
    auto* accessibility = new PermissionRow(tr("Accessibility"), QStringLiteral("person"));
    connect(accessibility, &PermissionRow::enableRequested, this,
            [this] { m_permissions.openKeyboardAccessSettings(); });
    accessibility->setObjectName(QStringLiteral("keyboardAccessRow"));
    // The order counts: refresh() takes index 0 as the microphone and index 1 as keyboard access,
    // which is titled Accessibility for the user.
    m_permissionRows = {microphone, accessibility};
    content->addWidget(microphone);
    content->addWidget(accessibility);
    addNote(content, tr("Accessibility is required for global hotkeys and auto-paste"));
    return box;
}

QWidget* SettingsView::buildFooter()
{
    auto* footer = new RoundedBox({C::surface()});
    auto* layout = footer->horizontal(20, 12);

    auto* reset = new ClickableBox({Qt::transparent, Qt::transparent, 6});
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setHoverFill(C::background());
    reset->horizontal(6, 4, 0)->addWidget(new TextLabel(tr("Reset to Defaults"), D::font(13), C::textSecondary()));
    // Changes the draft only; the stored settings stay as they are until the user saves.
    connect(reset, &ClickableBox::clicked, this, &SettingsView::resetToDefaults);
    layout->addWidget(reset);
    layout->addStretch();

    m_savedBadge = new QWidget;
    m_savedBadge->setObjectName(QStringLiteral("savedBadge"));
    auto* saved = new QHBoxLayout(m_savedBadge);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(4);
    saved->addWidget(new IconLabel(QStringLiteral("check-circle"), C::success(), 13));
    saved->addWidget(new TextLabel(tr("Saved"), D::font(13), C::success()));
    // A child widget has no opacity of its own to animate, so an effect on the badge fades its
    // icon and text together. setGraphicsEffect makes the badge the effect's owner.
    m_savedOpacity = new QGraphicsOpacityEffect(m_savedBadge);
    m_savedOpacity->setOpacity(0);
    m_savedBadge->setGraphicsEffect(m_savedOpacity);
    // Starts hidden as well as transparent, so that the badge takes no room in the footer until
    // the first save.
    m_savedBadge->hide();
    // Animates the effect's property by its name, so the string has to match
    // QGraphicsOpacityEffect's "opacity".
    m_savedFade = new QPropertyAnimation(m_savedOpacity, "opacity", this);
    m_savedFade->setDuration(250);
    m_savedFade->setEasingCurve(QEasingCurve::InOutQuad);
    // finished comes at the end of both fades, so the flag decides: after fading in the badge
    // stays, after fading out it is hidden. A fade cut short by stop() does not emit finished.
    connect(m_savedFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_showSaveConfirmation)
            m_savedBadge->hide();
    });
    layout->addWidget(m_savedBadge);

    m_saveButton = new PrimaryButton(tr("Save"), C::accent(), D::font(13, QFont::Medium));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &ClickableBox::clicked, this, &SettingsView::saveSettings);
    layout->addWidget(m_saveButton);
    return footer;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window being restored.
    // Loading then would refill the draft from the stores and lose unsaved edits, so only a show
    // made by the program loads.
    if (!event->spontaneous())
        loadSettings();
}

void SettingsView::loadSettings()
{
    // Both permissions are read before the model loads, so that a refresh caused by the load
    // already paints the rows with current values.
    m_hasKeyboardAccess = m_permissions.keyboardAccessGranted();
    m_hasMicrophonePermission = m_permissions.microphoneAuthorized();
    m_model.load();
}

// Saves through the model, shows the badge for m_confirmationMs and then emits saved(). Nothing is
// emitted when the form cannot be saved.
void SettingsView::saveSettings()
{
    // The button is disabled while the key field is empty; a call from elsewhere follows the
    // same rule rather than saving a half-filled form.
    if (!canSave())
        return;
    m_model.save();
    setConfirmationVisible(true);
    // Every save has its own timer; none cancels another.
    QTimer::singleShot(m_confirmationMs, this, [this] { setConfirmationVisible(false); });
    refresh();
    emit saved();
}

void SettingsView::resetToDefaults()
{
    m_model.resetToDefaults();
}

// This setter and those below pass straight through to the model and keep no copy in the view.
// What they change comes back by way of changed() and refresh(), just like an edit made in a
// control.
void SettingsView::setApiKey(const QString& key)
{
    m_model.setApiKey(key);
}

void SettingsView::setSelectedHotkey(const KeyChord& hotkey)
{
    m_model.edit([&](SettingsDraft& d) { d.hotkey = hotkey; });
}

void SettingsView::setSelectedOutputMode(OutputMode mode)
{
    m_model.edit([&](SettingsDraft& d) { d.outputMode = mode; });
}

void SettingsView::setShowAPIKey(bool show)
{
    m_model.setShowAPIKey(show);
}

QString SettingsView::keyMessage() const
{
    return m_model.keyMessage();
}

// Fades the badge in or out. Asking for the state it already has, or is fading towards, does
// nothing, so a second save while the badge shows does not restart the fade.
void SettingsView::setConfirmationVisible(bool visible)
{
    if (m_showSaveConfirmation == visible)
        return;
    // Set before the animation starts, because the finished handler reads it to decide whether to
    // hide the badge.
    m_showSaveConfirmation = visible;
    m_savedFade->stop();
    // Starts from the opacity reached so far: a badge that is to vanish at 0.6 on its way in fades
    // from 0.6 to 0 without a jump. The duration is the same for a part of the way as for the
    // whole.
    m_savedFade->setStartValue(m_savedOpacity->opacity());
    m_savedFade->setEndValue(visible ? 1.0 : 0.0);
    // Only showing happens at once, since a hidden badge would fade in unseen. Hiding waits for
    // the finished handler, or the fade-out could not be seen.
    if (visible)
        m_savedBadge->show();
    m_savedFade->start();
}

// Updates only what the view itself owns, the two permission marks and the save button. It writes
// nothing to the model, so it can run on each changed() without setting off another.
void SettingsView::refresh()
{
    m_permissionRows[0]->setGranted(m_hasMicrophonePermission);
    m_permissionRows[1]->setGranted(m_hasKeyboardAccess);
    m_saveButton->setEnabled(canSave());
}

} // namespace dictra
