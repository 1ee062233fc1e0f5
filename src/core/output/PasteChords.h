// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/PasteChord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dictra {

// Which keystroke pastes in which application. Terminals take Ctrl+Shift+V (a built-in list of
// the common ones); the user can name more applications and give each its chord, and picks the
// chord for every other application and for desktops that do not say which one has the focus.
// Stored as JSON:
//   {"default": "ctrl+v", "applications": {"myterm": "ctrl+shift+v"}}
struct PasteChordSettings {
    // The most applications with a chord of their own: the settings add no more, and a stored
    // text is read up to this many.
    static constexpr int kMaxApplications = 200;
    // The longest application name, in UTF-16 units.
    static constexpr int kMaxNameLength = 100;

    struct Application {
        QString name; // a WM_CLASS name, lower case
        PasteChord chord = PasteChord::ctrlV;
        bool operator==(const Application& other) const = default;
    };

    PasteChord defaultChord = PasteChord::ctrlV;
    QList<Application> applications; // sorted by name, each name once

    // Unusable entries and those beyond kMaxApplications are left out (with one log line); an
    // unreadable text, or one far longer than kMaxApplications entries can be, gives the
    // defaults without being parsed.
    static PasteChordSettings fromJson(const QString& json);
    QString toJson() const;

    // Adds the application or changes its chord; false for an empty or over-long name, and for
    // a new application when kMaxApplications have their chord already.
    bool setChord(const QString& application, PasteChord chord);
    bool isFull() const { return applications.size() >= kMaxApplications; }
    void removeApplication(const QString& application);

    bool operator==(const PasteChordSettings& other) const = default;
};

namespace pastechord {

inline constexpr std::array<PasteChord, 3> allCases = {PasteChord::ctrlV, PasteChord::ctrlShiftV,
                                                       PasteChord::shiftInsert};

QString rawValue(PasteChord chord); // "ctrl+v", "ctrl+shift+v", "shift+insert"
std::optional<PasteChord> fromRawValue(const QString& raw);
QString displayName(PasteChord chord); // "Ctrl+V", ...

// An application name as stored: trimmed, lower case; "" when it cannot be one.
QString normalisedName(const QString& name);

// The chord of the built-in terminal list for an application name, if it is listed.
std::optional<PasteChord> builtInChord(const QString& application);

// The chord for the application with these names (its WM_CLASS instance and class): the user's
// entry, else the built-in list, else the default chord. No names (the desktop does not say
// which application has the focus) means the default chord.
PasteChord chordFor(const PasteChordSettings& settings, const QStringList& applicationNames);

} // namespace pastechord
} // namespace dictra
