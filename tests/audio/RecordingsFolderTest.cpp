// SPDX-License-Identifier: MIT
// The recordings folder when it is not what the recorder expects: a link into the user's own
// files, a file, a full disk. The recording fails with its cause and the user's files stay as
// they were.
#include "audio/RecordingsFolder.h"

#include "RecorderWaits.h"
#include "audio/AudioRecorder.h"
#include "core/RecordingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace dictra {
namespace {

using test::cancelAndWait;
using test::startAndWait;
using test::stopAndWait;

// Gives one line per file (name, permissions, content in hex), sorted by name, so two calls can be
// compared with ==. The permissions are Qt's own flag word printed in base 8, not a chmod mode,
// and serve only for comparing. Subfolders are not listed.
QStringList snapshot(const QString& folder)
{
    QStringList state;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        state << info.fileName() + QLatin1Char(' ') + QString::number(info.permissions(), 8) + QLatin1Char(' ') +
                     QString::fromLatin1(file.readAll().toHex());
    }
    // The folder's own permissions come last, so a change of its mode shows even when each file in
    // it stayed the same.
    state << QString::number(QFileInfo(folder).permissions(), 8);
    return state;
}

// Fills a folder of its own (a small tmpfs) to the last byte; unmounted at the end.
struct FullFolder {
    explicit FullFolder(const QString& folder) : path(folder)
    {
        QDir().mkpath(path);
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        const int fd = ::open(QFile::encodeName(path + QStringLiteral("/.filler")).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        // A short write still counts as progress, so the loop ends only when write returns 0 or an
        // error. At 4096 bytes a block, at most 16 blocks fit into the 64k mount.
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~FullFolder()
    {
        // MNT_DETACH takes the mount out of the tree even while a file in it is still open. It has
        // to be gone before the fixture's m_data removes its folder.
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    QString path;
    bool mounted = false;
};

class RecordingsFolderTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_user = m_data.filePath(QStringLiteral("Music"));
        ASSERT_TRUE(QDir().mkpath(m_user));
        // Set explicitly so that the umask has no say: a recorder that tightened this folder to
        // 0700 would change the last line of snapshot().
        ASSERT_EQ(::chmod(QFile::encodeName(m_user).constData(), 0755), 0);
        // Bait for a cleanup that follows a link: partial, temporary and empty files, and a last
        // one whose name has the recorder's full form, so the name alone would not protect it.
        const std::pair<const char*, QByteArray> files[] = {
            {"take.m4a.part", "partial"},
            {"mix.m4a.1a2b3c4d.tmp", "x"},
            {"empty.wav", {}},
            {"empty.m4a", {}},
            {"interview.wav", "RIFF....WAVEdata"},
            {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.m4a.part", "orphan"},
        };
        for (const auto& [name, bytes] : files) {
            QFile file(m_user + QLatin1Char('/') + QString::fromLatin1(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedData); }

    QString appFolder() const { return m_data.filePath(QStringLiteral("DictraDesk")); }
    QString recordings() const { return appFolder() + QStringLiteral("/recordings"); }

    QTemporaryDir m_data;
    QByteArray m_savedData;
    QString m_user;
};

TEST_F(RecordingsFolderTest, ARecordingThatCannotBeMadeNamesItsCauseAndTouchesNothing)
{
    // One recorder serves all the cases, so a failed start must also leave it ready to answer the
    // next one.
    AudioRecorder recorder;
    ASSERT_TRUE(AudioRecorder::microphoneAuthorized()) << "the session offers no microphone";
    struct Case {
        const char* name;
        void (*prepare)(RecordingsFolderTest&);
        const char* cause;
    };
    const Case cases[] = {
        {"the recordings folder is a link to the user's folder",
         [](RecordingsFolderTest& t) {
             QDir().mkpath(t.appFolder());
             QFile::link(t.m_user, t.recordings());
         },
         "is a symbolic link"},
        {"the DictraDesk folder is a link to the user's folder",
         [](RecordingsFolderTest& t) {
             // Here recordings is a real folder and the link sits one level above it, so a check
             // of the last path component alone would not notice.
             QDir().mkpath(t.m_user + QStringLiteral("/recordings"));
             QFile::link(t.m_user, t.appFolder());
         },
         "is a symbolic link"},
        {"the recordings folder is a file",
         [](RecordingsFolderTest& t) {
             QDir().mkpath(t.appFolder());
             QFile::copy(t.m_user + QStringLiteral("/interview.wav"), t.recordings());
         },
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case leaves appFolder() as a link to m_user. Removing recursively through it
        // would delete the user's files, so the link has to be tested for first.
        if (QFileInfo(appFolder()).isSymLink())
            ASSERT_TRUE(QFile::remove(appFolder())); // the link only, never what it points to
        else
            QDir(appFolder()).removeRecursively();
        c.prepare(*this);
        const QStringList before = snapshot(m_user);
        // Filled only in the third case, where recordings() is a plain file that must survive the
        // start. A link to a folder is not a file, so the other cases leave this empty.
        const QString recordingsBefore = QFileInfo(recordings()).isFile() ? snapshot(appFolder()).join('\n') : "";

        const auto started = startAndWait(recorder);
        ASSERT_FALSE(started);
        const QString shown = RecordingError::recordingFailed(started.error().description).errorDescription();
        // A timeout in startAndWait is a failure too, with the text "no answer to the start", so
        // it is the cause that shows the recorder really answered.
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.cause))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("recordings")) || shown.contains(QStringLiteral("DictraDesk")))
            << shown.toStdString();
        EXPECT_FALSE(RecordingError::recordingFailed(started.error().description).isRetryable());
        EXPECT_EQ(snapshot(m_user), before);
        if (!recordingsBefore.isEmpty()) {
            EXPECT_EQ(snapshot(appFolder()).join('\n'), recordingsBefore);
        }
    }
}

TEST_F(RecordingsFolderTest, AFullDiskIsNamedAsTheCause)
{
    AudioRecorder recorder;
    ASSERT_TRUE(AudioRecorder::microphoneAuthorized()) << "the session offers no microphone";
    // Declared after the recorder, so it is unmounted before the recorder is destroyed.
    FullFolder full(recordings());
    ASSERT_TRUE(full.mounted) << "mounting a tmpfs needs root: " << std::strerror(errno);

    // The full disk may show at the start or only at the stop, and either is accepted. A failed
    // start keeps its own error, as stopAndWait then never runs.
    auto result = startAndWait(recorder);
    if (result)
        result = stopAndWait(recorder);
    ASSERT_FALSE(result);
    const RecordingError error = RecordingError::recordingFailed(result.error().description);
    EXPECT_TRUE(error.errorDescription().contains(QStringLiteral("No space left on device")))
        << error.errorDescription().toStdString();
    EXPECT_FALSE(error.isRetryable());
}

TEST(RecordingsFolderNames, OnlyTheRecordersOwnNamesAreRecognised)
{
    // An accepted name is an upper-case UUID, an underscore, digits and one of four endings. The
    // next four rejected names each break one part of that: the case, the number, the ending
    // twice. The last three are user files from SetUp().
    const std::pair<const char*, bool> cases[] = {
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.wav", true},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.m4a", true},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.m4a.part", true},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.m4a.1a2b3c4d.tmp", true},
        {"0d5e8d4e-6a38-4b1c-9c49-3c0b5e0a7d11_1700000000.wav", false},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11.wav", false},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.wav.bak", false},
        {"0D5E8D4E-6A38-4B1C-9C49-3C0B5E0A7D11_1700000000.tmp", false},
        {"interview.wav", false},
        {"take.m4a.part", false},
        {"mix.m4a.1a2b3c4d.tmp", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(recordingsfolder::isRecorderFileName(QString::fromLatin1(name)), ours) << name;
}

} // namespace
} // namespace dictra
