// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyActions.h"

#include <QCoreApplication>

namespace dictra {

namespace recordingmode {

QString rawValue(RecordingMode mode)
{
    return mode == RecordingMode::toggle ? QStringLiteral("toggle") : QStringLiteral("hold");
}

std::optional<RecordingMode> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("hold"))
        return RecordingMode::hold;
    if (raw == QLatin1String("toggle"))
        return RecordingMode::toggle;
    return std::nullopt;
}

} // namespace recordingmode

namespace {

QString noKey()
{
    return QCoreApplication::translate("dictra::HotkeyActions", "A hotkey needs a key besides its modifiers");
}

} // namespace

HotkeyActions HotkeyActions::standard()
{
    HotkeyActions actions;
    actions.add({QString::fromLatin1(kDictate), QCoreApplication::translate("dictra::HotkeyActions", "Dictation"),
                 HotkeyType::controlSpace, RecordingMode::hold});
    return actions;
}

const HotkeyAction* HotkeyActions::find(const QString& name) const
{
    for (const HotkeyAction& action : m_actions) {
        if (action.name == name)
            return &action;
    }
    return nullptr;
}

HotkeyActions::Result HotkeyActions::add(const HotkeyAction& action)
{
    if (action.name.isEmpty() || find(action.name) != nullptr)
        return unexpected(QCoreApplication::translate("dictra::HotkeyActions", "There is already a hotkey action "
                                                                               "named \u201C%1\u201D")
                              .arg(action.name));
    if (action.chord.isEmpty())
        return unexpected(noKey());
    if (const QString owner = ownerOf(action.chord); !owner.isEmpty())
        return unexpected(refusal(action.chord, owner));
    m_actions.append(action);
    return std::monostate{};
}

HotkeyActions::Result HotkeyActions::setChord(const QString& name, const KeyChord& chord)
{
    for (HotkeyAction& action : m_actions) {
        if (action.name != name)
            continue;
        if (chord.isEmpty())
            return unexpected(noKey());
        if (const QString owner = ownerOf(chord, name); !owner.isEmpty())
            return unexpected(refusal(chord, owner));
        action.chord = chord;
        return std::monostate{};
    }
    return unexpected(
        QCoreApplication::translate("dictra::HotkeyActions", "There is no hotkey action named \u201C%1\u201D")
            .arg(name));
}

bool HotkeyActions::remove(const QString& name)
{
    if (name == QLatin1String(kDictate))
        return false;
    return m_actions.removeIf([&](const HotkeyAction& action) { return action.name == name; }) > 0;
}

bool HotkeyActions::setMode(const QString& name, RecordingMode mode)
{
    for (HotkeyAction& action : m_actions) {
        if (action.name == name) {
            action.mode = mode;
            return true;
        }
    }
    return false;
}

HotkeyActions::Result HotkeyActions::reserve(const KeyChord& chord, const QString& owner)
{
    if (const QString user = ownerOf(chord); !user.isEmpty())
        return unexpected(refusal(chord, user));
    m_presets.append({chord, owner});
    return std::monostate{};
}

QString HotkeyActions::ownerOf(const KeyChord& chord, const QString& except) const
{
    for (const HotkeyAction& action : m_actions) {
        if (action.chord == chord && action.name != except)
            return action.label.isEmpty() ? action.name : action.label;
    }
    for (const auto& [reserved, owner] : m_presets) {
        if (reserved == chord)
            return owner;
    }
    return {};
}

QString HotkeyActions::refusal(const KeyChord& chord, const QString& owner) const
{
    return QCoreApplication::translate("dictra::HotkeyActions", "%1 is already the hotkey of %2")
        .arg(chord.displayName(), owner);
}

} // namespace dictra
