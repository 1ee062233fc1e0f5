// SPDX-License-Identifier: MIT
#include "ui/settings/RecordingSettingsPanel.h"

#include "audio/InputDevices.h"
#include "audio/LevelMonitor.h"
#include "core/LogCategories.h"
#include "ui/common/ComboNames.h"
#include "ui/common/LevelMeterWidget.h"
#include "ui/settings/ChordRecorder.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/TextLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

namespace dictra {

using settingspanel::caption;
using settingspanel::label;

namespace {

// A free function has no tr of its own, so it borrows the panel's; the texts are then looked up in
// the panel class's translation context.
QString modeHint(RecordingMode mode)
{
    return mode == RecordingMode::toggle
               ? RecordingSettingsPanel::tr("Press the hotkey once to start, and again to stop and transcribe")
               : RecordingSettingsPanel::tr("Hold the hotkey while you speak; releasing it transcribes");
}

} // namespace

RecordingSettingsPanel::RecordingSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_model(model), m_devices(new InputDevices(this)), m_monitor(new LevelMonitor(this))
{
    setObjectName(QStringLiteral("recordingSettings"));
    settingspanel::applyFieldStyle(this, look);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(label(tr("Microphone"), look, true));
    m_microphone = new QComboBox;
    m_microphone->setObjectName(QStringLiteral("microphoneCombo"));
    nameCombo(m_microphone, tr("Microphone"));
    // Together with the minimum length of 16 characters this sizes the combo independently of its
    // entries, so a long device description does not widen the panel.
    m_microphone->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_microphone->setMinimumContentsLength(16);
    // The row's data is the device id as bytes. The "System default" row carries an empty id, and
    // that is what the draft then holds for "no particular microphone".
    connect(m_microphone, &QComboBox::activated, this, [this](int index) {
        const QByteArray id = m_microphone->itemData(index).toByteArray();
        m_model.edit([&](SettingsDraft& d) { d.inputDevice = id; });
    });
    layout->addWidget(m_microphone);
    m_meter = new LevelMeterWidget;
    m_meter->setObjectName(QStringLiteral("inputLevelMeter"));
    layout->addWidget(m_meter);
    layout->addWidget(
        caption(tr("Speak to see the level; the meter listens only while settings are open"), look.caption));
    connect(m_monitor, &LevelMonitor::levelChanged, m_meter,
            [this](AudioLevel level) { m_meter->setLevel(level.rms, level.peak); });
    // The list is rebuilt first, then the meter is started directly. followChosenDevice would not
    // do here: it returns early when the monitor reports that it is running on the chosen id, and
    // a device change calls for a fresh start even then.
    connect(m_devices, &InputDevices::changed, this, [this] {
        rebuildDevices();
        // The chosen microphone may have come back, or the default moved, or the meter's stream
        // ended with a device that went.
        if (isVisible())
            m_monitor->start(m_model.draft().inputDevice);
    });

    layout->addSpacing(6);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(label(tr("Recording mode"), look, true));
    modeRow->addStretch();
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("recordingModeCombo"));
    nameCombo(m_mode, tr("Recording mode"));
    // The order of these two rows matters: refresh selects the mode by position, 0 for hold and 1
    // for toggle.
    m_mode->addItem(tr("Hold to talk"), recordingmode::rawValue(RecordingMode::hold));
    m_mode->addItem(tr("Press to start and stop"), recordingmode::rawValue(RecordingMode::toggle));
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const RecordingMode mode =
            recordingmode::fromRawValue(m_mode->itemData(index).toString()).value_or(RecordingMode::hold);
        m_model.edit([&](SettingsDraft& d) { d.recordingMode = mode; });
    });
    modeRow->addWidget(m_mode);
    layout->addLayout(modeRow);
    m_modeHint = caption({}, look.caption, QStringLiteral("recordingModeHint"));
    layout->addWidget(m_modeHint);

    layout->addSpacing(6);
    auto* pasteLastRow = new QHBoxLayout;
    pasteLastRow->addWidget(label(tr("Paste again"), look, true));
    pasteLastRow->addStretch();
    m_pasteLast = new QComboBox;
    m_pasteLast->setObjectName(QStringLiteral("pasteLastHotkeyCombo"));
    nameCombo(m_pasteLast, tr("Hotkey to paste the last transcription again"));
    // The empty text stands for "no hotkey". refresh looks up the same value when the draft has no
    // chord, so this row must stay.
    m_pasteLast->addItem(tr("No hotkey"), QString());
    for (const HotkeyType type : hotkey::allCases)
        m_pasteLast->addItem(hotkey::displayName(type), SettingsDraft::storedChord(type));
    // Any chord: recorded from the keys pressed next.
    const QString custom = hotkey::rawValue(HotkeyType::custom);
    m_pasteLast->addItem(hotkey::displayName(HotkeyType::custom), custom);
    // The row's text decides what happens. The custom row starts the recorder and leaves the draft
    // alone until a chord arrives. Otherwise the text is tried as a preset's raw value, then as a
    // chord in portable form. If neither reading succeeds, chord stays unset and the edit clears
    // the hotkey.
    connect(m_pasteLast, &QComboBox::activated, this, [this, custom](int index) {
        const QString stored = m_pasteLast->itemData(index).toString();
        if (stored == custom) {
            m_pasteLastRecorder->start();
            return;
        }
        std::optional<KeyChord> chord;
        if (const std::optional<HotkeyType> preset = hotkey::fromRawValue(stored))
            chord = KeyChord(*preset);
        else if (const Expected<KeyChord, QString> own = KeyChord::fromPortableText(stored))
            chord = own.value();
        m_model.edit([&](SettingsDraft& d) { d.pasteLastHotkey = chord; });
    });
    pasteLastRow->addWidget(m_pasteLast);
    layout->addLayout(pasteLastRow);
    m_pasteLastRecorder = new ChordRecorder;
    m_pasteLastRecorder->setObjectName(QStringLiteral("pasteLastRecorder"));
    connect(m_pasteLastRecorder, &ChordRecorder::recorded, this,
            [this](const KeyChord& chord) { m_model.edit([&](SettingsDraft& d) { d.pasteLastHotkey = chord; }); });
    // Picking the custom row moved the combo without changing the draft. After a cancelled
    // recording refresh puts the combo back on the row the draft still names.
    connect(m_pasteLastRecorder, &ChordRecorder::cancelled, this, &RecordingSettingsPanel::refresh);
    layout->addWidget(m_pasteLastRecorder);
    m_pasteLastError = caption({}, look.error, QStringLiteral("pasteLastHotkeyError"));
    layout->addWidget(m_pasteLastError);
    layout->addWidget(caption(tr("Pastes your last transcription once more where the cursor is; also in the tray "
                                 "menu"),
                              look.caption));

    layout->addSpacing(6);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(label(tr("Maximum length"), look, true));
    lengthRow->addStretch();
    m_maxLength = new QSpinBox;
    m_maxLength->setObjectName(QStringLiteral("maxLengthSpin"));
    m_maxLength->setAccessibleName(tr("Maximum length"));
    m_maxLength->setRange(1, SettingsDraft::kMaxMaxRecordingMinutes);
    m_maxLength->setSuffix(tr(" min"));
    // valueChanged also fires when code sets the value. Comparing with the draft first avoids an
    // edit that would change nothing.
    connect(m_maxLength, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (minutes != m_model.draft().maxRecordingMinutes)
            m_model.edit([&](SettingsDraft& d) { d.maxRecordingMinutes = minutes; });
    });
    lengthRow->addWidget(m_maxLength);
    layout->addLayout(lengthRow);
    m_maxLengthError = caption({}, look.error, QStringLiteral("maxLengthError"));
    layout->addWidget(m_maxLengthError);
    layout->addWidget(
        caption(tr("A longer recording stops by itself at this length and is transcribed"), look.caption));

    layout->addSpacing(6);
    m_soundCues = new QCheckBox(tr("Play a sound when recording starts and stops"));
    m_soundCues->setObjectName(QStringLiteral("soundCuesSwitch"));
    connect(m_soundCues, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.soundCues = on; }); });
    layout->addWidget(m_soundCues);

    // The device list is filled before refresh selects in it. The panel is normally not visible
    // yet at this point, so followChosenDevice returns at once and no capture stream is opened
    // until showEvent.
    connect(&m_model, &SettingsModel::changed, this, &RecordingSettingsPanel::refresh);
    rebuildDevices();
    refresh();
}

