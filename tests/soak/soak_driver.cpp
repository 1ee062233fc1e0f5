// SPDX-License-Identifier: MIT
// Runs the whole application object (AppDelegate with the real recorder, client, history and
// recovery) and takes commands from standard input, one a line, so that a test can kill the
// process at a chosen moment and start it again:
//   start | stop | retry | discard | state | quit
//   unsent | send-unsent | discard-unsent | clipboard | history
// (send-unsent and discard-unsent act on the oldest unsent dictation, as its Send and Discard
// buttons do). It answers on standard output with lines that begin with "@": "@ready" once
// started, "@state <state> <recording path or ->" on every change of state and for "state",
// "@settled" when a transcription's outcome is applied, "@unsent <count> <WAV paths>" whenever the
// unsent list changes and for "unsent", "@clipboard <text>" and "@history <newest text>". The
// controller's own trace lines are left as they are.
#include "app/AppDelegate.h"
#include "core/DebugLog.h"
#include "core/controller/UnsentDictations.h"
#include "core/history/TranscriptionEntry.h"
#include "platform/clipboard/Clipboard.h"
#include "ui/common/AppIcon.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(QStringLiteral("@") + line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void sayState(dictra::AppStateManager& state)
{
    say(QStringLiteral("state ") + state.state().traceName() + QLatin1Char(' ') +
        state.currentRecordingPath().value_or(QStringLiteral("-")));
}

void sayUnsent(const dictra::UnsentDictations& unsent)
{
    QStringList line{QStringLiteral("unsent"), QString::number(unsent.entries().size())};
    for (const dictra::UnsentDictation& entry : unsent.entries())
        line << entry.wavPath;
    say(line.join(QLatin1Char(' ')));
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DictraDesk"));
    QApplication::setApplicationName(QStringLiteral("DictraDesk"));
    QApplication::setQuitOnLastWindowClosed(false);
    dictra::initCommonResources();

    dictra::AppDelegate delegate(QStringList{}); // X11 or offscreen: no backend depends on the bus's services
    dictra::AppStateManager& state = delegate.stateManager();
    QObject::connect(&state, &dictra::AppStateManager::stateChanged, &app, [&state] { sayState(state); });
    QObject::connect(&delegate.controller(), &dictra::DictationController::transcriptionSettled, &app,
                     [] { say(QStringLiteral("settled")); });
    dictra::UnsentDictations& unsent = delegate.controller().unsent();
    QObject::connect(&unsent, &dictra::UnsentDictations::changed, &app, [&unsent] { sayUnsent(unsent); });
    QObject::connect(&delegate, &dictra::AppDelegate::ready, &app, [] { say(QStringLiteral("ready")); });

    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, n);
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray command = input.left(end).trimmed();
            input.remove(0, end + 1);
            dictra::DictationController& controller = delegate.controller();
            if (command == "start")
                controller.startRecording();
            else if (command == "stop")
                controller.stopRecording();
            else if (command == "retry")
                controller.retryTranscription();
            else if (command == "discard")
                controller.discardRecording();
            else if (command == "state")
                sayState(state);
            else if (command == "unsent")
                sayUnsent(unsent);
            else if (command == "send-unsent" && !unsent.isEmpty())
                controller.sendUnsent(unsent.entries().first().wavPath);
            else if (command == "discard-unsent" && !unsent.isEmpty())
                controller.discardUnsent(unsent.entries().first().wavPath);
            else if (command == "clipboard")
                say(QStringLiteral("clipboard ") + delegate.platform().clipboard->text());
            else if (command == "history") {
                const QList<dictra::TranscriptionEntry>& entries = delegate.historyStore().entries();
                say(QStringLiteral("history ") + (entries.isEmpty() ? QString() : entries.first().text));
            } else if (command == "quit")
                QCoreApplication::quit();
            else
                say(QStringLiteral("unknown ") + QString::fromUtf8(command));
        }
    });

    QTimer::singleShot(0, &delegate, &dictra::AppDelegate::start);
    return app.exec();
}
