// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/HotkeyType.h"
#include "platform/keyevents/KeyEvent.h"

#include <QList>
#include <QString>
#include <optional>

namespace dictra {

// Named actions on hotkeys of their own, besides push-to-talk: each action is set off once per
// press of its chord (a held chord's repeats do nothing). A chord belongs to one user at most:
// push-to-talk's hotkey and a chord another action has are refused.
namespace hotkeyaction {
// Pastes the last transcription again; its chord is the "pasteLastHotkey" preference (a raw
// hotkey value; none when missing or empty).
inline constexpr auto kPasteLast = "pasteLast";
inline constexpr auto kPasteLastPreference = "pasteLastHotkey";
// Edits the selected text by a spoken instruction, held or toggled like push-to-talk; its chord
// is the "editHotkey" preference (read by hotkey::actionChordFromText), while "editEnabled" is on.
inline constexpr auto kEditSelection = "editSelection";
} // namespace hotkeyaction

class ActionHotkeys final {
public:
    enum class Assignment { assigned, cleared, takenByPushToTalk, takenByAction };

    // Gives `action` the chord, or none. A chord in use elsewhere leaves the action without one.
    Assignment assign(const QString& action, std::optional<HotkeyType> chord, HotkeyType pushToTalk);
    std::optional<HotkeyType> chordOf(const QString& action) const;
    bool isEmpty() const { return m_bindings.isEmpty(); }

    // Push-to-talk moved to `pushToTalk`: an action on that chord loses it. Returns the actions
    // that lost theirs.
    QStringList yieldTo(HotkeyType pushToTalk);

    // The action the event sets off, if any; the actions whose chord it ends (Space or a
    // modifier let go) are added to released.
    std::optional<QString> feed(const KeyEvent& event, QStringList* released = nullptr);
    // Whether the event is a press of Space on exactly an action's modifiers (a first press or a
    // held key's repeat): push-to-talk on fewer of them leaves it alone.
    bool claims(const KeyEvent& event) const;
    // Forgets which chords are held (the monitor stopped).
    void release();

private:
    struct Binding {
        QString action;
        HotkeyType chord;
        bool held = false;
    };
    QList<Binding> m_bindings;
};

} // namespace dictra