// isVisible() is already true when the show event is delivered, so followChosenDevice passes its
// own check and starts the meter here.
void RecordingSettingsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followChosenDevice();
}

// Stopping the monitor ends the capture while the panel is hidden. The meter is set to zero as
// well, or it would keep the last level and show it when the panel comes back.
void RecordingSettingsPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_monitor->stop();
    m_meter->setLevel(0, 0);
}

// Makes the monitor listen to the draft's microphone. refresh calls it on every model change, so
// it does nothing while hidden or when the right device is already running; editing an unrelated
// setting does not interrupt the meter.
void RecordingSettingsPanel::followChosenDevice()
{
    if (!isVisible())
        return;
    const QByteArray& chosen = m_model.draft().inputDevice;
    if (m_monitor->isRunning() && m_monitor->deviceId() == chosen)
        return;
    // A start that fails is logged and nothing more. As isRunning() is then false, the next
    // refresh or show tries again.
    m_monitor->start(chosen);
    if (!m_monitor->isRunning())
        qCInfo(lcSettings) << "The input meter has no microphone to measure";
}

// Fills the combo from the current devices while keeping the draft's choice selected. For example,
// with "c" chosen and only "a" and "b" present, the rows are the default, a, b and "c (not
// connected)", and row 3 is selected.
void RecordingSettingsPanel::rebuildDevices()
{
    const QByteArray chosen = m_model.draft().inputDevice;
    // clear, addItem and setCurrentIndex all move the current index; the blocker keeps those
    // intermediate steps from being signalled.
    const QSignalBlocker blocker(m_microphone);
    m_microphone->clear();
    m_microphone->addItem(tr("System default"), QByteArray());
    // An empty choice is already covered by the default row, so no "not connected" row is needed
    // for it.
    bool listed = chosen.isEmpty();
    for (const InputDevice& device : InputDevices::list()) {
        m_microphone->addItem(device.description, device.id);
        // The id as a tooltip tells apart two devices with the same description. count() - 1 is
        // the row just added.
        m_microphone->setItemData(m_microphone->count() - 1, QString::fromUtf8(device.id), Qt::ToolTipRole);
        listed = listed || device.id == chosen;
    }
    // A chosen microphone that is unplugged stays the choice; the default records meanwhile.
    if (!listed)
        m_microphone->addItem(tr("%1 (not connected)").arg(QString::fromUtf8(chosen)), chosen);
    m_microphone->setCurrentIndex(std::max(0, m_microphone->findData(chosen)));
}

