// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/hotkey/KeyChord.h"

#include <QList>
#include <QString>
#include <variant>

namespace dictra {

// How a hotkey records: held down for the length of the dictation, or pressed once to start
// and once more to stop.
enum class RecordingMode { hold, toggle };

namespace recordingmode {
QString rawValue(RecordingMode mode);                          // "hold", "toggle"
std::optional<RecordingMode> fromRawValue(const QString& raw); // exact match only
} // namespace recordingmode

// One thing a hotkey does, by a name that never changes ("dictate"), with its chord and whether it
// is held or pressed to toggle.
struct HotkeyAction {
    QString name;
    QString label; // what the user reads ("Dictation")
    KeyChord chord = HotkeyType::controlSpace;
    RecordingMode mode = RecordingMode::hold;

    bool operator==(const HotkeyAction& other) const = default;
};

// The named hotkey actions and the chords kept for something else (presets), each chord used
// once: a chord another action or a preset uses is refused with a message naming its owner.
// A chord matches when its modifiers are held exactly (no more, no fewer) and then its key is
// pressed; the Fn key, which has no key to go with it, matches while it is held. An empty chord
// is refused.
class HotkeyActions {
public:
    using Result = Expected<std::monostate, QString>;

    static constexpr auto kDictate = "dictate";
    // Pastes the last transcription again; set off once per press of its chord.
    static constexpr auto kPasteLast = "pasteLast";
    // Edits the selected text by a spoken instruction; held or toggled as dictation is.
    static constexpr auto kEditSelection = "editSelection";
    // The actions of the application today: dictation on Control + Space, held.
    static HotkeyActions standard();

    const QList<HotkeyAction>& actions() const { return m_actions; }
    const HotkeyAction* find(const QString& name) const;

    // Adds an action; refused when the name is taken or the chord is in use.
    Result add(const HotkeyAction& action);
    // Gives the action another chord; refused for an unknown action or a chord in use elsewhere.
    Result setChord(const QString& name, const KeyChord& chord);
    // Takes an action away, freeing its chord; false for an unknown action or for dictation,
    // which is always there.
    bool remove(const QString& name);
    // False for an unknown action.
    bool setMode(const QString& name, RecordingMode mode);
    // Keeps chord for owner (the label shown in the refusal); refused when an action uses it.
    Result reserve(const KeyChord& chord, const QString& owner);

    // Who uses chord, other than the action named except ("" when nobody does).
    QString ownerOf(const KeyChord& chord, const QString& except = {}) const;

private:
    QString refusal(const KeyChord& chord, const QString& owner) const;

    QList<HotkeyAction> m_actions;
    QList<std::pair<KeyChord, QString>> m_presets;
};

} // namespace dictra
