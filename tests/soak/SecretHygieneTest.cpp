// SPDX-License-Identifier: MIT
// During and after a whole dictation of the real application (key in the session keyring, service
// on loopback) the API key is nowhere in the clear: not in any file of the session, /tmp or
// /dev/shm, the debug log, the clipboard, the program's output, nor the command line or
// environment of the program or its children.
#include "DesktopDriver.h"
#include "FaultServer.h"
#include "core/APIKeyStore.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dictra::soak {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The spellings under which a stored or logged key could show up. Inside a longer base64 stream
// the key may start at any of three byte offsets of a 3-byte group: for each, the characters that
// encode the key's bytes alone (the groups it shares with its neighbours are left out).
QList<QByteArray> spellings(const QByteArray& key)
{
    QByteArray utf16;
    for (char c : key)
        utf16 += QByteArray(1, c) + '\0';
    QList<QByteArray> all{key, utf16};
    for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        for (int offset = 0; offset < 3; ++offset) {
            const QByteArray encoded = (QByteArray(offset, '\0') + key + QByteArray(2, '\0')).toBase64(options);
            const int skip = offset == 0 ? 0 : 4;
            all << encoded.mid(skip, ((offset + key.size()) / 3) * 4 - skip);
        }
    }
    return all;
}

bool mentions(const QByteArray& bytes, const QByteArray& key)
{
    for (const QByteArray& spelling : spellings(key))
        if (bytes.contains(spelling))
            return true;
    return false;
}

// The process and every process below it.
QList<qint64> processTree(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
            if (it.value() == tree.at(i) && !tree.contains(it.key()))
                tree << it.key();
    return tree;
}

// Every file below the roots written since `since`: a file older than the key cannot hold it.
struct Scan {
    int files = 0;
    QStringList keyrings;
    QStringList holders;
};

Scan scanFiles(const QStringList& roots, const QDateTime& since, const QByteArray& key)
{
    Scan scan;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QFileInfo info = it.fileInfo();
            if (!info.isFile() || info.isSymLink() || info.lastModified() < since || info.size() > (64 << 20))
                continue;
            ++scan.files;
            if (file.contains(QLatin1String("/keyrings/")))
                scan.keyrings << file;
            if (mentions(readAll(file), key))
                scan.holders << file;
        }
    }
    return scan;
}

QByteArray clipboardContents()
{
    QByteArray all;
    for (const char* selection : {"clipboard", "primary"}) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QString::fromLatin1(selection)});
        if (xclip.waitForFinished(5000))
            all += xclip.readAllStandardOutput() + '\n';
    }
    return all;
}

TEST(SecretHygiene, keyAppearsNowhereAfterADictationOfTheRealApplication)
{
    // A fresh key, made here and never put in an environment or a command line.
    QByteArray key = "sk-hygiene-";
    for (int i = 0; i < 40; ++i)
        key +=
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[QRandomGenerator::global()->bounded(62)];
    const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
    KeychainSecretStore keyring;
    ASSERT_TRUE(APIKeyStore(keyring).save(QString::fromLatin1(key))) << "the session keyring refused the key";

    FaultServer server([](int) { return Fault::ok; });
    ASSERT_TRUE(server.listening());

    // The application's own folders (and its single-instance socket), inside the session's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/hygiene-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString log = home.path() + QStringLiteral("/state/dictradesk_debug.log");
    for (const char* dir : {"config", "data", "state", "cache", "home", "runtime"})
        ASSERT_TRUE(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(dir)));
    ::chmod(QFile::encodeName(home.path() + QStringLiteral("/runtime")).constData(), 0700);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("HOME"), home.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("DICTRADESK_DEBUG_LOG"), log);
    env.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), server.baseUrl());

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(DICTRA_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const qint64 pid = app.processId();

    QByteArray seen; // command lines and environments of the application and its children
    QSet<qint64> pids;
    const auto looksAtProcesses = [&] {
        for (qint64 p : processTree(pid)) {
            pids.insert(p);
            seen += readAll(QStringLiteral("/proc/%1/cmdline").arg(p)) + '\n' +
                    readAll(QStringLiteral("/proc/%1/environ").arg(p)) + '\n';
        }
    };
    const auto waitFor = [&](const std::function<bool()>& done, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            looksAtProcesses();
            app.waitForReadyRead(20);
        }
        return done();
    };
    const auto logged = [&](const char* line) { return readAll(log).contains(line); };

    ASSERT_TRUE(waitFor([&] { return logged("=== DictraDesk Started ==="); }, 20000)) << readAll(log).constData();
    ASSERT_TRUE(logged("Hotkey manager started: true")) << readAll(log).constData();
    // The default hotkey, held over a short sentence on the session's X server (a hold in silence
    // would not be sent).
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("Keep it secret."), speech));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+space")}),
              0);
    waitFor([] { return false; }, 300);
    ASSERT_TRUE(e2e::playIntoMicrophone(speech));
    waitFor([] { return false; }, 200);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+space")}), 0);
    ASSERT_TRUE(waitFor([&] { return logged("[HistoryStore] Added entry"); }, 20000)) << readAll(log).constData();
    EXPECT_EQ(server.lastAuthorization(), "Bearer " + key) << "the dictation did not use the stored key";
    looksAtProcesses();

    // The session's folders, /tmp and /dev/shm while the application still runs (a file it removes
    // at exit counts too), and the clipboard it pasted through.
    const QStringList roots{qEnvironmentVariable("DICTRA_ENV_ROOT"), home.path(), QStringLiteral("/tmp"),
                            QStringLiteral("/dev/shm")};
    const Scan during = scanFiles(roots, since, key);
    EXPECT_TRUE(during.holders.isEmpty())
        << "while running, the key is in the clear in " << qPrintable(during.holders.join(u' '));
    EXPECT_GT(during.files, 3);
    EXPECT_FALSE(mentions(clipboardContents(), key)) << "the clipboard carries the key";

    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    const QByteArray output = app.readAllStandardOutput() + app.readAllStandardError();
    EXPECT_TRUE(output.contains("Transcription SUCCESS")) << "trace lines are expected on standard output";
    EXPECT_FALSE(mentions(output, key)) << "standard output or error carries the key";
    EXPECT_FALSE(mentions(seen, key)) << "the command line or environment of one of " << pids.size()
                                      << " processes carries the key";

    // Every file of the test session (the settings, data, state, cache and home folders of the
    // application and of the session, the debug log, the keyring's own store), /tmp and /dev/shm.
    const Scan after = scanFiles(roots, since, key);
    EXPECT_TRUE(after.holders.isEmpty()) << "the key is in the clear in " << qPrintable(after.holders.join(u' '));
    EXPECT_GT(after.files, 3);
    EXPECT_FALSE(mentions(clipboardContents(), key)) << "the clipboard carries the key after exit";
    std::printf("scanned %d files while running and %d after exit (keyring store: %s), %lld processes\n", during.files,
                after.files, after.keyrings.isEmpty() ? "kept in memory" : qPrintable(after.keyrings.join(u' ')),
                static_cast<long long>(pids.size()));
    EXPECT_TRUE(readAll(log).contains("[DictationController] Transcription SUCCESS"));
}

} // namespace
} // namespace dictra::soak
