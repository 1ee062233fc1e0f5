// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include "BuildInfo.h"
#include "SingleInstance.h"
#include "audio/CodecModule.h"
#include "audio/FileTranscription.h"
#include "audio/InputDevices.h"
#include "core/APIKeyStore.h"
#include "core/RecordingFile.h"
#include "core/history/HistoryDatabase.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryStore.h"
#include "core/history/LegacyHistory.h"
#include "core/settings/LegacyKeyFile.h"
#include "core/settings/Settings.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

// Turns a command line into work and an exit code. runCommandLine picks the command by the first
// argument; for transcribe and history a parser first builds a request struct or an error text,
// and the work starts only with a valid request. Results go to standard output and messages to
// standard error, so output can be piped. A transcription waits in the Qt event loop for an
// asynchronous outcome whose handler sets the exit code, while listing devices and exporting the
// history finish without running a loop.
constexpr int kUsageError = 2;
// For a command that was understood but could not be carried out; kUsageError is for one that was
// not understood.
constexpr int kFailed = 1;

// Writes UTF-8 whatever the locale is and flushes each line, so that progress and results reach a
// pipe at once instead of waiting in the stdio buffer.
void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    // The length comes from the byte array, so a NUL inside the text does not cut the line short.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Returns the exit code so that a caller can print the message and leave in one statement.
int usageError(const QString& message)
{
    writeLine(stderr, QStringLiteral("dictradesk: ") + message);
    writeLine(stderr, QStringLiteral("Try 'dictradesk --help'."));
    return kUsageError;
}

// The key from the environment, taken once and then removed from it, so that no process this
// one starts (a D-Bus helper, say) inherits it.
std::optional<QString> takeEnvironmentKey()
{
    const QByteArray value = qgetenv("OPENAI_API_KEY");
    qunsetenv("OPENAI_API_KEY");
    // A variable set to nothing counts as no key, the same as one that is not set.
    if (value.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(value);
}

// The service's text (and an error's excerpt of an answer) with its control characters made
// visible: an escape sequence in a transcript must not reach the terminal, nor a program
// reading the output. Line breaks and tabs stay; other C0 and C1 controls and DEL become
// U+FFFD.
QString withoutControls(const QString& text)
{
    QString safe = text;
    // Works on UTF-16 units. The halves of a surrogate pair lie far above 0x9F, so emoji pass
    // unchanged. ESC [31m loses only its ESC and stays readable as "[31m"; a carriage return is
    // replaced too, so CR LF becomes U+FFFD and a line break.
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            c = QChar(QChar::ReplacementCharacter);
    }
    return safe;
}

// `transcribe [--language CODE[,CODE...]|auto] [--prompt TEXT] [--model NAME] FILE`: the stored settings,
// with each option given replacing its setting. A bad value is a usage error.
struct TranscribeRequest {
    QString path;
    // Counted without the program's name, so the same argument is argv[pathArgument + 1].
    // transcribe() needs it to get at the raw bytes of the name.
    qsizetype pathArgument = 0; // its place among the arguments after the program's name
    TranscriptionOptions options;
};