// Runs on each change of the model and copies the draft into the widgets, with signals blocked
// where a widget would report the change as the user's. It also lets the meter follow a newly
// chosen microphone.
void RecordingSettingsPanel::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    // The draft can name a device the combo has no row for; the rebuild then adds one, marked as
    // not connected if the device is absent.
    if (m_microphone->findData(draft.inputDevice) < 0)
        rebuildDevices();
    {
        const QSignalBlocker blocker(m_microphone);
        m_microphone->setCurrentIndex(std::max(0, m_microphone->findData(draft.inputDevice)));
    }
    followChosenDevice();
    {
        const QSignalBlocker modeBlocker(m_mode);
        m_mode->setCurrentIndex(draft.recordingMode == RecordingMode::toggle ? 1 : 0);
        const QSignalBlocker pasteLastBlocker(m_pasteLast);
        // With no hotkey this is the empty text, which the "No hotkey" row always matches. The
        // branch that adds a row is therefore reached only when pasteLastHotkey has a value, which
        // makes its dereference valid. A row added there stays in the combo for as long as the
        // panel lives.
        const QString stored = draft.pasteLastHotkey ? SettingsDraft::storedChord(*draft.pasteLastHotkey) : QString();
        // A chord of the user's own (from the file, or recorded) gets its row.
        if (m_pasteLast->findData(stored) < 0)
            m_pasteLast->addItem(draft.pasteLastHotkey->displayName(), stored);
        m_pasteLast->setCurrentIndex(std::max(0, m_pasteLast->findData(stored)));
        const QSignalBlocker lengthBlocker(m_maxLength);
        // The spin box clamps to its range, from 1 to kMaxMaxRecordingMinutes. With signals
        // blocked, a clamped value is displayed but not written to the draft.
        m_maxLength->setValue(draft.maxRecordingMinutes);
        const QSignalBlocker cuesBlocker(m_soundCues);
        m_soundCues->setChecked(draft.soundCues);
    }
    m_modeHint->setText(modeHint(draft.recordingMode));
    // The model names the problems as texts, an empty one meaning there is none; each error label
    // is shown exactly when its text is not empty.
    const SettingsDraft::Problems problems = m_model.problems();
    m_maxLengthError->setText(problems.maxRecordingMinutes);
    m_maxLengthError->setVisible(!problems.maxRecordingMinutes.isEmpty());
    m_pasteLastError->setText(problems.pasteLastHotkey);
    m_pasteLastError->setVisible(!problems.pasteLastHotkey.isEmpty());
}

} // namespace dictra
