// SPDX-License-Identifier: MIT
#include "core/output/PasteChords.h"

#include "core/LogCategories.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>

namespace dictra {
namespace {

constexpr int kMaxNameLength = PasteChordSettings::kMaxNameLength;
// The longest text kMaxApplications entries can make (a name of up to four UTF-8 bytes a unit,
// each escaped at most six times over, its chord and the punctuation), with room to spare.
constexpr qsizetype kMaxStoredChars = qsizetype(PasteChordSettings::kMaxApplications) * (kMaxNameLength * 6 + 32) + 256;

// Terminals by their WM_CLASS names (instance or class, lower case). VTE, Qt and GPU terminals
// paste the clipboard on Ctrl+Shift+V; xterm and urxvt only know Shift+Insert by default.
struct BuiltIn {
    const char* name;
    PasteChord chord;
};
// Names here must be lower case, because only the name being looked up is lowered. The whole name
// has to match, hence separate entries for variants such as gnome-terminal-server.
constexpr BuiltIn kTerminals[] = {
    {"gnome-terminal", PasteChord::ctrlShiftV},
    {"gnome-terminal-server", PasteChord::ctrlShiftV},
    {"kgx", PasteChord::ctrlShiftV},
    {"org.gnome.console", PasteChord::ctrlShiftV},
    {"org.gnome.ptyxis", PasteChord::ctrlShiftV},
    {"xfce4-terminal", PasteChord::ctrlShiftV},
    {"konsole", PasteChord::ctrlShiftV},
    {"yakuake", PasteChord::ctrlShiftV},
    {"qterminal", PasteChord::ctrlShiftV},
    {"tilix", PasteChord::ctrlShiftV},
    {"terminator", PasteChord::ctrlShiftV},
    {"mate-terminal", PasteChord::ctrlShiftV},
    {"lxterminal", PasteChord::ctrlShiftV},
    {"sakura", PasteChord::ctrlShiftV},
    {"guake", PasteChord::ctrlShiftV},
    {"tilda", PasteChord::ctrlShiftV},
    {"terminology", PasteChord::ctrlShiftV},
    {"deepin-terminal", PasteChord::ctrlShiftV},
    {"cool-retro-term", PasteChord::ctrlShiftV},
    {"blackbox", PasteChord::ctrlShiftV},
    {"com.raggesilver.blackbox", PasteChord::ctrlShiftV},
    {"alacritty", PasteChord::ctrlShiftV},
    {"kitty", PasteChord::ctrlShiftV},
    {"wezterm", PasteChord::ctrlShiftV},
    {"org.wezfurlong.wezterm", PasteChord::ctrlShiftV},
    {"foot", PasteChord::ctrlShiftV},
    {"footclient", PasteChord::ctrlShiftV},
    {"st", PasteChord::ctrlShiftV},
    {"st-256color", PasteChord::ctrlShiftV},
    {"ghostty", PasteChord::ctrlShiftV},
    {"com.mitchellh.ghostty", PasteChord::ctrlShiftV},
    {"rio", PasteChord::ctrlShiftV},
    {"contour", PasteChord::ctrlShiftV},
    {"xterm", PasteChord::shiftInsert},
    {"uxterm", PasteChord::shiftInsert},
    {"urxvt", PasteChord::shiftInsert},
    {"rxvt", PasteChord::shiftInsert},
    {"rxvt-unicode", PasteChord::shiftInsert},
};

} // namespace

namespace pastechord {

QString rawValue(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ctrlV:
        return QStringLiteral("ctrl+v");
    case PasteChord::ctrlShiftV:
        return QStringLiteral("ctrl+shift+v");
    case PasteChord::shiftInsert:
        return QStringLiteral("shift+insert");
    // The copy chords are never stored.
    case PasteChord::ctrlC:
        return QStringLiteral("ctrl+c");
    case PasteChord::ctrlShiftC:
        return QStringLiteral("ctrl+shift+c");
    case PasteChord::ctrlInsert:
        return QStringLiteral("ctrl+insert");
    }
    return QStringLiteral("ctrl+v");
}

std::optional<PasteChord> fromRawValue(const QString& raw)
{
    for (const PasteChord chord : allCases) {
        if (raw == rawValue(chord))
            return chord;
    }
    return std::nullopt;
}

QString displayName(PasteChord chord)
{
    return QString::fromLatin1(pasteChordKeys(chord).displayName);
}

QString normalisedName(const QString& name)
{
    // Trimming comes before the checks, so " Kitty " becomes "kitty", while "my app" is refused
    // for its inner space. An empty result tells the caller that the name is unusable.
    const QString trimmed = name.trimmed().toLower();
    if (trimmed.isEmpty() || trimmed.size() > kMaxNameLength)
        return {};
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return {};
    }
    return trimmed;
}

