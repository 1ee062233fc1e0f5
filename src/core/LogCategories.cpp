// SPDX-License-Identifier: MIT
#include "LogCategories.h"

namespace dictra {

// Defines the category objects that the header declares, so that a log statement in another source
// file links against the function made here. Each macro expands to a function returning a static
// QLoggingCategory, built on its first call, with the string that filter rules are matched
// against. Declaration and definition must keep the same identifier, or the link fails. Without
// rules a category lets debug lines through, except lcCodec: its QtWarningMsg threshold leaves
// debug and info off until a rule turns them on.
Q_LOGGING_CATEGORY(lcApp, "dictra.app")
Q_LOGGING_CATEGORY(lcInstance, "dictra.app.instance")
Q_LOGGING_CATEGORY(lcRecovery, "dictra.app.recovery")
Q_LOGGING_CATEGORY(lcTrace, "dictra.trace")
Q_LOGGING_CATEGORY(lcController, "dictra.controller")
Q_LOGGING_CATEGORY(lcTranscription, "dictra.transcription")
Q_LOGGING_CATEGORY(lcModels, "dictra.transcription.models")
Q_LOGGING_CATEGORY(lcOptions, "dictra.transcription.options")
Q_LOGGING_CATEGORY(lcHistory, "dictra.history")
Q_LOGGING_CATEGORY(lcHotkey, "dictra.hotkey")
Q_LOGGING_CATEGORY(lcOutput, "dictra.output")
Q_LOGGING_CATEGORY(lcChords, "dictra.output.chords")
Q_LOGGING_CATEGORY(lcText, "dictra.text")
Q_LOGGING_CATEGORY(lcApiKey, "dictra.apikey")
Q_LOGGING_CATEGORY(lcCapture, "dictra.audio.capture")
Q_LOGGING_CATEGORY(lcCodec, "dictra.audio.codec", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCues, "dictra.audio.cues")
Q_LOGGING_CATEGORY(lcDevices, "dictra.audio.devices")
Q_LOGGING_CATEGORY(lcLevel, "dictra.audio.level")
Q_LOGGING_CATEGORY(lcPulseLevel, "dictra.audio.level.pulse")
Q_LOGGING_CATEGORY(lcMonitor, "dictra.audio.monitor")
Q_LOGGING_CATEGORY(lcRecorder, "dictra.audio.recorder")
Q_LOGGING_CATEGORY(lcWriter, "dictra.audio.writer")
Q_LOGGING_CATEGORY(lcAutostart, "dictra.ui.autostart")
Q_LOGGING_CATEGORY(lcIcons, "dictra.ui.icons")
Q_LOGGING_CATEGORY(lcPalette, "dictra.ui.palette")
Q_LOGGING_CATEGORY(lcPill, "dictra.ui.pill")
Q_LOGGING_CATEGORY(lcDashboard, "dictra.ui.dashboard")
Q_LOGGING_CATEGORY(lcApiKeyWindow, "dictra.ui.apikey")
Q_LOGGING_CATEGORY(lcSettings, "dictra.ui.settings")
Q_LOGGING_CATEGORY(lcLive, "dictra.live")
Q_LOGGING_CATEGORY(lcCleanup, "dictra.cleanup")

} // namespace dictra
