// SPDX-License-Identifier: MIT
// The settings table and the typed settings over the preferences file: every entry's default,
// limits and stored form, and a file as earlier versions wrote it.
#include "core/settings/SettingsTable.h"

#include "core/settings/Settings.h"
#include "core/settings/file/SettingsFile.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Runs the typed Settings against the real preferences file, with settingsfile as a second way in
// that bypasses them. Tests use it to plant raw values and to see the exact stored text. The
// Settings object is built before the file is cleared or filled, so these tests rely on it reading
// the file when asked instead of keeping what it saw at construction.
class SettingsTableTest : public ::testing::Test {
protected:
    // Cleared on both sides: before, so that values left by others do not pass for defaults, and
    // after, so that nothing written here reaches another test.
    SettingsTableTest() { test::clearPreferences(); }
    ~SettingsTableTest() override { test::clearPreferences(); }

    // The raw stored value, before any decoding. An entry that is not in the file gives an invalid
    // QVariant, which is how the tests recognise a removed entry.
    static QVariant stored(const SettingEntry& entry) { return settingsfile::read(QString::fromLatin1(entry.key)); }

    Settings settings;
};

TEST_F(SettingsTableTest, OneRowPerSettingInOrderWithDistinctKeys)
{
    QSet<QString> keys;
    int index = 0;
    for (const SettingEntry& entry : settingstable::entries()) {
        SCOPED_TRACE(entry.key);
        // The numeric value of each Setting must equal its row number. A setting added to the enum
        // and to the table in different places would make lookups by position return another
        // setting's row.
        EXPECT_EQ(static_cast<int>(entry.setting), index++) << "entry() finds a row by its place";
        EXPECT_FALSE(keys.contains(QString::fromLatin1(entry.key)));
        keys.insert(QString::fromLatin1(entry.key));
        // Compares addresses: find() has to return the table's own row, not a copy of it.
        EXPECT_EQ(settingstable::find(QString::fromLatin1(entry.key)), &entry);
        EXPECT_EQ(settingstable::decode(entry, {}), entry.defaultValue) << "a missing value reads as the default";
        // The default must itself be allowed, since values that cannot be used fall back to it.
        if (entry.type == SettingType::choice) {
            EXPECT_TRUE(entry.choices.contains(entry.defaultValue.toString()));
        }
        if (entry.type == SettingType::integer) {
            EXPECT_LE(entry.minimum, entry.defaultValue.toInt());
            EXPECT_LE(entry.defaultValue.toInt(), entry.maximum);
        }
    }
    // An unknown key gives null, so callers have to check the pointer.
    EXPECT_EQ(settingstable::find(QStringLiteral("noSuchSetting")), nullptr);
}