// Checks the values given as options only; stored settings are taken over as they are. The first
// error ends the parsing, and its text is shown by usageError().
Expected<TranscribeRequest, QString> parseTranscribe(const QStringList& args)
{
    TranscribeRequest request;
    // The settings as stored, each replaced by its option; the request is built from them by the
    // same rules as a dictation's.
    const Settings settings;
    QString language = settings.text(Setting::transcriptionLanguage);
    QString prompt = settings.text(Setting::transcriptionPrompt);
    QString model = settings.text(Setting::transcriptionModel);
    // args[0] is the command itself, so the options start at 1.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Only two dashes make an option; an argument such as "-x" is taken as the FILE. Options
        // may stand before or after it.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!request.path.isEmpty())
                return unexpected(QStringLiteral("transcribe needs exactly one FILE"));
            request.path = arg;
            request.pathArgument = i;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        // Takes both "--language=de" and "--language de". The split is at the first equals sign,
        // so "--prompt=a=b" gives the prompt "a=b".
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like: "--prompt --model" sets the
            // prompt to "--model". Moving i on keeps it from being read again as an option or a
            // FILE.
            value = args[++i];
        } else {
            return unexpected(QStringLiteral("--") + name + QStringLiteral(" needs a value"));
        }
        if (name == QLatin1String("language")) {
            // Each code is checked without the spaces around it, so "en, de" is tested as "en" and
            // "de", but the value is kept as typed. "auto" gets its exemption only as the whole
            // value; within a list it is checked like any other code.
            const QStringList codes = value.split(QLatin1Char(','));
            for (const QString& code : codes) {
                if (value != QLatin1String("auto") && !transcriptionoptions::isKnownLanguage(code.trimmed()))
                    return unexpected(QStringLiteral("unknown language '") + code.left(20) +
                                      QStringLiteral("' (a code such as en, de, fr, several joined by commas, or "
                                                     "auto)"));
            }
            language = value;
        } else if (name == QLatin1String("prompt")) {
            // Measured by characterCount() and not by QString::size(), which counts UTF-16 units
            // and would count an emoji at least twice.
            if (transcriptionoptions::characterCount(value) > transcriptionoptions::kMaxPromptLength)
                return unexpected(QStringLiteral("the prompt is longer than %1 characters")
                                      .arg(transcriptionoptions::kMaxPromptLength));
            prompt = value;
        } else if (name == QLatin1String("model")) {
            // Only the first 40 characters of a refused value are quoted, so that a long argument
            // does not flood the message.
            if (!transcriptionoptions::isValidModel(value))
                return unexpected(QStringLiteral("'") + value.left(40) + QStringLiteral("' is not a model name"));
            model = value;
        } else {
            return unexpected(QStringLiteral("unknown option '--") + name.left(40) + QLatin1Char('\''));
        }
    }
    // Also reached when the FILE given is an empty string, since an empty path stands for "none
    // yet".
    if (request.path.isEmpty())
        return unexpected(QStringLiteral("transcribe needs exactly one FILE"));
    request.options = transcriptionoptions::fromSettings(language, prompt, model, settings.serviceKind());
    return request;
}

// Whether the service takes the file as it is: one of its formats, within its size limit. Any
// other file (a video, another format, a longer recording) is decoded and sent in segments.
bool takenAsItIs(const QString& name, qint64 size)
{
    // Static, so the list is built on the first call only. The entries must be lower case because
    // the suffix is lowered before the lookup.
    static const QStringList formats = {QStringLiteral("flac"), QStringLiteral("mp3"),  QStringLiteral("mp4"),
                                        QStringLiteral("mpeg"), QStringLiteral("mpga"), QStringLiteral("m4a"),
                                        QStringLiteral("ogg"),  QStringLiteral("wav"),  QStringLiteral("webm")};
    // Goes by the name, not the content: "Talk.MP3" has the suffix "mp3" and matches, a name
    // without a suffix does not. The limit is 25 * 1024 * 1024 bytes, and a file of exactly that
    // size is still sent whole.
    return formats.contains(QFileInfo(name).suffix().toLower()) && size <= 26214400;
}

// Runs until FileTranscription reports finished or failed; either handler ends the event loop with
// the exit code. The codec and the transcription are locals of this function and so live as long
// as that loop.
int transcribeInSegments(QCoreApplication& app, TranscriptionManager& manager, const TranscribeRequest& request)
{
    auto codec = std::make_shared<CodecModule>();
    FileTranscription transcription(*codec, manager);
    QObject::connect(&transcription, &FileTranscription::progress, &app,
                     [](double transcribed, double decoded, bool decodingDone) {
                         // Both times come in seconds and are shown in minutes: 90 and 150 while
                         // decoding goes on give "Transcribed 1.5 of 2.5 min read so far". The
                         // total grows until decoding is done, hence the added words. Standard
                         // error keeps these lines out of the transcript.
                         writeLine(stderr, QStringLiteral("Transcribed %1 of %2 min%3")
                                               .arg(transcribed / 60.0, 0, 'f', 1)
                                               .arg(decoded / 60.0, 0, 'f', 1)
                                               .arg(decodingDone ? QString() : QStringLiteral(" read so far")));
                     });
    QObject::connect(&transcription, &FileTranscription::finished, &app,
                     [&app](const QString& text, double, const QString&) {
                         writeLine(stdout, withoutControls(text));
                         app.exit(0);
                     });
    QObject::connect(&transcription, &FileTranscription::failed, &app, [&app](const QString& message) {
        writeLine(stderr, withoutControls(message));
        app.exit(kFailed);
    });
    // The user named this file: a link to it is followed, as for a file sent as it is.
    const QFileInfo named(request.path);
    // A link is resolved to its target here, before start() sees the path; any other path is
    // passed on as given.
    transcription.start(named.isSymLink() ? named.canonicalFilePath() : request.path, request.options);
    return app.exec();
}

