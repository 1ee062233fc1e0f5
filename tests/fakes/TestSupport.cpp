// SPDX-License-Identifier: MIT
#include "fakes/TestSupport.h"

#include "core/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace dictra::test {

void clearPreferences()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DictraDesk"),
                    QStringLiteral("DictraDesk"));
    store.clear();
    store.sync();
    removeHistoryDatabase();
}

void removeHistoryDatabase()
{
    // The history lives in its own database in the data folder (with its WAL files and any copy of
    // a damaged one moved aside).
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/DictraDesk"));
    for (const QString& name : folder.entryList({QStringLiteral("history.sqlite3*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

QStringList debugLogLines()
{
    QFile file(debugLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives a, b and an empty piece; the last is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void clearDebugLog()
{
    QFile::resize(debugLogPath(), 0);
}

void requireIsolatedEnvironment()
{
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") || qEnvironmentVariableIsEmpty("XDG_DATA_HOME") ||
        qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG")) {
        std::fprintf(stderr, "Tests must run inside scripts/test-env.sh (XDG_CONFIG_HOME, XDG_DATA_HOME and "
                             "DICTRADESK_DEBUG_LOG pointed at temporary folders).\n");
        std::exit(2);
    }
    // Each test process (with the children it starts, which inherit the environment) gets its own
    // settings, data folder and debug log inside the session's: tests run in parallel share the
    // session, and one test's clean-up must not empty the settings, the log or the history
    // database another test is using.
    if (!qEnvironmentVariableIsSet("DICTRA_TEST_OWN_FOLDERS")) {
        const QString process = QStringLiteral("process-") + QString::number(QCoreApplication::applicationPid());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const QString own = qEnvironmentVariable(variable) + QLatin1Char('/') + process;
            QDir().mkpath(own);
            qputenv(variable, QFile::encodeName(own));
        }
        qputenv("DICTRADESK_DEBUG_LOG", qgetenv("DICTRADESK_DEBUG_LOG") + '.' + process.toLatin1());
        qputenv("DICTRA_TEST_OWN_FOLDERS", "1");
    }
}

} // namespace dictra::test
