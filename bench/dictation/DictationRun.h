// SPDX-License-Identifier: MIT
#pragma once

#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "GuiStallProbe.h"
#include "SyntheticKeys.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace dictra {
class AppDelegate;
}

namespace dictra::bench {

// Where one dictation's time went after the release, in ms from the release.
struct Timeline {
    double transcribing = 0; // the recorder has stopped; the upload task starts
    double uploaded = 0;     // the whole request reached the service
    double idle = 0;         // the text is back on the main thread
    double text = 0;         // the field of the other process shows it
    double restored = 0;     // the clipboard holds what it held before the dictation again
    double stall = 0;        // the longest gap between ticks of the GUI thread until the restore
};

// What the service the app sends to has received so far.
struct ServiceTally {
    int uploads = 0;
    qint64 lastNs = 0; // CLOCK_MONOTONIC when the last upload had arrived whole
    QByteArray lastFile;
};

// Whole dictations through the application object of this process on the session's X server:
// Control+Space typed through XTest while speech plays into the virtual microphone, the text
// pasted into the field of another process. The clipboard holds a text of another process
// (xclip) before each dictation, and "Restore my clipboard" is on: a dictation ends when that
// text is back, however the app times the restore. The history holds a heavy week and the
// dashboard is open, so that what the new entry redraws is part of the GUI thread's work.
class DictationRun final {
public:
    DictationRun();
    ~DictationRun();

    bool setUp(const QString& speechPath, int historyEntries);

    // The service the app sends to from now on (the loopback one of setUp unless told).
    void setService(const QByteArray& baseUrl, std::function<ServiceTally()> tally);
    const QByteArray& key() const { return m_key; }

    struct Options {
        bool holdShift = false;          // Shift down over the release until the text has arrived
        std::function<void()> recording; // runs once the recording runs, before the speech
    };
    // One dictation; nothing when it did not deliver or the clipboard did not come back.
    std::optional<Timeline> dictate(const Options& options);

    const QByteArray& lastUpload() const { return m_lastUpload; }

    static bool fail(const QString& why);

private:
    bool setEarlierClipboard(const QString& text);
    static std::nullopt_t miss(const QString& why);

    QTemporaryDir m_data; // the data folder of this run: a history database that starts empty
    QString m_speech;
    QByteArray m_key;
    std::unique_ptr<e2e::FakeTranscriptionService> m_loopback;
    std::function<ServiceTally()> m_tally;
    e2e::PasteTargetProcess m_target;
    SyntheticKeys m_keys;
    std::unique_ptr<AppDelegate> m_app;
    GuiStallProbe m_stall;
    qint64 m_transcribingNs = 0;
    qint64 m_idleNs = 0;
    qint64 m_restoredNs = 0;
    QString m_earlier; // what the clipboard held before the dictation under way
    bool m_waitingForRestore = false;
    int m_dictations = 0;
    QByteArray m_lastUpload;
};

} // namespace dictra::bench
