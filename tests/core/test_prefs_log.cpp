// SPDX-License-Identifier: MIT
// The preference store's readers and writers, and the debug log file.
#include "core/DebugLog.h"
#include "core/settings/Settings.h"
#include "core/transcription/TranscriptionManager.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dictra {
namespace {

// Checks the preference store and the debug log by writing through them and reading the result
// back, in several tests from the file itself. PreferencesTest empties the store before and after
// each test, so neither an earlier run nor a neighbouring test can lend a value. DebugLogTest
// points the log at a file in a fresh folder through an environment variable, and its tests then
// rename, remove, replace or occupy that file. Store, environment, message handler and standard
// error are shared by the whole process, so these tests must not run side by side in one process.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { test::clearPreferences(); }
    ~PreferencesTest() override { test::clearPreferences(); }
};

TEST_F(PreferencesTest, TextsComeBackExactly)
{
    const QString key = QStringLiteral("outputMode");
    EXPECT_EQ(prefs::readText(key), std::nullopt);
    // Texts that a settings file could alter: outer spaces, commas, line breaks and signs with a
    // meaning in INI files. @ByteArray( is the mark QSettings itself puts before stored bytes.
    const QString texts[] = {QString(),
                             QStringLiteral("paste"),
                             QStringLiteral("Paste"),
                             QStringLiteral("clipboard "),
                             QStringLiteral(" paste"),
                             QStringLiteral("a, b"),
                             QStringLiteral("line\nbreak\ttab"),
                             QStringLiteral("@ByteArray(x)"),
                             QStringLiteral("c2stYQ=="),
                             QStringLiteral("k=v;[section]#\\"),
                             QStringLiteral("\u00e9\u4e2d\U0001F511")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        prefs::writeText(key, text);
        const std::optional<QString> read = prefs::readText(key);
        // Holds for the empty text too: it must come back as a present value, unlike the missing
        // key above.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, text);
        EXPECT_EQ(prefs::readData(key), std::nullopt) << "a text is not data";
    }
    prefs::remove(key);
    EXPECT_EQ(prefs::readText(key), std::nullopt);
    prefs::remove(key); // removing a missing key is harmless
}

TEST_F(PreferencesTest, DataComesBackExactlyAndIsNotText)
{
    const QString key = QStringLiteral("dictradesk_history");
    const QByteArray data("[{\"text\":\"a\\u0000\"}]\n\xff\x00", 23);
    prefs::writeData(key, data);
    EXPECT_EQ(prefs::readData(key), data);
    EXPECT_EQ(prefs::readText(key), std::nullopt);
}

