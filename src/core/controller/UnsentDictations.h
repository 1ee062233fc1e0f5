// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace dictra {

// A dictation whose audio was kept but whose text never arrived: left by a crash, or set aside
// when a new dictation began over its failure. Its audio is the WAV file, or the compressed
// "<name>.m4a" beside it once that has replaced the WAV.
struct UnsentDictation {
    enum class Origin {
        failed,       // its transcription failed, or a crash interrupted it
        nothingHeard, // the voice detector found no speech: sent only when the user insists
    };

    QString wavPath;
    QString reason;       // why it is unsent, as shown to the user
    bool sending = false; // queued or being transcribed
    Origin origin = Origin::failed;

    bool operator==(const UnsentDictation& other) const = default;
};

// The list the popover and the dashboard show, oldest first. Holds no files of its own: the
// controller sends and discards them. Main thread only.
class UnsentDictations final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QList<UnsentDictation>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const UnsentDictation* find(const QString& wavPath) const;

    // Adds a dictation at the end; one already listed only takes the new reason.
    void add(const QString& wavPath, const QString& reason,
             UnsentDictation::Origin origin = UnsentDictation::Origin::failed);
    void setSending(const QString& wavPath, bool sending);
    // Back from a failed send, with the failure's description.
    void setFailed(const QString& wavPath, const QString& reason);
    void remove(const QString& wavPath);

    // The file that holds the audio now: the WAV file, or its compressed twin; empty when
    // neither exists any more.
    static QString audioFileOf(const QString& wavPath);

signals:
    void changed();

private:
    UnsentDictation* entry(const QString& wavPath);

    QList<UnsentDictation> m_entries;
};

} // namespace dictra
