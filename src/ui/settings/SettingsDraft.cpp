// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsDraft.h"

#include "audio/InputDevices.h"
#include "audio/SoundCues.h"
#include "core/APIKeyStore.h"
#include "core/Preferences.h"
#include "core/cleanup/CleanupStyle.h"
#include "core/controller/DictationController.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/text/TextRules.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"
#include "ui/common/Autostart.h"

#include <QCoreApplication>

namespace dictra {

static_assert(SettingsDraft::kDefaultMaxRecordingMinutes == DictationController::kDefaultMaxMinutes);
static_assert(SettingsDraft::kMaxMaxRecordingMinutes == DictationController::kMaxMaxMinutes);

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString tr(const char* text)
{
    // lupdate files these texts under the enclosing scope, so that is their context.
    return QCoreApplication::translate("dictra::SettingsDraft", text);
}

} // namespace

SettingsDraft SettingsDraft::load(const HotkeyManager& hotkeys)
{
    SettingsDraft draft;
    draft.hotkey = hotkeys.currentHotkey();
    draft.outputMode = outputmode::current();
    const QString language = prefs::transcriptionLanguage();
    const QStringList codes = transcriptionoptions::parseLanguages(language);
    draft.language = language == QLatin1String(prefs::kAutomaticLanguage) ? language
                     : codes.isEmpty()                                    ? key(prefs::kDefaultTranscriptionLanguage)
                                                                          : transcriptionoptions::joinLanguages(codes);
    draft.vocabulary = prefs::transcriptionPrompt();
    draft.model = transcriptionmodels::effective(prefs::transcriptionModel(), servicekind::current());
    draft.serviceAddress = prefs::readText(key(prefs::kApiBaseUrl)).value_or(QString());
    draft.pasteChords = PasteChordSettings::load();
    draft.restoreClipboard = prefs::restoreClipboard();
    draft.liveTranscription = prefs::liveTranscription();
    draft.launchAtLogin = autostartEnabled();
    draft.inputDevice = InputDevices::storedChoice();
    draft.recordingMode = hotkeys.recordingMode();
    draft.soundCues = SoundCues::enabledInPreferences();
    draft.maxRecordingMinutes = int(DictationController::maximumLengthFromPreferences().count());
    draft.replacements = prefs::readText(key(prefs::kReplacements)).value_or(QString());
    draft.snippets = prefs::readText(key(prefs::kSnippets)).value_or(QString());
    draft.cleanupEnabled = prefs::cleanupEnabled();
    draft.cleanupAddress = prefs::readText(key(prefs::kCleanupBaseUrl)).value_or(QString());
    draft.cleanupModel = prefs::cleanupModel();
    const cleanup::StyleSettings styles = cleanup::styleSettingsFromPreferences();
    draft.cleanupStyle = cleanup::styleKey(styles.fallback);
    draft.appStyles = styles.appStyles;
    draft.styleInstructions = styles.instructions;
    return draft;
}

SettingsDraft::Problems SettingsDraft::validate() const
{
    Problems problems;
    const QString address = serviceAddress.trimmed();
    if (!address.isEmpty()) {
        const auto endpoint = TranscriptionManager::endpointFor(address);
        if (!endpoint)
            problems.serviceAddress = endpoint.error();
    }
    if (!transcriptionoptions::isValidModel(model.trimmed()))
        problems.model = tr("A model name is 1 to 100 letters, digits and . _ - : / (no spaces)");
    if (maxRecordingMinutes < 1 || maxRecordingMinutes > kMaxMaxRecordingMinutes)
        problems.maxRecordingMinutes = tr("The maximum length is 1 to %1 minutes").arg(kMaxMaxRecordingMinutes);
    if (const QString cleanup = cleanupAddress.trimmed(); !cleanup.isEmpty()) {
        const auto endpoint = TranscriptionManager::endpointFor(cleanup);
        if (!endpoint)
            problems.cleanupAddress = endpoint.error();
    }
    if (!transcriptionoptions::isValidModel(cleanupModel.trimmed()))
        problems.cleanupModel = tr("A model name is 1 to 100 letters, digits and . _ - : / (no spaces)");
    if (styleInstructions.trimmed().size() > cleanup::kMaxInstructionsLength)
        problems.styleInstructions =
            tr("Your instructions are longer than %1 characters").arg(cleanup::kMaxInstructionsLength);
    return problems;
}