// Each entry's default and every other value it can hold come back as written, in the entry's
// stored form; values it cannot hold become the nearest one it can; changed() comes once per change.
TEST_F(SettingsTableTest, EveryEntryRoundTripsInItsStoredForm)
{
    // One spy serves every entry, so it is emptied before each write that is counted.
    QSignalSpy changes(&settings, &Settings::changed);
    for (const SettingEntry& entry : settingstable::entries()) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(settings.value(entry.setting), entry.defaultValue);
        // Reading a default must not store it: the entry stays absent until something is written.
        EXPECT_FALSE(settings.isStored(entry.setting));

        // Built from the limits in the row itself, so a new table entry of a known type is covered
        // without a change here.
        QList<std::pair<QVariant, QVariant>> cases; // written, read back
        switch (entry.type) {
        case SettingType::text:
            // The second text holds a character beyond the 16-bit range and the separators of
            // ini-style files, which would be damaged by a careless encoding. An empty text reads
            // as the default where the entry treats empty as unset.
            cases = {{QStringLiteral("x-value"), QStringLiteral("x-value")},
                     {QStringLiteral("\u00e9\U0001F511, a=b;c"), QStringLiteral("\u00e9\U0001F511, a=b;c")},
                     {QString(), entry.emptyIsUnset ? entry.defaultValue : QVariant(QString())}};
            if (entry.trimmed)
                cases.append({QStringLiteral("  padded "), QStringLiteral("padded")});
            // For a text, maximum is a length limit, and zero means no limit. A text five
            // characters too long is cut to the limit, not refused.
            if (entry.maximum > 0)
                cases.append({QString(entry.maximum + 5, QLatin1Char('w')), QString(entry.maximum, QLatin1Char('w'))});
            break;
        case SettingType::choice:
            for (const QString& choice : entry.choices)
                cases.append({choice, choice});
            // Unlike a number, an unknown choice has no nearest value, so it reads as the default.
            cases.append({QStringLiteral("not-a-choice"), entry.defaultValue});
            break;
        case SettingType::flag:
            cases = {{true, true}, {false, false}};
            break;
        case SettingType::integer:
            // One step beyond either limit is pulled back to it: with a maximum of 60, writing 61
            // reads back as 60.
            cases = {{entry.minimum, entry.minimum},
                     {entry.maximum, entry.maximum},
                     {entry.maximum + 1, entry.maximum},
                     {entry.minimum - 1, entry.minimum}};
            break;
        }
        for (const auto& [written, expected] : cases) {
            SCOPED_TRACE(written.toString().left(20).toStdString());
            // Taken before the write, because whether a signal is due depends on the stored value
            // and not on the value passed in.
            const QVariant storedBefore = stored(entry);
            changes.clear();
            EXPECT_TRUE(settings.setValue(entry.setting, written));
            EXPECT_EQ(settings.value(entry.setting), expected);
            // With a maximum of 60, writing 61 right after 60 stores "60" again, so no signal is
            // expected. Likewise, writing false to a marker that has no entry leaves it absent and
            // stays silent.
            EXPECT_EQ(changes.size(), stored(entry) != storedBefore ? 1 : 0);
            if (!changes.isEmpty()) {
                EXPECT_EQ(changes.first().first().value<Setting>(), entry.setting);
            }
            changes.clear();
            // Repeats the value as first written, not as read back, so a value that gets trimmed
            // or limited must also settle after one write.
            settings.setValue(entry.setting, written);
            EXPECT_TRUE(changes.isEmpty()) << "writing the same value again is no change";

            const QVariant raw = stored(entry);
            // The type says which values an entry can hold, the form how they are spelled in the
            // file. Flags have three spellings, and changing an entry's form would make files
            // already written unreadable for it.
            switch (entry.form) {
            case StoredForm::trueFalse:
                EXPECT_EQ(raw, expected.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                break;
            case StoredForm::onOff:
                EXPECT_EQ(raw, expected.toBool() ? QStringLiteral("on") : QStringLiteral("off"));
                break;
            // A marker stores "1" for true and has no entry at all for false.
            case StoredForm::marker:
                EXPECT_EQ(raw, expected.toBool() ? QVariant(QStringLiteral("1")) : QVariant());
                break;
            case StoredForm::number:
                EXPECT_EQ(raw, QString::number(expected.toInt()));
                break;
            case StoredForm::text:
                // A text normally stays a string in the file, even an empty one; it may be absent
                // only where empty counts as unset.
                if (raw.isValid()) {
                    EXPECT_EQ(raw.typeId(), QMetaType::QString);
                } else {
                    EXPECT_TRUE(entry.emptyIsUnset) << "only an empty text may leave no entry";
                }
                break;
            }
        }
        // Puts the entry back after its last case and checks that a reset restores the default
        // whatever was stored.
        settings.reset(entry.setting);
        EXPECT_EQ(settings.value(entry.setting), entry.defaultValue);
    }
}

TEST_F(SettingsTableTest, TheDefaultsSourceReadsNoFileAndWritesNothing)
{
    // Both values differ from their defaults, so a defaults source that looked into the file would
    // be caught by the loop below.
    settings.setHotkey(HotkeyType::fnKey);
    settings.setValue(Setting::soundCues, true);
    Settings defaults(Settings::Source::defaults);
    for (const SettingEntry& entry : settingstable::entries())
        EXPECT_EQ(defaults.value(entry.setting), entry.defaultValue) << entry.key;
    EXPECT_EQ(defaults.hotkey(), HotkeyType::controlSpace);
    // The write is refused with false. It tries the opposite of the stored value, so a write that
    // slipped through would show in the next check.
    EXPECT_FALSE(defaults.setValue(Setting::soundCues, false));
    EXPECT_TRUE(settings.flag(Setting::soundCues)) << "the file is untouched";
}

TEST_F(SettingsTableTest, UnusableStoredValuesReadAsTheDefault)
{
    // Writes past Settings, which would otherwise correct the values before they were stored.
    const auto write = [](const char* key, const QVariant& value) {
        settingsfile::write(QString::fromLatin1(key), value);
    };
    write("soundCues", QStringLiteral("true"));      // a flag stored as on/off
    write("restoreClipboard", QStringLiteral("on")); // and one stored as true/false
    write("maxRecordingMinutes", QStringLiteral("ten"));
    write("hotkeyType", QStringLiteral("Fn"));            // choices match exactly
    write("transcriptionModel", QByteArray("whisper-1")); // data where a text belongs
    // Both texts would mean true if the two spellings were interchangeable. Reading them as false
    // shows that each flag accepts only its own form.
    EXPECT_FALSE(settings.flag(Setting::soundCues));
    EXPECT_FALSE(settings.flag(Setting::restoreClipboard));
    // The default, not the zero that a failed number conversion yields.
    EXPECT_EQ(settings.integer(Setting::maxRecordingMinutes), 10);
    EXPECT_EQ(settings.hotkey(), HotkeyType::controlSpace);
    EXPECT_EQ(settings.text(Setting::transcriptionModel), QString()) << "no model stored: the service's default";
    // A readable number out of range is treated differently from an unreadable one: it moves to
    // the nearest limit and does not fall back to 10.
    write("maxRecordingMinutes", QStringLiteral("600"));
    EXPECT_EQ(settings.integer(Setting::maxRecordingMinutes), 60) << "too long a limit reads as the longest";
}

