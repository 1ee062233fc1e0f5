#pragma once

#include "core/hotkey/HotkeyType.h"
#include "core/output/OutputDispatcher.h"

#include <QString>

namespace dictra {

class APIKeyStore;
class HotkeyManager;

// The editable copy of the settings that a settings surface holds while it is open. Edits
// reach the stores only through save(); load() replaces every unsaved change.
struct SettingsDraft {
    QString apiKey;
    HotkeyType hotkey = HotkeyType::controlSpace;
    OutputMode outputMode = OutputMode::paste;

    enum class KeyOutcome {
        untouched, // the field was empty: the stored key stays as it is
        stored,
        refused, // the secure store would not take it
    };

    // The key from the key store (empty when none), the hotkey in force in the running monitor
    // and the output mode of the preference.
    static SettingsDraft load(const HotkeyManager& hotkeys, const APIKeyStore& keys);

    // Writes, in this order and each regardless of the one before: the key (only when the field
    // is not empty, exactly as typed), the hotkey, the output mode.
    KeyOutcome save(HotkeyManager& hotkeys, APIKeyStore& keys) const;

    // Control + Space and paste; the key field stays as it is. Writes nothing.
    void resetToDefaults();

    bool operator==(const SettingsDraft& other) const = default;
};

} // namespace dictra