std::optional<PasteChord> builtInChord(const QString& application)
{
    const QByteArray name = application.toLower().toUtf8();
    for (const BuiltIn& terminal : kTerminals) {
        if (name == terminal.name)
            return terminal.chord;
    }
    return std::nullopt;
}

PasteChord chordFor(const PasteChordSettings& settings, const QStringList& applicationNames)
{
    // The user's entries are tried for all names before any built-in one, hence two loops. With
    // the names "foo" and "Kitty" and a user entry setting kitty to Ctrl+V, the first loop returns
    // that, and the built-in Ctrl+Shift+V is not consulted. In a single loop, a built-in match on
    // the first name would beat a user entry for the second.
    for (const QString& raw : applicationNames) {
        const QString name = raw.toLower();
        for (const auto& application : settings.applications) {
            if (application.name == name)
                return application.chord;
        }
    }
    for (const QString& name : applicationNames) {
        if (const auto chord = builtInChord(name))
            return *chord;
    }
    return settings.defaultChord;
}

} // namespace pastechord

PasteChordSettings PasteChordSettings::fromJson(const QString& json)
{
    PasteChordSettings settings;
    if (json.trimmed().isEmpty())
        return settings;
    if (json.size() > kMaxStoredChars) {
        qCWarning(lcChords) << "The paste chords setting is" << json.size() << "characters long, more than"
                            << kMaxApplications << "entries make; using the defaults";
        return settings;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!document.isObject()) {
        qCWarning(lcChords) << "Unreadable paste chords setting; using the defaults:" << error.errorString();
        return settings;
    }
    const QJsonObject root = document.object();
    if (root.contains(QLatin1String("default"))) {
        if (const auto chord = pastechord::fromRawValue(root.value(QLatin1String("default")).toString()))
            settings.defaultChord = *chord;
        else
            qCWarning(lcChords) << "Unknown default paste chord; using Ctrl+V";
    }
    const QJsonObject applications = root.value(QLatin1String("applications")).toObject();
    int unusable = 0;
    for (auto it = applications.begin(); it != applications.end(); ++it) {
        if (settings.isFull()) {
            qCWarning(lcChords) << applications.size() - settings.applications.size() - unusable
                                << "paste chord entries beyond" << kMaxApplications << "left out";
            break;
        }
        const auto chord = pastechord::fromRawValue(it.value().toString());
        if (!chord || !settings.setChord(it.key(), *chord))
            ++unusable;
    }
    if (unusable > 0)
        qCWarning(lcChords) << unusable << "unusable paste chord entries left out";
    return settings;
}

QString PasteChordSettings::toJson() const
{
    QJsonObject applicationsObject;
    for (const Application& application : applications)
        applicationsObject.insert(application.name, pastechord::rawValue(application.chord));
    QJsonObject root;
    root.insert(QStringLiteral("default"), pastechord::rawValue(defaultChord));
    root.insert(QStringLiteral("applications"), applicationsObject);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

bool PasteChordSettings::setChord(const QString& application, PasteChord chord)
{
    const QString name = pastechord::normalisedName(application);
    if (name.isEmpty())
        return false;
    const auto it = std::lower_bound(applications.begin(), applications.end(), name,
                                     [](const Application& a, const QString& n) { return a.name < n; });
    if (it != applications.end() && it->name == name)
        it->chord = chord;
    else if (isFull())
        return false;
    else
        applications.insert(it, Application{name, chord});
    return true;
}

void PasteChordSettings::removeApplication(const QString& application)
{
    // Normalised as in setChord, so "Kitty" removes the entry kitty. An unusable name becomes
    // empty, which setChord does not store, so no entry added through it is removed.
    const QString name = pastechord::normalisedName(application);
    applications.removeIf([&](const Application& a) { return a.name == name; });
}

} // namespace dictra
