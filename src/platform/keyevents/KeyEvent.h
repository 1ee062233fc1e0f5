// SPDX-License-Identifier: MIT
#pragma once

#include <Qt>

namespace dictra {

// Platform-neutral keyboard events, as the hotkey tables read them: Qt's keys and modifiers
// (either Control key sets Qt::ControlModifier, either Alt key Qt::AltModifier, either Super key
// Qt::MetaModifier), and the Fn key, which Qt has no modifier for, on its own.
enum class KeyEventType { keyDown, keyUp, flagsChanged };

struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    int key = 0;                     // the Qt::Key of the key's unshifted symbol; 0 for one without
    Qt::KeyboardModifiers modifiers; // the modifiers held after this event
    bool fn = false;                 // the Fn key is held after this event
};

} // namespace dictra
