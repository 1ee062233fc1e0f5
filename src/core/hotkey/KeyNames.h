// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

namespace dictra::keynames {

// The names of the keys a chord can have, each in the forms the backends read: Qt's key code
// (Qt::Key_D), QKeySequence's portable name ("D", "F9", "Space", "PgUp", "Ä"), and the XKB keysym
// of the key's unshifted symbol with its name ("d", "F9", "space", "Prior", "U00E4"), which X11,
// the GlobalShortcuts portal, sway and Hyprland read. Letters, digits, punctuation and other
// characters are keyed by the character (Qt's code is its upper case, the keysym its lower case).

// QKeySequence's portable name of a key; empty for a key with none here.
QString portableName(int qtKey);
// The key of a portable name (case-insensitive for named keys); 0 for none.
int fromPortableName(const QString& name);
// The keysym of the key's unshifted symbol; 0 for a key no keysym names.
std::uint32_t keysym(int qtKey);
// XKB's name of that keysym; empty for none.
QString keysymName(int qtKey);
// The Qt key of a keysym (either case of a letter); 0 for one no chord can have.
int fromKeysym(std::uint32_t keysym);

} // namespace dictra::keynames
