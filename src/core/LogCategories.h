// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The logging categories of the modules that build on the core, each defined once in
// LogCategories.cpp. Every name reads "dictra.<module>" or "dictra.<module>.<part>", so that
// QT_LOGGING_RULES="dictra.history=false" silences one module and "dictra.*.debug=true" turns on
// the debug lines of all. The platform backends define theirs, in the same scheme, next to their
// code ("dictra.keys.x11", "dictra.inject.wayland", ...).
namespace dictra {

Q_DECLARE_LOGGING_CATEGORY(lcApp)           // dictra.app: start-up, windows, models, wiring
Q_DECLARE_LOGGING_CATEGORY(lcInstance)      // dictra.app.instance: the single instance and its socket
Q_DECLARE_LOGGING_CATEGORY(lcRecovery)      // dictra.app.recovery: unsent dictations found at start
Q_DECLARE_LOGGING_CATEGORY(lcTrace)         // dictra.trace: the "[DictraDesk] ..." lines on standard output
Q_DECLARE_LOGGING_CATEGORY(lcController)    // dictra.controller: one dictation from key to text
Q_DECLARE_LOGGING_CATEGORY(lcTranscription) // dictra.transcription: requests to the service
Q_DECLARE_LOGGING_CATEGORY(lcModels)        // dictra.transcription.models: model checks and switches
Q_DECLARE_LOGGING_CATEGORY(lcOptions)       // dictra.transcription.options
Q_DECLARE_LOGGING_CATEGORY(lcHistory)       // dictra.history
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)        // dictra.hotkey
Q_DECLARE_LOGGING_CATEGORY(lcOutput)        // dictra.output
Q_DECLARE_LOGGING_CATEGORY(lcChords)        // dictra.output.chords
Q_DECLARE_LOGGING_CATEGORY(lcText)          // dictra.text: the user's replacements
Q_DECLARE_LOGGING_CATEGORY(lcApiKey)        // dictra.apikey: the API key's store
Q_DECLARE_LOGGING_CATEGORY(lcCapture)       // dictra.audio.capture
Q_DECLARE_LOGGING_CATEGORY(lcCodec)         // dictra.audio.codec
Q_DECLARE_LOGGING_CATEGORY(lcCues)          // dictra.audio.cues
Q_DECLARE_LOGGING_CATEGORY(lcDevices)       // dictra.audio.devices
Q_DECLARE_LOGGING_CATEGORY(lcLevel)         // dictra.audio.level
Q_DECLARE_LOGGING_CATEGORY(lcPulseLevel)    // dictra.audio.level.pulse
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)       // dictra.audio.monitor
Q_DECLARE_LOGGING_CATEGORY(lcRecorder)      // dictra.audio.recorder
Q_DECLARE_LOGGING_CATEGORY(lcWriter)        // dictra.audio.writer
Q_DECLARE_LOGGING_CATEGORY(lcAutostart)     // dictra.ui.autostart
Q_DECLARE_LOGGING_CATEGORY(lcIcons)         // dictra.ui.icons
Q_DECLARE_LOGGING_CATEGORY(lcPalette)       // dictra.ui.palette
Q_DECLARE_LOGGING_CATEGORY(lcPill)          // dictra.ui.pill
Q_DECLARE_LOGGING_CATEGORY(lcDashboard)     // dictra.ui.dashboard
Q_DECLARE_LOGGING_CATEGORY(lcLive)          // dictra.live: live transcription (socket, samples, fallback)
Q_DECLARE_LOGGING_CATEGORY(lcCleanup)       // dictra.cleanup: the clean-up by a chat model
Q_DECLARE_LOGGING_CATEGORY(lcApiKeyWindow)  // dictra.ui.apikey
Q_DECLARE_LOGGING_CATEGORY(lcSettings)      // dictra.ui.settings

} // namespace dictra
