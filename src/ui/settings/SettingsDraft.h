// SPDX-License-Identifier: MIT
#pragma once

#include "core/controller/DictationController.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/KeyChord.h"
#include "core/output/OutputDispatcher.h"
#include "core/output/PasteChords.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QByteArray>
#include <QString>

namespace dictra {

class APIKeyStore;
class Settings;

// The editable copy of the settings that a settings surface holds while it is open. Edits
// reach the stores only through save(); load() replaces every unsaved change. This struct is the
// one list of the settings both surfaces edit: a new setting is a member here plus its lines in
// load(), save() and resetToDefaults().
struct SettingsDraft {
    QString apiKey;
    KeyChord hotkey = HotkeyType::controlSpace; // a preset's chord or the user's own
    OutputMode outputMode = OutputMode::paste;
    // Codes of transcriptionoptions::languages() joined by commas ("de,en"), or "auto".
    QString language = QString::fromLatin1(transcriptionoptions::kDefaultLanguage);
    QString vocabulary; // "Words and names to recognise"
    QString model = QString::fromLatin1(transcriptionmodels::kOpenAiModel);
    QString serviceAddress; // the stored "apiBaseURL"; empty for the default service
    PasteChordSettings pasteChords;
    bool restoreClipboard = false;
    bool liveTranscription = false; // "Show words as I speak"
    bool launchAtLogin = false;
    QByteArray inputDevice; // the chosen microphone's id; empty for the system default
    RecordingMode recordingMode = RecordingMode::hold;
    // The chord that pastes the last transcription again; none when no hotkey is chosen for it.
    std::optional<KeyChord> pasteLastHotkey;
    bool soundCues = false;
    int maxRecordingMinutes = DictationController::kDefaultMaxMinutes;
    // The user's replacements and snippets in their stored form (core/text/TextRules.h).
    QString replacements;
    QString snippets;
    bool cleanupEnabled = false;                         // "Tidy my dictation"
    bool editEnabled = false;                            // "Edit selection by voice"
    QString cleanupAddress;                              // the stored "cleanupBaseURL"; empty: the transcription's
    QString cleanupModel = QStringLiteral("gpt-6-luna"); // the chat model that tidies
    // The clean-up's style: the default one (a cleanup::styleKey), the styles per application
    // ("application => style" a line) and the user's own instructions for the "own" style.
    QString cleanupStyle = QStringLiteral("natural");
    QString appStyles;
    QString styleInstructions;

    static constexpr int kMaxMaxRecordingMinutes = DictationController::kMaxMaxMinutes;

    enum class KeyOutcome {
        untouched, // the field was empty: the stored key stays as it is
        stored,
        refused, // the secure store would not take it
        keyringLocked,
        noKeyring, // no keyring service is running
    };
    struct SaveOutcome {
        KeyOutcome key = KeyOutcome::untouched;
        bool autostartFailed = false; // the autostart entry could not be written or removed
    };
    // What keeps a field from being saved; empty texts when all is well.
    struct Problems {
        QString serviceAddress;
        QString model;
        QString maxRecordingMinutes;
        QString cleanupAddress;
        QString cleanupModel;
        QString pasteLastHotkey;
        QString styleInstructions;
        bool any() const
        {
            return !serviceAddress.isEmpty() || !model.isEmpty() || !maxRecordingMinutes.isEmpty() ||
                   !cleanupAddress.isEmpty() || !cleanupModel.isEmpty() || !pasteLastHotkey.isEmpty() ||
                   !styleInstructions.isEmpty();
        }
    };

    // The settings, and whether the autostart entry is there. Not the key (left empty): reading
    // it may wait on the keyring, so it is read on a worker thread (APIKeyStore::loadInBackground)
    // and set when it comes.
    static SettingsDraft load(const Settings& settings);
    // How a chord is stored: a preset's raw value ("opt+space") or the chord's portable text.
    static QString storedChord(const KeyChord& chord);

    Problems validate() const;

    // Writes, in this order and each regardless of the one before: the key (only when the field
    // is not empty, exactly as typed), the hotkey, the output mode, then language, vocabulary,
    // model, service address (the last two only when valid), paste chords, clipboard restore,
    // start at login (the preference and the autostart entry), then the microphone, the recording
    // mode, the paste-again hotkey (when it is not the dictation's), sound cues, the maximum length (when valid), the
    // replacements and snippets (their readable lines), the clean-up's switch, address and model (the last two when
    // valid), and its styles (the own instructions when valid). Whatever uses a setting hears of its change through
    // Settings::changed.
    SaveOutcome save(Settings& settings, APIKeyStore& keys) const;

    // Every setting but the key, the replacements, the snippets, the styles per application and the own style
    // instructions (the user's own lists, which a reset would throw away) back to its default (the settings
    // table's). Writes nothing.
    void resetToDefaults();

    bool operator==(const SettingsDraft& other) const = default;
};

} // namespace dictra