// Opens the file before anything else is set up, so a wrong name fails without touching the
// keychain or the network. The open descriptor then decides between sending the file whole and
// cutting it into segments.
int transcribe(int argc, char** argv, const TranscribeRequest& request)
{
    // The file name as the bytes given: a name that is not valid UTF-8 has no faithful text form.
    const QByteArray native(argv[request.pathArgument + 1]);
    // Without a slash lastIndexOf() gives -1, and mid(0) is the whole name.
    const QString name = QFile::decodeName(native.mid(native.lastIndexOf('/') + 1));
    struct stat st {};
    // Only a missing file gets this message, a link whose target is gone included, because stat()
    // follows links. Other errors fall through to openForReading(), which gives its own reason.
    if (::stat(native.constData(), &st) != 0 && errno == ENOENT) {
        writeLine(stderr, TranscriptionError::fileNotFound().errorDescription());
        return kFailed;
    }
    // The user named this file: a link to it is followed. Still never a FIFO or a device.
    Expected<UniqueFd, QString> file = recordingfile::openForReading(native, recordingfile::Links::follow);
    if (!file) {
        // The name is filtered along with the error, since a file name may hold escape sequences
        // too.
        writeLine(stderr, withoutControls(QStringLiteral("Could not read the audio file ") + name +
                                          QStringLiteral(": ") + file.error()));
        return kFailed;
    }
    // Must come before the objects below: the variable has to be gone before one of them can start
    // a process.
    const std::optional<QString> environmentKey = takeEnvironmentKey();
    QCoreApplication app(argc, argv);
    KeychainSecretStore secrets;
    LegacyKeyFile legacyKey;
    APIKeyStore keys(secrets, &legacyKey);
    // The stored key wins; the one from the environment serves only when the stored one is absent
    // or empty. With neither, the result of load() is passed on unchanged. The lambda holds keys
    // by reference, so keys must be declared before the manager and thus be destroyed after it.
    TranscriptionManager manager([&keys, environmentKey]() -> std::optional<QString> {
        std::optional<QString> stored = keys.load();
        if (stored && !stored->isEmpty())
            return stored;
        return environmentKey ? environmentKey : stored;
    });
    manager.setServiceAddress(Settings().text(Setting::apiBaseUrl));
    struct stat opened {};
    // Asks the open descriptor and not the path, so the size is that of the very file that was
    // opened. If fstat() fails, the file is sent as it is.
    if (::fstat(file.value().get(), &opened) == 0 && !takenAsItIs(name, opened.st_size))
        return transcribeInSegments(app, manager, request);

    // The descriptor moves into the manager here, so file must not be used after this call.
    manager.transcribeOpened(
        std::move(file).value(), name,
        [&app](TranscriptionManager::Result result) {
            // Queued, so that the outcome is handled in the application's thread and inside
            // exec(), whichever thread calls back and however early. An exit() before exec() has
            // started would have no effect, and the command would then wait for ever.
            QMetaObject::invokeMethod(
                &app,
                [&app, result = std::move(result)] {
                    if (result.hasValue()) {
                        writeLine(stdout, withoutControls(result.value().text));
                        app.exit(0);
                    } else {
                        writeLine(stderr, withoutControls(result.error().description));
                        app.exit(kFailed);
                    }
                },
                Qt::QueuedConnection);
        },
        request.options);
    return app.exec();
}

// The microphones, one a line: id, a tab, the description, and the marks of the system default
// and of the stored choice (listed even when it is not connected).
int listDevices(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Qt derives its default places for preferences and data from these names, so they are set
    // before the settings are read.
    QCoreApplication::setOrganizationName(QStringLiteral("DictraDesk"));
    QCoreApplication::setApplicationName(QStringLiteral("DictraDesk"));
    const QByteArray chosen = Settings().inputDevice();
    bool chosenListed = false;
    for (const InputDevice& device : InputDevices::list()) {
        QString line = QString::fromUtf8(device.id) + QLatin1Char('\t') + device.description;
        if (device.isDefault)
            line += QStringLiteral(" [default]");
        // An empty id means that no choice is stored, and then no line gets this mark. One device
        // can carry both marks.
        if (!chosen.isEmpty() && device.id == chosen) {
            line += QStringLiteral(" [chosen]");
            chosenListed = true;
        }
        writeLine(stdout, line);
    }
    if (!chosen.isEmpty() && !chosenListed)
        writeLine(stdout, QString::fromUtf8(chosen) + QStringLiteral("\t(not connected) [chosen]"));
    return 0;
}

// `history export [--format text|markdown|json|csv] [--since DATE] [FILE]`.
struct HistoryExportRequest {
    historyexport::Format format = historyexport::Format::text;
    // Stays invalid without --since, which stands for no lower limit.
    QDateTime since;
    QString path; // empty: standard output
};