namespace {

SettingsDraft::KeyOutcome keyOutcomeOf(const APIKeyStore::SaveResult& saved)
{
    if (saved)
        return SettingsDraft::KeyOutcome::stored;
    switch (saved.error()) {
    case APIKeyStore::SaveError::locked:
        return SettingsDraft::KeyOutcome::keyringLocked;
    case APIKeyStore::SaveError::unavailable:
        return SettingsDraft::KeyOutcome::noKeyring;
    default:
        return SettingsDraft::KeyOutcome::refused;
    }
}

} // namespace

SettingsDraft::SaveOutcome SettingsDraft::save(HotkeyManager& hotkeys, APIKeyStore& keys) const
{
    SaveOutcome outcome;
    if (!apiKey.isEmpty())
        outcome.key = keyOutcomeOf(keys.save(apiKey));
    hotkeys.setHotkey(hotkey);
    prefs::writeText(key(prefs::kOutputMode), outputmode::rawValue(outputMode));

    const Problems problems = validate();
    prefs::writeText(key(prefs::kTranscriptionLanguage), language);
    // The limit holds for the text as typed; the stored text is that text without its outer blanks.
    prefs::writeText(key(prefs::kTranscriptionPrompt),
                     prefs::capped(vocabulary, prefs::kMaxTranscriptionPromptLength).trimmed());
    if (problems.model.isEmpty())
        prefs::writeText(key(prefs::kTranscriptionModel), model.trimmed());
    if (problems.serviceAddress.isEmpty()) {
        if (serviceAddress.trimmed().isEmpty())
            prefs::remove(key(prefs::kApiBaseUrl));
        else
            prefs::writeText(key(prefs::kApiBaseUrl), serviceAddress.trimmed());
    }
    pasteChords.save();
    prefs::writeFlag(key(prefs::kRestoreClipboard), restoreClipboard);
    prefs::writeFlag(key(prefs::kLiveTranscription), liveTranscription);
    prefs::writeFlag(key(prefs::kLaunchAtLogin), launchAtLogin);
    if (launchAtLogin != autostartEnabled())
        outcome.autostartFailed = !setAutostartEnabled(launchAtLogin);
    InputDevices::storeChoice(inputDevice);
    hotkeys.setRecordingMode(recordingMode);
    SoundCues::setEnabledInPreferences(soundCues);
    if (problems.maxRecordingMinutes.isEmpty())
        prefs::writeText(key(DictationController::kMaxLengthKey), QString::number(maxRecordingMinutes));
    prefs::writeText(key(prefs::kReplacements), textrules::format(textrules::rulesOf(replacements)));
    prefs::writeText(key(prefs::kSnippets), textrules::format(textrules::rulesOf(snippets)));
    prefs::writeFlag(key(prefs::kCleanupEnabled), cleanupEnabled);
    if (problems.cleanupAddress.isEmpty()) {
        if (cleanupAddress.trimmed().isEmpty())
            prefs::remove(key(prefs::kCleanupBaseUrl));
        else
            prefs::writeText(key(prefs::kCleanupBaseUrl), cleanupAddress.trimmed());
    }
    if (problems.cleanupModel.isEmpty())
        prefs::writeText(key(prefs::kCleanupModel), cleanupModel.trimmed());
    prefs::writeText(key(cleanup::kDefaultStyleKey),
                     cleanup::styleKey(cleanup::styleFromKey(cleanupStyle).value_or(cleanup::kDefaultStyle)));
    prefs::writeText(key(cleanup::kAppStylesKey), cleanup::AppStyleTable::parse(appStyles).format());
    if (problems.styleInstructions.isEmpty())
        prefs::writeText(key(cleanup::kInstructionsKey), styleInstructions.trimmed());
    return outcome;
}

void SettingsDraft::resetToDefaults()
{
    SettingsDraft defaults;
    defaults.apiKey = apiKey;
    defaults.replacements = replacements;
    defaults.snippets = snippets;
    defaults.appStyles = appStyles;
    defaults.styleInstructions = styleInstructions;
    *this = defaults;
}

} // namespace dictra