TEST_F(PreferencesTest, WritesAreOnDiskAtOnce)
{
    prefs::writeText(QStringLiteral("hotkeyType"), QStringLiteral("fn"));
    // Reads the file without going through the prefs readers, so a value still waiting in memory
    // would not be found.
    QFile file(prefs::storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << prefs::storePath().toStdString();
    EXPECT_TRUE(file.readAll().contains("hotkeyType=fn"));
    EXPECT_TRUE(prefs::storePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST_F(PreferencesTest, SettingsWithDefaults)
{
    const Settings settings;
    EXPECT_EQ(settings.text(Setting::apiKeyPrefix), QStringLiteral("sk-"));
    EXPECT_EQ(settings.text(Setting::apiBaseUrl), QStringLiteral("https://api.openai.com"));
    prefs::writeText(QString::fromLatin1(prefs::kApiKeyPrefix), QString());
    EXPECT_EQ(settings.text(Setting::apiKeyPrefix), QStringLiteral("sk-")) << "an empty text counts as missing";
    prefs::writeText(QString::fromLatin1(prefs::kApiKeyPrefix), QStringLiteral("ab-"));
    EXPECT_EQ(settings.text(Setting::apiKeyPrefix), QStringLiteral("ab-"));

    prefs::writeText(QString::fromLatin1(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(settings.text(Setting::apiBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    // The transcription manager is handed the stored address; the environment overrides it.
    TranscriptionManager manager([] { return std::optional<QString>(); });
    manager.setServiceAddress(settings.text(Setting::apiBaseUrl));
    EXPECT_EQ(manager.serviceAddress(), QStringLiteral("http://127.0.0.1:1"));
    qputenv("DICTRADESK_API_BASE_URL", "http://127.0.0.1:2");
    EXPECT_EQ(manager.serviceAddress(), QStringLiteral("http://127.0.0.1:2"));
    qunsetenv("DICTRADESK_API_BASE_URL");
}

TEST_F(PreferencesTest, ReaderOnAnotherThreadSeesOldOrNewValueNeverAMixture)
{
    const QString key = QStringLiteral("dictradesk_api_key");
    // Different letters and lengths, so that a cut or mixed value equals neither.
    const QString a(200, QLatin1Char('a'));
    const QString b(300, QLatin1Char('b'));
    // Written before the thread starts, so the reader may count a missing value as bad too.
    prefs::writeText(key, a);
    std::atomic<bool> done = false;
    std::atomic<int> bad = 0;
    std::thread reader([&] {
        while (!done) {
            const auto v = prefs::readText(key);
            if (!v || (*v != a && *v != b))
                ++bad;
        }
    });
    // Even steps write b and odd ones a, so the first write already changes the value and so does
    // each one after it.
    for (int i = 0; i < 30; ++i)
        prefs::writeText(key, i % 2 ? a : b);
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

// --- debug log -------------------------------------------------------------------------------

Q_LOGGING_CATEGORY(lcTest, "dictra.test")

// One line through a category and the message handler, as every module logs.
void logLine(const QString& message)
{
    qCInfo(lcTest).noquote() << message;
}

// Points the debug log at a fresh folder for one test and back afterwards.
class DebugLogTest : public ::testing::Test {
protected:
    DebugLogTest() : m_saved(qgetenv("DICTRADESK_DEBUG_LOG"))
    {
        path = dir.filePath(QStringLiteral("debug.log"));
        qputenv("DICTRADESK_DEBUG_LOG", path.toLocal8Bit());
    }
    ~DebugLogTest() override { qputenv("DICTRADESK_DEBUG_LOG", m_saved); }

    // Opens the path anew on each call and so shows the file that has the name now, also after a
    // rename; a missing file reads as empty.
    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString path;

private:
    QByteArray m_saved;
};

TEST_F(DebugLogTest, AppendsTimedLinesToTheFileNamedByTheEnvironment)
{
    EXPECT_EQ(debugLogPath(), path);
    logLine(QStringLiteral("[HotkeyManager] Event tap enabled successfully"));
    logLine(QStringLiteral("=== DictraDesk Starting === \u00e9"));
    const QStringList lines = QString::fromUtf8(contents()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << contents().toStdString();
    EXPECT_EQ(lines[2], QString()) << "every line ends with a line break";
    // "[" + local time with seconds and no date + "] " + message.
    const QRegularExpression format(QStringLiteral("^\\[(\\d{1,2}:\\d{2}:\\d{2}(\\s?[AaPp]\\.?[Mm]\\.?)?)\\] (.*)$"));
    const auto first = format.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(first.captured(3), QStringLiteral("[HotkeyManager] Event tap enabled successfully"));
    const auto second = format.match(lines[1]);
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(second.captured(3), QStringLiteral("[dictra.test] === DictraDesk Starting === \u00e9"));
}

TEST_F(DebugLogTest, QtMessagesOfEveryCategoryGoToTheSameLog)
{
    installLogMessageHandler();
    const QLoggingCategory category("dictra.test.module");
    qCInfo(category) << "informed";
    qCWarning(category) << "warned";
    const QByteArray log = contents();
    EXPECT_TRUE(log.contains("] [dictra.test.module] informed\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("] [dictra.test.module warning] warned\n")) << log.toStdString();
}

TEST_F(DebugLogTest, CreatesTheFilePrivate)
{
    const mode_t old = ::umask(0);
    logLine(QStringLiteral("x"));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST_F(DebugLogTest, DoesNotFollowASymlinkOrBlockOnAFifo)
{
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(target, path));
    logLine(QStringLiteral("through the link"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().isEmpty());

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    logLine(QStringLiteral("into a fifo")); // returns instead of waiting for a reader
}

// A message from outside (a notification service's megabyte of error text) adds at most 4 KiB,
// cut between characters; a log past 10 MiB becomes "<name>.1", replacing an older one of ours
// but never a link or someone else's file put there (the log is emptied then instead).
TEST_F(DebugLogTest, CapsEachMessageAndRotatesPastTenMegabytes)
{
    for (const QString& huge : {QString(1024 * 1024, QLatin1Char('x')), QString(5000, QChar(0x20AC))}) {
        QFile::remove(path);
        logLine(QStringLiteral("[Notifications] ") + huge);
        const QByteArray line = contents();
        EXPECT_LE(line.size(), 4096 + 40);
        EXPECT_TRUE(line.contains("more bytes left out]\n")) << line.right(80).toStdString();
        EXPECT_EQ(QString::fromUtf8(line).toUtf8(), line) << "a character was cut in half";
    }

    const QString older = path + QStringLiteral(".1");
    const auto fill = [this] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(10 * 1024 * 1024 + 1));
    };
    {
        QFile previous(older);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("the older log\n");
    }
    fill();
    logLine(QStringLiteral("[Test] the line that passes the limit"));
    logLine(QStringLiteral("[Test] the first line of the new log"));
    EXPECT_GT(QFileInfo(older).size(), 10 * 1024 * 1024) << "the full log became <name>.1";
    EXPECT_TRUE(contents().endsWith("[Test] the first line of the new log\n"));
    EXPECT_LT(contents().size(), 200);

    const QString target = dir.filePath(QStringLiteral("someone-elses"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    ASSERT_TRUE(QFile::remove(older));
    ASSERT_TRUE(QFile::link(target, older));
    fill();
    logLine(QStringLiteral("[Test] passes the limit again"));
    EXPECT_TRUE(QFileInfo(older).isSymLink()) << "the link was replaced";
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me\n"));
    EXPECT_LT(contents().size(), 400) << "the log was not kept from growing";
    logLine(QStringLiteral("[Test] and goes on"));
    EXPECT_TRUE(contents().endsWith("[Test] and goes on\n"));
}

TEST_F(DebugLogTest, KeepsWritingAfterTheFileIsRotatedRemovedOrReplaced)
{
    logLine(QStringLiteral("[Test] before rotation"));
    const QString rotated = path + QStringLiteral(".1");
    ASSERT_TRUE(QFile::rename(path, rotated));
    logLine(QStringLiteral("[Test] after rotation"));
    QFile old(rotated);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldLines = old.readAll();
    EXPECT_TRUE(oldLines.contains("[Test] before rotation") && !oldLines.contains("after")) << oldLines.toStdString();
    EXPECT_TRUE(contents().contains("[Test] after rotation") && !contents().contains("before"));

    ASSERT_TRUE(QFile::remove(path));
    logLine(QStringLiteral("[Test] after removal"));
    EXPECT_TRUE(contents().endsWith("[Test] after removal\n")) << contents().toStdString();

    // A link put in the file's place is not followed, even though a file was held open there.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    logLine(QStringLiteral("[Test] through the link"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().isEmpty());
}

TEST_F(DebugLogTest, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                logLine(QStringLiteral("[Test] thread %1 line %2 %3").arg(t).arg(i).arg(QString(50, u'x')));
        });
    }
    for (std::thread& th : threads)
        th.join();
    const QStringList lines = QString::fromUtf8(contents()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\] \\[Test\\] thread \\d line \\d+ x{50}$"));
    for (const QString& line : lines)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

// Standard error of this process, captured into a file while the object lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const QString& path)
    {
        // Empties the buffer first, so that earlier output still goes to the old place.
        std::fflush(stderr);
        // Works on descriptor 2 rather than on the stderr stream, so that direct writes are caught
        // as well. The duplicate keeps the original open for the destructor to restore.
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr()
    {
        // What is still buffered belongs in the file, so it is flushed before descriptor 2 changes
        // back.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

TEST_F(DebugLogTest, APathTakenBySomeoneElseFallsBackToAPerUserLogAndSaysSo)
{
    struct Case {
        const char* name;
        void (*occupy)(const QString& file, const QString& folder);
        bool runtimeDir; // XDG_RUNTIME_DIR set: the fallback lives there, else under XDG_STATE_HOME
    };
    const Case cases[] = {
        {"a file of another user",
         [](const QString& file, const QString&) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("theirs\n");
             f.close();
             ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
         },
         true},
        {"a file of another user, no runtime folder",
         [](const QString& file, const QString&) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("theirs\n");
             f.close();
             ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
         },
         false},
        {"a link", [](const QString& file, const QString& folder) { ASSERT_TRUE(QFile::link(folder + "/x", file)); },
         true},
        {"a folder", [](const QString& file, const QString&) { ASSERT_TRUE(QDir().mkdir(file)); }, true},
    };
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        ASSERT_TRUE(local.isValid());
        const QString shared = local.filePath(QStringLiteral("shared.log"));
        c.occupy(shared, local.path());
        const auto before = [&] {
            QFile f(shared);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        qputenv("DICTRADESK_DEBUG_LOG", QFile::encodeName(shared));
        const QString runtime = local.filePath(QStringLiteral("runtime"));
        const QString state = local.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        if (c.runtimeDir)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        const QString expected = c.runtimeDir ? runtime + QStringLiteral("/dictradesk_debug.log")
                                              : state + QStringLiteral("/DictraDesk/dictradesk_debug.log");
        {
            CapturedStderr captured(local.filePath(QStringLiteral("stderr")));
            logLine(QStringLiteral("[Test] first"));
            logLine(QStringLiteral("[Test] second"));
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_STATE_HOME", savedState);

        EXPECT_EQ(debugLogPath(), expected);
        QFile fallback(expected);
        ASSERT_TRUE(fallback.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(fallback.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("[DebugLog] The debug log ") + shared)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("logging to ") + expected + QStringLiteral(" instead")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[Test] first")));
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[Test] second")));
        QFile err(local.filePath(QStringLiteral("stderr")));
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        const QString said = QString::fromLocal8Bit(err.readAll());
        EXPECT_EQ(said.count(QStringLiteral("DictraDesk: The debug log")), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(expected));

        QFile original(shared);
        if (original.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(original.readAll(), before);
        }
    }
}

} // namespace
} // namespace dictra
