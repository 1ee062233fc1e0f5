// SPDX-License-Identifier: MIT
// QT_LOGGING_RULES filters the one log by module: a program started with a rule loses that
// module's lines from the debug log (or, for the trace, from standard output) and keeps the rest.
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dictra {
namespace {

constexpr auto kChildEnv = "DICTRA_TEST_LOG_RULES_CHILD";

// In the child only: one line through each of a few modules, as they log them.
TEST(LogRulesChild, LogsOneLineThroughEachModule)
{
    if (qEnvironmentVariableIsEmpty(kChildEnv))
        return;
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] controller line");
    qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] history line");
    qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] hotkey line");
    qCWarning(lcRecorder).noquote() << QStringLiteral("recorder line");
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] trace line");
}

TEST(LogRulesTest, ARuleSilencesItsModuleAndKeepsTheOthers)
{
    struct Case {
        const char* rules;
        QStringList gone; // from the debug log and standard output
    };
    const Case cases[] = {
        {"", {}},
        {"dictra.history=false", {QStringLiteral("history line")}},
        {"dictra.trace=false", {QStringLiteral("trace line")}},
        {"dictra.audio.*=false", {QStringLiteral("recorder line")}},
        {"dictra.*=false\ndictra.controller=true",
         {QStringLiteral("history line"), QStringLiteral("hotkey line"), QStringLiteral("recorder line"),
          QStringLiteral("trace line")}},
    };
    const QStringList all = {QStringLiteral("controller line"), QStringLiteral("history line"),
                             QStringLiteral("hotkey line"), QStringLiteral("recorder line"),
                             QStringLiteral("trace line")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("debug.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), QStringLiteral("1"));
        env.insert(QStringLiteral("DICTRADESK_DEBUG_LOG"), log);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(c.rules).replace(u'\n', u';'));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LogRulesChild.LogsOneLineThroughEachModule")});
        ASSERT_TRUE(child.waitForFinished(60000)) << "the child did not finish";
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
        QFile file(log);
        const QString written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();

        for (const QString& line : all) {
            // The trace goes to standard output only; every other line to the debug log only.
            const bool trace = line == QStringLiteral("trace line");
            const QString& where = trace ? out : written;
            const QString& notThere = trace ? written : out;
            EXPECT_EQ(where.contains(line), !c.gone.contains(line)) << line.toStdString() << " in:\n"
                                                                    << where.toStdString();
            EXPECT_FALSE(notThere.contains(line)) << line.toStdString();
        }
        if (!c.gone.contains(QStringLiteral("trace line"))) {
            EXPECT_TRUE(out.contains(QStringLiteral("\n[DictraDesk] trace line\n"))) << out.toStdString();
        }
        if (!c.gone.contains(QStringLiteral("history line"))) {
            EXPECT_TRUE(written.contains(QStringLiteral("] [HistoryStore] history line\n")));
        }
        if (!c.gone.contains(QStringLiteral("recorder line"))) {
            EXPECT_TRUE(written.contains(QStringLiteral("] [dictra.audio.recorder warning] recorder line\n")));
        }
    }
}

} // namespace
} // namespace dictra