// Here args[0] is "history" and args[1] the subcommand, so options and FILE start at index 2.
Expected<HistoryExportRequest, QString> parseHistoryExport(const QStringList& args)
{
    if (args.size() < 2 || args[1] != QLatin1String("export"))
        return unexpected(QStringLiteral("history needs a subcommand: export"));
    HistoryExportRequest request;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A "--" makes the argument after it the FILE even if that starts with dashes: "--
        // --notes.txt" writes to "--notes.txt". As the last argument, "--" is itself the name. A
        // single "-" passes as a FILE as well, and exportHistory() takes it for standard output.
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (!request.path.isEmpty())
                return unexpected(QStringLiteral("history export takes at most one FILE"));
            request.path = arg == QLatin1String("--") && i + 1 < args.size() ? args[++i] : arg;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return unexpected(QStringLiteral("--") + name + QStringLiteral(" needs a value"));
        }
        if (name == QLatin1String("format")) {
            const std::optional<historyexport::Format> format = historyexport::formatNamed(value);
            if (!format)
                return unexpected(QStringLiteral("unknown format '") + value.left(20) +
                                  QStringLiteral("' (text, markdown, json or csv)"));
            request.format = *format;
        } else if (name == QLatin1String("since")) {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            // A plain date counts from the start of that day in local time: 2024-05-01 includes
            // what was dictated just after midnight.
            request.since = day.isValid() ? day.startOfDay() : QDateTime::fromString(value, Qt::ISODateWithMs);
            if (!request.since.isValid())
                return unexpected(QStringLiteral("'") + value.left(40) +
                                  QStringLiteral("' is no date (YYYY-MM-DD or an ISO 8601 time)"));
        } else {
            return unexpected(QStringLiteral("unknown option '--") + name.left(40) + QLatin1Char('\''));
        }
    }
    return request;
}

// Reads the history as it is on disk (the database, beside a running DictraDesk; before the
// first start of this version, the preferences) and writes it in the chosen form.
int exportHistory(int argc, char** argv, const HistoryExportRequest& request)
{
    QCoreApplication app(argc, argv);
    // Set before the database path and the old preferences are looked up, as Qt's default places
    // depend on these names.
    QCoreApplication::setOrganizationName(QStringLiteral("DictraDesk"));
    QCoreApplication::setApplicationName(QStringLiteral("DictraDesk"));
    QList<TranscriptionEntry> entries;
    HistoryDatabase database(HistoryStore::defaultDatabasePath(), true);
    // Declared in the condition so that the branches below can still ask why opening failed.
    if (const DbResult<bool> opened = database.open(); opened) {
        const DbResult<QList<TranscriptionEntry>> read = database.entries(request.since);
        if (!read) {
            writeLine(stderr, QStringLiteral("dictradesk: cannot read the history: ") + read.error().description);
            return kFailed;
        }
        entries = read.value();
    } else if (opened.error().kind == HistoryDbError::Kind::unavailable && !QFile::exists(database.path())) {
        const LegacyHistory legacy = legacyhistory::read(HistoryStore::legacyKey(), {});
        entries = legacy.entries;
        // The old list comes back whole, so the limit is applied here. An entry made exactly at
        // that time is kept.
        if (request.since.isValid())
            entries.removeIf([&](const TranscriptionEntry& e) { return e.timestamp < request.since; });
    } else {
        writeLine(stderr, QStringLiteral("dictradesk: cannot open the history: ") + opened.error().description);
        return kFailed;
    }
    // The whole export is built in memory first, so a failure to read leaves the target untouched.
    const QByteArray bytes = historyexport::write(entries, request.format);
    if (request.path.isEmpty() || request.path == QLatin1String("-")) {
        // A terminal gets no control sequences from a transcript; a pipe or a file gets the bytes.
        const QByteArray out = ::isatty(STDOUT_FILENO) ? withoutControls(QString::fromUtf8(bytes)).toUtf8() : bytes;
        // fwrite() may only have filled the buffer, and a full disk can show up as late as the
        // flush, so both results count. The flush comes first in the condition and therefore runs
        // in either case.
        const bool written = std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size());
        return std::fflush(stdout) == 0 && written ? 0 : kFailed;
    }
    // QSaveFile writes to a temporary file and puts it in place of FILE on commit(). If a step
    // fails, an earlier export of that name stays as it was.
    QSaveFile file(request.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        writeLine(stderr, QStringLiteral("dictradesk: cannot write ") + request.path + QStringLiteral(": ") +
                              file.errorString());
        return kFailed;
    }
    return 0;
}

} // namespace

