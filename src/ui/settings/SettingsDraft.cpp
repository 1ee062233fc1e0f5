// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsDraft.h"

#include "core/APIKeyStore.h"
#include "core/cleanup/CleanupStyle.h"
#include "core/settings/Settings.h"
#include "core/text/TextRules.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"
#include "ui/common/Autostart.h"

#include <QCoreApplication>

namespace dictra {

namespace {

// Carries settings between their store and an editable copy, checking values on the way back.
// load() builds a draft from the store and leaves the key empty; validate() turns bad fields into
// messages without changing anything. save() runs validate() itself and leaves out just the fields
// it reports, so one bad field does not hold back the others and a caller need not validate first.
// resetToDefaults() goes through load() again with a source of defaults, so the draft is filled in
// one place.
QString tr(const char* text)
{
    // lupdate files these texts under the enclosing scope, so that is their context.
    return QCoreApplication::translate("dictra::SettingsDraft", text);
}

} // namespace

QString SettingsDraft::storedChord(const KeyChord& chord)
{
    // The preset lookup comes first, so a chord the user recorded that equals a preset is stored
    // under the preset's own value, not as chord text.
    const std::optional<HotkeyType> preset = hotkey::presetOf(chord);
    return preset ? hotkey::rawValue(*preset) : chord.toPortableText();
}

SettingsDraft SettingsDraft::load(const Settings& settings)
{
    SettingsDraft draft;
    draft.hotkey = settings.hotkey();
    draft.outputMode = settings.outputMode();
    const QString language = settings.text(Setting::transcriptionLanguage);
    const QStringList codes = transcriptionoptions::parseLanguages(language);
    // The automatic value is kept as it stands and bypasses the code list. Any other text is
    // replaced by its parsed codes joined again, and text that yields no code falls back to the
    // default language.
    draft.language = language == QLatin1String(transcriptionoptions::kAutomaticLanguage) ? language
                     : codes.isEmpty() ? QString::fromLatin1(transcriptionoptions::kDefaultLanguage)
                                       : transcriptionoptions::joinLanguages(codes);
    draft.vocabulary = settings.text(Setting::transcriptionPrompt);
    draft.model = settings.effectiveModel();
    // The field stays empty for the default service (its placeholder names it).
    const QString address = settings.text(Setting::apiBaseUrl);
    // The comparison is exact: a stored address that differs from the default in a single
    // character is shown in the field as the user's own.
    draft.serviceAddress =
        address == settingstable::entry(Setting::apiBaseUrl).defaultValue.toString() ? QString() : address;
    draft.pasteChords = settings.pasteChords();
    draft.restoreClipboard = settings.flag(Setting::restoreClipboard);
    // With the settings file as source, the autostart entry itself decides, since it can be
    // changed outside the application. Any other source gives its own flag, so a reset shows the
    // default and not the state of this machine.
    draft.launchAtLogin =
        settings.source() == Settings::Source::file ? autostartEnabled() : settings.flag(Setting::launchAtLogin);
    draft.inputDevice = settings.inputDevice();
    draft.recordingMode = settings.recordingMode();
    draft.pasteLastHotkey = settings.pasteLastHotkey();
    draft.soundCues = settings.flag(Setting::soundCues);
    draft.maxRecordingMinutes = settings.integer(Setting::maxRecordingMinutes);
    draft.replacements = settings.text(Setting::replacements);
    draft.snippets = settings.text(Setting::snippets);
    draft.liveTranscription = settings.flag(Setting::liveTranscription);
    draft.cleanupEnabled = settings.flag(Setting::cleanupEnabled);
    draft.editEnabled = settings.flag(Setting::editEnabled);
    draft.cleanupAddress = settings.text(Setting::cleanupBaseUrl);
    draft.cleanupModel = settings.text(Setting::cleanupModel);
    const cleanup::StyleSettings styles = settings.cleanupStyles();
    // The draft holds the style as its text key; save() turns it back through styleFromKey().
    draft.cleanupStyle = cleanup::styleKey(styles.fallback);
    draft.appStyles = styles.appStyles;
    draft.styleInstructions = styles.instructions;
    return draft;
}

SettingsDraft::Problems SettingsDraft::validate() const
{
    Problems problems;
    const QString address = serviceAddress.trimmed();
    // A blank address is valid, as it stands for the default service. The check uses the trimmed
    // text because save() stores the trimmed text.
    if (!address.isEmpty()) {
        const auto endpoint = TranscriptionManager::endpointFor(address);
        if (!endpoint)
            problems.serviceAddress = endpoint.error();
    }
    if (!transcriptionoptions::isValidModel(model.trimmed()))
        problems.model = tr("A model name is 1 to 100 letters, digits and . _ - : / (no spaces)");
    // Both ends are allowed: 1 and kMaxMaxRecordingMinutes pass, while 0 and
    // kMaxMaxRecordingMinutes + 1 are reported.
    if (maxRecordingMinutes < 1 || maxRecordingMinutes > kMaxMaxRecordingMinutes)
        problems.maxRecordingMinutes = tr("The maximum length is 1 to %1 minutes").arg(kMaxMaxRecordingMinutes);
    // Blank is valid here too and means the transcription's address; anything else must pass the
    // same endpoint check as the service address.
    if (const QString cleanup = cleanupAddress.trimmed(); !cleanup.isEmpty()) {
        const auto endpoint = TranscriptionManager::endpointFor(cleanup);
        if (!endpoint)
            problems.cleanupAddress = endpoint.error();
    }
    if (!transcriptionoptions::isValidModel(cleanupModel.trimmed()))
        problems.cleanupModel = tr("A model name is 1 to 100 letters, digits and . _ - : / (no spaces)");
    // An empty optional never equals a chord, so having no paste-again hotkey passes. The
    // comparison is with the draft's hotkey, so it also catches a clash between two edits not yet
    // saved.
    if (pasteLastHotkey == hotkey)
        problems.pasteLastHotkey = tr("%1 is already the hotkey of Dictation").arg(hotkey.displayName());
    // The length is taken after trimming, so outer blanks do not count against the limit, and a
    // text of exactly the limit passes.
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
    // Errors without a case of their own end up as a plain refusal, so a new SaveError compiles
    // and gets the general message until it has a case here.
    default:
        return SettingsDraft::KeyOutcome::refused;
    }
}

} // namespace

