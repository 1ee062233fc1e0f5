// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// Drives the headless desktop of scripts/test-env.sh from a test or a benchmark that runs the
// application in its own process. Every wait here keeps the caller's event loop turning: the
// application answers the X selection (the paste) from that loop.
namespace dictra::e2e {

// Keeps the event loop running until done() holds or timeoutMs passed; returns done(). done()
// must not wait itself (no nested waits): poll such conditions in a loop with pause().
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
void pause(int ms);

// Runs a program to its end (at most timeoutMs); returns its standard output, trimmed.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// The monotonic clock in nanoseconds, the same in every process of the machine.
qint64 monotonicNs();

// The text field of another process (tests/output/PasteTarget.cpp).
class PasteTargetProcess final {
public:
    struct Change {
        qint64 monotonicNs = 0;
        QString text;
    };

    PasteTargetProcess() = default;
    ~PasteTargetProcess();

    // Starts it and waits for its window; reportChanges makes it announce every change of the field.
    bool start(const QString& program, const QString& title, bool reportChanges);
    // Gives its window the keyboard focus (xdotool windowfocus) and checks that it has it.
    bool focus();
    bool hasFocus();

    QString text();
    bool clear();
    // Gives the field this text, all of it selected (or the cursor at its end).
    bool setText(const QString& text, bool selected);
    // Changes of the field reported since the last call (with reportChanges only).
    QList<Change> takeChanges();

private:
    QByteArray command(const QByteArray& name);
    QByteArray nextReply(int timeoutMs);
    void readLines();

    QProcess m_process;
    QString m_title;
    QList<QByteArray> m_replies;
    QList<Change> m_changes;
};

// Writes speech of a sentence to a WAV file with espeak-ng; true when the file exists.
bool synthesizeSpeech(const QString& sentence, const QString& wavPath);
// Plays a WAV file into the virtual microphone (paplay --device=vspk) and waits for its end,
// at most timeoutMs.
bool playIntoMicrophone(const QString& wavPath, int timeoutMs = 30000);

// The files in a folder (hidden ones included); none when it does not exist.
QStringList filesIn(const QString& folder);

} // namespace dictra::e2e