// A preferences file as earlier versions left it reads with the same values, and reading it
// writes nothing.
TEST_F(SettingsTableTest, AFileOfEarlierVersionsLoadsUnchanged)
{
    const QString path = settingsfile::path();
    // Opening a file for writing does not create its directory, which may not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Kept as exact bytes because the file is compared with them after reading. It mixes the
    // stored forms: "1" for a marker, "on" for one flag and "true" for another, an empty text, and
    // quoted values whose quotes are not part of what is read.
    const QByteArray old = "[General]\n"
                           "apiBaseURL=http://127.0.0.1:8080\n"
                           "apiKeyPrefix=\n"
                           "dictradesk_api_key=c2ynh4wbXXlsjG==\n"
                           "hotkeyBindingSeen=1\n"
                           "hotkeyType=cmd+shift+space\n"
                           "inputDevice=alsa_input.usb-headset\n"
                           "launchAtLogin=false\n"
                           "maxRecordingMinutes=25\n"
                           "outputMode=clipboard\n"
                           "pasteChords=\"{\\\"default\\\":\\\"ctrl+shift+v\\\",\\\"applications\\\":{\\\"myterm\\\":"
                           "\\\"ctrl+v\\\"}}\"\n"
                           "recordingMode=toggle\n"
                           "remoteDesktopRestoreToken=token-1\n"
                           "restoreClipboard=true\n"
                           "soundCues=on\n"
                           "transcriptionLanguage=de\n"
                           "transcriptionModel=whisper-1\n"
                           "transcriptionPrompt=\"Kubernetes, DictraDesk\"\n";
    {
        // The inner scope closes the file, which flushes it to disk before the settings read it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(old);
    }

    EXPECT_EQ(settings.text(Setting::apiBaseUrl), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(settings.text(Setting::apiKeyPrefix), QStringLiteral("sk-")) << "an empty text is the default";
    // Returned as the stored text, without decoding.
    EXPECT_EQ(settings.text(Setting::legacyApiKey), QStringLiteral("c2ynh4wbXXlsjG=="));
    EXPECT_TRUE(settings.flag(Setting::hotkeyBindingSeen));
    EXPECT_EQ(settings.hotkey(), HotkeyType::commandShiftSpace);
    EXPECT_EQ(settings.inputDevice(), QByteArray("alsa_input.usb-headset"));
    EXPECT_FALSE(settings.flag(Setting::launchAtLogin));
    EXPECT_EQ(settings.maximumLength(), std::chrono::minutes(25));
    EXPECT_EQ(settings.outputMode(), OutputMode::clipboardOnly);
    // The stored JSON holds a default chord and exceptions by application: Ctrl+Shift+V in
    // general, Ctrl+V for "myterm".
    PasteChordSettings chords;
    chords.defaultChord = PasteChord::ctrlShiftV;
    chords.setChord(QStringLiteral("myterm"), PasteChord::ctrlV);
    EXPECT_EQ(settings.pasteChords(), chords);
    EXPECT_EQ(settings.recordingMode(), RecordingMode::toggle);
    EXPECT_EQ(settings.text(Setting::remoteDesktopRestoreToken), QStringLiteral("token-1"));
    EXPECT_TRUE(settings.flag(Setting::restoreClipboard));
    EXPECT_TRUE(settings.flag(Setting::soundCues));
    const TranscriptionOptions options = settings.transcriptionOptions();
    EXPECT_EQ(options.language, QStringLiteral("de"));
    EXPECT_EQ(options.model, QStringLiteral("whisper-1"));
    EXPECT_EQ(options.prompt, QStringLiteral("Kubernetes, DictraDesk"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Includes the empty apiKeyPrefix entry: it reads as "sk-", but that default must not be
    // written back into the file.
    EXPECT_EQ(file.readAll(), old) << "reading rewrote the file";

    // Written again with the values they hold, the old texts stay as they were.
    settings.setValue(Setting::soundCues, true);
    // Each value equals the one already held, so the write must reproduce the old spelling: "on"
    // for soundCues but "true" for restoreClipboard. Files stay readable by whatever wrote them.
    settings.setValue(Setting::restoreClipboard, true);
    settings.setValue(Setting::maxRecordingMinutes, 25);
    settings.setHotkey(HotkeyType::commandShiftSpace);
    EXPECT_EQ(settingsfile::read(QStringLiteral("soundCues")), QStringLiteral("on"));
    EXPECT_EQ(settingsfile::read(QStringLiteral("restoreClipboard")), QStringLiteral("true"));
    EXPECT_EQ(settingsfile::read(QStringLiteral("maxRecordingMinutes")), QStringLiteral("25"));
    EXPECT_EQ(settingsfile::read(QStringLiteral("hotkeyType")), QStringLiteral("cmd+shift+space"));
}

} // namespace
} // namespace dictra
