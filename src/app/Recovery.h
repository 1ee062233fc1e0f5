// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace dictra {

class AppStateManager;
class UnsentDictations;

// Gives back the dictations that a previous run left unsent: a process that dies while it
// records leaves a playable "<name>.wav", one that dies during the transcription leaves the
// WAV file or its compressed "<name>.m4a". At start the recordings folder is scanned and each
// such dictation is offered, oldest first and one at a time, as a failed transcription in the
// state machine: the pill then shows Retry and Discard, and the controller's retry sends the
// WAV file or its compressed twin. The next one is offered once the state is idle again.
//
// Recordings without any audio (empty or header-only WAV files) and the leftovers of an
// interrupted encoding ("<name>.m4a.part", "<name>.m4a.*.tmp") are deleted. Only files named
// as the recorder names them are looked at, and only in a real folder of the user's own (not a
// link): other files are never deleted, offered or sent. Main thread only.
class Recovery final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kMessage = "DictraDesk closed before this dictation was transcribed";

    Recovery(AppStateManager& state, QString recordingsDirectory, QObject* parent = nullptr);

    // Creates the recovery for the folder, scans it and offers the first dictation found.
    static Recovery* start(AppStateManager& state, const QString& recordingsDirectory, QObject* parent);

    // Cleans the folder, collects the unsent dictations and offers the oldest when the state is idle.
    void scan();

    // From now on the dictations found go to this list, all at once, and never take the state.
    void setUnsentList(UnsentDictations* list) { m_unsent = list; }

    // WAV paths of the dictations not offered yet, oldest first.
    const QStringList& pending() const { return m_pending; }
    // The WAV path of the dictation on offer; empty when none is.
    const QString& offered() const { return m_offered; }

    // Audio bytes after the header of a WAV file: 0 for an empty or header-only file.
    static qint64 wavAudioBytes(const QString& path);

private:
    void onStateChanged();
    void offerNext();

    AppStateManager& m_state;
    UnsentDictations* m_unsent = nullptr;
    QString m_directory;
    QStringList m_pending;
    QString m_offered;
    bool m_offerShown = false; // the state is still the error of the offered dictation
    bool m_offerQueued = false;
};

} // namespace dictra
