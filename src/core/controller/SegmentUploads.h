// SPDX-License-Identifier: MIT
#pragma once

#include "core/controller/DictationPorts.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace dictra {

// Sends the segments of a long recording while it is still being recorded: each segment the
// recorder announces is encoded into a file of its own on the thread pool (one at a time, in
// order) and sent on a free lane of the transcriber, at most TranscriberPort::kSegmentLanes at
// once, lowest index first. While the recording goes on, the idle lanes' connections are kept
// open (a server may close an idle one within seconds), so that the tail finds one at the
// release. When the recording has stopped, the texts are joined in recording order
// (joinSegmentTexts). The first failure of any segment (its encoding, an error answer, a broken
// connection, a deadline) ends it: the caller then sends the whole recording instead, and
// nothing of the segments' texts is used. Every segment file is deleted once it has been sent
// or given up. Main thread; the encodings and the transcriber's answers come back to it.
class SegmentUploads final : public QObject {
    Q_OBJECT

public:
    // The joined transcript, or nothing when the whole recording must be sent instead.
    using Done = std::function<void(std::optional<Transcript>)>;

    SegmentUploads(RecorderPort& recorder, TranscriberPort& transcriber, QObject* parent = nullptr);

    // A recording starts; its segments are sent as they come when `enabled` (not for a dictation
    // that goes to a live session).
    void begin(const QString& wavPath, bool enabled);
    void add(const QString& wavPath, const RecordingSegment& segment);
    // Whether this recording was cut, so that its segments are on their way.
    bool covers(const QString& wavPath) const;
    // The recording has stopped: done gets the outcome once, on the main thread, maybe before
    // this returns.
    void finish(Done done);
    // The recording goes no further this way (cancelled, failed, or sent whole): what is still
    // under way is dropped when it comes back, and its files deleted.
    void abandon();

private:
    enum class Stage { announced, encoding, waiting, sending, done };
    struct Part {
        RecordingSegment segment;
        Stage stage = Stage::announced;
        QString file;
        std::optional<Transcript> transcript;
    };

    Part* partAt(int index);
    void encodeNext();
    void encoded(quint64 generation, int index, const Expected<QString, QString>& file);
    void sent(quint64 generation, int lane, int index, const TranscriberPort::Result& result);
    void sendWaiting();
    void fail(const QString& why);
    void settleWhenComplete();
    void keepLanesOpen();

    RecorderPort& m_recorder;
    TranscriberPort& m_transcriber;
    quint64 m_generation = 0; // numbers the recordings, so that late results are known as such
    QString m_wavPath;
    bool m_enabled = false;
    bool m_failed = false;
    bool m_haveTail = false;
    std::vector<Part> m_parts;
    bool m_encoding = false; // one part is encoded at a time, in recording order
    std::array<bool, TranscriberPort::kSegmentLanes> m_laneBusy{};
    Done m_done;
    QTimer* m_keepOpen;
};

} // namespace dictra
