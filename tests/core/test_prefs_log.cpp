// The preference store's readers and writers, and the debug log file.
#include "core/DebugLog.h"
#include "core/Preferences.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dictra {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { test::clearPreferences(); }
    ~PreferencesTest() override { test::clearPreferences(); }
};

TEST_F(PreferencesTest, TextsComeBackExactly)
{
    const QString key = QStringLiteral("outputMode");
    EXPECT_EQ(prefs::readText(key), std::nullopt);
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
    QFile file(prefs::storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << prefs::storePath().toStdString();
    EXPECT_TRUE(file.readAll().contains("hotkeyType=fn"));
    EXPECT_TRUE(prefs::storePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST_F(PreferencesTest, SettingsWithDefaults)
{
    EXPECT_EQ(prefs::apiKeyPrefix(), QStringLiteral("sk-"));
    EXPECT_EQ(prefs::apiBaseUrl(), QStringLiteral("https://api.openai.com"));
    prefs::writeText(QString::fromLatin1(prefs::kApiKeyPrefix), QString());
    EXPECT_EQ(prefs::apiKeyPrefix(), QStringLiteral("sk-")) << "an empty text counts as missing";
    prefs::writeText(QString::fromLatin1(prefs::kApiKeyPrefix), QStringLiteral("ab-"));
    EXPECT_EQ(prefs::apiKeyPrefix(), QStringLiteral("ab-"));

    prefs::writeText(QString::fromLatin1(prefs::kApiBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(prefs::apiBaseUrl(), QStringLiteral("http://127.0.0.1:1"));
    qputenv("DICTRADESK_API_BASE_URL", "http://127.0.0.1:2");
    EXPECT_EQ(prefs::apiBaseUrl(), QStringLiteral("http://127.0.0.1:2"));
    qunsetenv("DICTRADESK_API_BASE_URL");
}

TEST_F(PreferencesTest, ReaderOnAnotherThreadSeesOldOrNewValueNeverAMixture)
{
    const QString key = QStringLiteral("dictradesk_api_key");
    const QString a(200, QLatin1Char('a'));
    const QString b(300, QLatin1Char('b'));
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
    for (int i = 0; i < 30; ++i)
        prefs::writeText(key, i % 2 ? a : b);
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

// --- debug log -------------------------------------------------------------------------------

// Points the debug log at a fresh folder for one test and back afterwards.
class DebugLogTest : public ::testing::Test {
protected:
    DebugLogTest() : m_saved(qgetenv("DICTRADESK_DEBUG_LOG"))
    {
        path = dir.filePath(QStringLiteral("debug.log"));
        qputenv("DICTRADESK_DEBUG_LOG", path.toLocal8Bit());
    }
    ~DebugLogTest() override { qputenv("DICTRADESK_DEBUG_LOG", m_saved); }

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
    logToFile(QStringLiteral("[HotkeyManager] Event tap enabled successfully"));
    logToFile(QStringLiteral("=== DictraDesk Starting === \u00e9"));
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
    EXPECT_EQ(second.captured(3), QStringLiteral("=== DictraDesk Starting === \u00e9"));
}

TEST_F(DebugLogTest, CreatesTheFilePrivate)
{
    const mode_t old = ::umask(0);
    logToFile(QStringLiteral("x"));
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
    logToFile(QStringLiteral("through the link"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().isEmpty());

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    logToFile(QStringLiteral("into a fifo")); // returns instead of waiting for a reader
}

TEST_F(DebugLogTest, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                logToFile(QStringLiteral("[Test] thread %1 line %2 %3").arg(t).arg(i).arg(QString(50, u'x')));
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

} // namespace
} // namespace dictra
