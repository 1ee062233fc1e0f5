// SPDX-License-Identifier: MIT
#pragma once

#include "core/cleanup/CleanupStyle.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/KeyChord.h"
#include "core/output/OutputDispatcher.h"
#include "core/output/PasteChords.h"
#include "core/settings/SettingsTable.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <chrono>

namespace dictra {

// The settings of the preferences file (QSettings, organisation and application "DictraDesk"),
// typed by their entries in the settings table. Reads go to the file each time; every write is
// synced to disk before it returns, and a write that changes a setting emits changed() once. A
// change another process made (the file edited by hand, another instance) is told by changed()
// too once refresh() or the file watch (watchFile()) sees it. The application holds one instance
// and hands its values to the components; the settings surfaces edit through it. Main thread only
// (the file itself is safe to share).
class Settings final : public QObject {
    Q_OBJECT

public:
    // file: the preferences file. defaults: every setting at its default, nothing read or
    // written (setValue() refuses); what "Reset to Defaults" shows.
    enum class Source { file, defaults };
    explicit Settings(QObject* parent = nullptr);
    explicit Settings(Source source, QObject* parent = nullptr);
    Source source() const { return m_source; }

    // The typed value (SettingEntry::type): the default for a missing or unusable stored one.
    QVariant value(Setting setting) const;
    QString text(Setting setting) const { return value(setting).toString(); }
    bool flag(Setting setting) const { return value(setting).toBool(); }
    int integer(Setting setting) const { return value(setting).toInt(); }
    // Stores value in the entry's form (settingstable::encode); false when it did not reach the
    // file (a read-only or full settings folder).
    bool setValue(Setting setting, const QVariant& value);
    // Removes the stored value: the setting reads as its default.
    void reset(Setting setting);
    bool isStored(Setting setting) const;

    // Reads every setting again and emits changed() for each that differs from what this object
    // last saw.
    void refresh();
    // Calls refresh() whenever the file changes on disk (watching its folder: the file is
    // replaced, not rewritten, at each write).
    void watchFile();

    // The values as the components take them.
    // The dictation's chord: the preset's, or the custom one (Control + Space while the stored
    // custom chord cannot be read).
    KeyChord hotkey() const;
    // The paste-again chord (a preset's raw value or a chord's portable text); none when no
    // hotkey is chosen for it or the stored text is no chord.
    std::optional<KeyChord> pasteLastHotkey() const;
    // The edit action's chord (a chord's portable text, "Ctrl+Shift+Space" unless chosen) while
    // editing by voice is on; none otherwise, or when the stored text is no chord.
    std::optional<KeyChord> editHotkey() const;
    RecordingMode recordingMode() const;
    OutputMode outputMode() const;
    PasteChordSettings pasteChords() const;
    TranscriptionOptions transcriptionOptions() const;
    // Whose service the address in use reaches.
    ServiceKind serviceKind() const;
    // The model a request sends: the stored one, or the service's default.
    QString effectiveModel() const;
    // The transcription service's address in use: DICTRADESK_API_BASE_URL when it is set, else
    // the stored one.
    QString serviceAddress() const;
    // The clean-up's chat service: the stored address, or the transcription's when none is.
    QString cleanupAddress() const;
    std::chrono::milliseconds cleanupDeadline() const;
    // The least time an edit may take (longer selections get more: edit::deadlineFor).
    std::chrono::milliseconds editDeadline() const;
    // The clean-up's default style, its styles per application and the own instructions.
    cleanup::StyleSettings cleanupStyles() const;
    // On OpenAI's service, moves a stored retired model to its replacement once
    // (transcriptionmodels::migrationFor); the move made, if any.
    std::optional<transcriptionmodels::Migration> migrateRetiredModel();
    QByteArray inputDevice() const;
    std::chrono::minutes maximumLength() const;

    // A preset's chord as the preset; any other as "custom" with the chord's portable text.
    void setHotkey(const KeyChord& chord);
    void setRecordingMode(RecordingMode mode) { setValue(Setting::recordingMode, recordingmode::rawValue(mode)); }
    void setOutputMode(OutputMode mode) { setValue(Setting::outputMode, outputmode::rawValue(mode)); }
    void setPasteChords(const PasteChordSettings& chords) { setValue(Setting::pasteChords, chords.toJson()); }
    void setInputDevice(const QByteArray& id) { setValue(Setting::inputDevice, QString::fromUtf8(id)); }

signals:
    void changed(dictra::Setting setting);

private:
    Source m_source = Source::file;
    QHash<Setting, QVariant> m_seen; // each setting's value as this object last read or wrote it
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace dictra
