// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyType.h"

#include "core/hotkey/KeyChord.h"

#include <QCoreApplication>

namespace dictra::hotkey {
namespace {

struct Preset {
    HotkeyType type;
    const char* raw;
    Qt::KeyboardModifiers modifiers;
    int key; // 0: the Fn key alone
};

// Each preset once: its stored name and its chord. Names, symbols and every backend's binding
// follow from the chord.
const std::array<Preset, 4> kPresets = {{
    {HotkeyType::fnKey, "fn", {}, 0},
    {HotkeyType::controlSpace, "ctrl+space", Qt::ControlModifier, Qt::Key_Space},
    {HotkeyType::optionSpace, "opt+space", Qt::AltModifier, Qt::Key_Space},
    {HotkeyType::commandShiftSpace, "cmd+shift+space", Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Space},
}};

constexpr auto kCustom = "custom";

const Preset* presetFor(HotkeyType type)
{
    for (const Preset& preset : kPresets) {
        if (preset.type == type)
            return &preset;
    }
    return nullptr;
}

} // namespace

QString rawValue(HotkeyType type)
{
    const Preset* preset = presetFor(type);
    return QLatin1String(preset ? preset->raw : kCustom);
}

std::optional<HotkeyType> fromRawValue(const QString& raw)
{
    for (const Preset& preset : kPresets) {
        if (raw == QLatin1String(preset.raw))
            return preset.type;
    }
    if (raw == QLatin1String(kCustom))
        return HotkeyType::custom;
    return std::nullopt;
}

KeyChord chordOf(HotkeyType type)
{
    const Preset* preset = presetFor(type);
    if (!preset)
        return {};
    return preset->key == 0 ? KeyChord::fnKey() : KeyChord(preset->modifiers, preset->key);
}

std::optional<HotkeyType> presetOf(const KeyChord& chord)
{
    for (const Preset& preset : kPresets) {
        if (chordOf(preset.type) == chord)
            return preset.type;
    }
    return std::nullopt;
}

QString displayName(HotkeyType type)
{
    if (type == HotkeyType::custom)
        return QCoreApplication::translate("dictra::hotkey", "Custom\u2026");
    return chordOf(type).displayName();
}

QString shortSymbol(HotkeyType type)
{
    return chordOf(type).shortSymbol();
}

} // namespace dictra::hotkey