// Kept in step by hand with the options of both parsers, the commands in runCommandLine() and the
// size limit in takenAsItIs().
QString commandLineHelp()
{
    return QStringLiteral("Usage: dictradesk [COMMAND]\n"
                          "\n"
                          "DictraDesk: push-to-talk dictation for the desktop.\n"
                          "\n"
                          "Commands:\n"
                          "  start             Start a dictation in the running DictraDesk (a key press).\n"
                          "  stop              Stop the dictation and transcribe it (the key's release).\n"
                          "  toggle            Start a dictation, or stop the one being recorded.\n"
                          "  paste-last        Paste the last transcription again where the cursor is.\n"
                          "  edit-start, edit-stop, edit-toggle\n"
                          "                    The same as start, stop and toggle for an edit of the selected\n"
                          "                    text by a spoken instruction (with \"Edit selection by voice\" on).\n"
                          "                    These are meant for a key binding of your desktop\n"
                          "                    (sway, Hyprland, GNOME custom shortcuts); see the README.\n"
                          "  devices           List the microphones: id, description, the system default and the\n"
                          "                    one chosen in the settings marked.\n"
                          "  transcribe [--language CODE[,CODE...]|auto] [--prompt TEXT] [--model NAME] FILE\n"
                          "                    Send an audio or video file to the speech-to-text service and print\n"
                          "                    its text. Files the service does not take as they are (another format,\n"
                          "                    over 25 MB) are decoded and sent in segments cut at pauses, with the\n"
                          "                    progress on standard error. Uses the stored API key, or\n"
                          "                    OPENAI_API_KEY when none is stored. The options replace the stored\n"
                          "                    settings for this\n"
                          "                    file: the languages you speak (auto: detected by the service),\n"
                          "                    words and names to recognise, the model.\n"
                          "  history export [--format text|markdown|json|csv] [--since DATE] [FILE]\n"
                          "                    Write the kept history (from DATE on, YYYY-MM-DD) to FILE, or to\n"
                          "                    standard output without one. The default form is text.\n"
                          "  --help, -h        Show this help.\n"
                          "  --version         Show the version.\n"
                          "\n"
                          "The service address is the preference \"apiBaseURL\" (default https://api.openai.com);\n"
                          "the environment variable DICTRADESK_API_BASE_URL overrides it.\n");
}

std::optional<int> runCommandLine(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    QStringList args;
    // Decoded like file names, because some of them are; the texts are used for matching and
    // messages, while argv keeps the exact bytes.
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));

    const QString& command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // The help ends with its own line break, so it does not go through writeLine(), which
        // would add another.
        std::fputs(commandLineHelp().toUtf8().constData(), stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        writeLine(stdout, QStringLiteral("dictradesk ") + QLatin1String(build::version));
        return 0;
    }
    // Commands meant for the running program. Activate is left out and goes on to the checks
    // below. The cast to the client's enum holds only as long as both enums give a command the
    // same value.
    if (const std::optional<SingleInstance::Command> instanceCommand =
            SingleInstance::commandFromName(QByteArrayView(argv[1]));
        instanceCommand && *instanceCommand != SingleInstance::Command::activate) {
        if (args.size() != 1)
            return usageError(command + QStringLiteral(" takes no arguments"));
        // Normally the `dictradesk` program answers these itself and never comes here.
        return instanceclient::runCommand(static_cast<instanceclient::Command>(*instanceCommand));
    }
    if (command == QLatin1String("devices")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("devices takes no arguments"));
        return listDevices(argc, argv);
    }
    if (command == QLatin1String("transcribe")) {
        // A retired model stored for OpenAI's service is moved on here too, once, as at start-up.
        if (const auto moved = Settings().migrateRetiredModel())
            writeLine(stderr, QStringLiteral("OpenAI retires %1 on 26 February 2027; DictraDesk now uses %2 (the "
                                             "Model setting).")
                                  .arg(moved->from, moved->to));
        // Has to follow the migration, since the parser reads the stored model and would otherwise
        // build the request with the retired one.
        const Expected<TranscribeRequest, QString> request = parseTranscribe(args);
        if (!request)
            return usageError(request.error());
        return transcribe(argc, argv, request.value());
    }
    if (command == QLatin1String("history")) {
        const Expected<HistoryExportRequest, QString> request = parseHistoryExport(args);
        if (!request)
            return usageError(request.error());
        return exportHistory(argc, argv, request.value());
    }
    // A mistyped command ends here with an exit code; only an empty command line returns nothing
    // and leads to the desktop app.
    return usageError(QStringLiteral("unknown command '") + command + QLatin1Char('\''));
}

} // namespace dictra