SettingsDraft::SaveOutcome SettingsDraft::save(Settings& settings, APIKeyStore& keys) const
{
    SaveOutcome outcome;
    // The key is tested untrimmed: only a truly empty field leaves the outcome at untouched. A
    // failure is recorded in the outcome and the settings below are still written.
    if (!apiKey.isEmpty())
        outcome.key = keyOutcomeOf(keys.save(apiKey));
    settings.setHotkey(hotkey);
    settings.setOutputMode(outputMode);

    // Validation looks at the draft alone, so the writes above do not affect it. A field with a
    // problem is skipped below, and the store keeps its former value.
    const Problems problems = validate();
    settings.setValue(Setting::transcriptionLanguage, language);
    // The limit holds for the text as typed; the stored text is that text without its outer blanks.
    settings.setValue(Setting::transcriptionPrompt,
                      transcriptionoptions::capped(vocabulary, transcriptionoptions::kMaxPromptLength).trimmed());
    if (problems.model.isEmpty())
        settings.setValue(Setting::transcriptionModel, model.trimmed());
    if (problems.serviceAddress.isEmpty())
        settings.setValue(Setting::apiBaseUrl, serviceAddress.trimmed());
    settings.setPasteChords(pasteChords);
    settings.setValue(Setting::restoreClipboard, restoreClipboard);
    settings.setValue(Setting::liveTranscription, liveTranscription);
    settings.setValue(Setting::launchAtLogin, launchAtLogin);
    // The entry is touched only when its state differs from the wish, so saving an unrelated
    // setting does not rewrite it and cannot report a failure. The preference above stays stored
    // even when this step fails.
    if (launchAtLogin != autostartEnabled())
        outcome.autostartFailed = !setAutostartEnabled(launchAtLogin);
    settings.setInputDevice(inputDevice);
    settings.setRecordingMode(recordingMode);
    // No chord is stored as an empty text.
    if (problems.pasteLastHotkey.isEmpty())
        settings.setValue(Setting::pasteLastHotkey, pasteLastHotkey ? storedChord(*pasteLastHotkey) : QString());
    settings.setValue(Setting::soundCues, soundCues);
    if (problems.maxRecordingMinutes.isEmpty())
        settings.setValue(Setting::maxRecordingMinutes, maxRecordingMinutes);
    // Parsing and formatting again stores the rules in their standard form, so the stored text can
    // differ from what was typed.
    settings.setValue(Setting::replacements, textrules::format(textrules::rulesOf(replacements)));
    settings.setValue(Setting::snippets, textrules::format(textrules::rulesOf(snippets)));
    settings.setValue(Setting::cleanupEnabled, cleanupEnabled);
    settings.setValue(Setting::editEnabled, editEnabled);
    if (problems.cleanupAddress.isEmpty())
        settings.setValue(Setting::cleanupBaseUrl, cleanupAddress.trimmed());
    if (problems.cleanupModel.isEmpty())
        settings.setValue(Setting::cleanupModel, cleanupModel.trimmed());
    // A key that names no known style is stored as the default style, so the store receives only
    // keys that styleKey() produces.
    settings.setValue(Setting::cleanupStyle,
                      cleanup::styleKey(cleanup::styleFromKey(cleanupStyle).value_or(cleanup::kDefaultStyle)));
    settings.setValue(Setting::appStyles, cleanup::AppStyleTable::parse(appStyles).format());
    if (problems.styleInstructions.isEmpty())
        settings.setValue(Setting::cleanupStyleInstructions, styleInstructions.trimmed());
    return outcome;
}

void SettingsDraft::resetToDefaults()
{
    // These copies must be taken before the assignment below, which replaces every member. A new
    // member that a reset should spare needs a copy here and its restore afterwards; without them
    // it goes back to its default.
    const QString keptKey = apiKey;
    const QString keptReplacements = replacements;
    const QString keptSnippets = snippets;
    const QString keptAppStyles = appStyles;
    const QString keptInstructions = styleInstructions;
    *this = load(Settings(Settings::Source::defaults));
    apiKey = keptKey;
    replacements = keptReplacements;
    snippets = keptSnippets;
    appStyles = keptAppStyles;
    styleInstructions = keptInstructions;
}

} // namespace dictra
