// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/cleanup/CleanupStyle.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCleanup)

namespace dictra {

namespace cleanup_detail {
class Worker;
}

// Why a clean-up gave no text to use; the caller then delivers the transcript as it came.
struct CleanupFailure {
    enum class Kind {
        deadline, // no usable answer before the deadline; a later one is dropped
        refused,  // an answer came that may not replace the transcript
        failed,   // the request failed: no key, a bad address, the transport, an error answer
    };
    Kind kind = Kind::failed;
    QString description; // for the log; never holds the key
    QString answer;      // refused: the answer as it came, for the user to copy by hand
    // refused: the rule that refused it (an edit's answer).
    enum class Rule { none, empty, tooLong, markers };
    Rule rule = Rule::none;
};

// Sends a transcript to a chat-completions service to tidy it (fillers, false starts,
// self-corrections, punctuation, spoken lists) and hands back the tidied text once it passes
// the trust rules of cleanup::judge. The transcript travels as data between per-request markers;
// the system text is fixed for each style, and the user's own wishes about style travel as data too.
//
// The work runs on the client's own thread, which owns the network access manager and with it
// the connection to the service, opened early when a recording starts and kept between
// dictations. The address and the model are those last given to setService.
class CleanupClient final : public QObject {
    Q_OBJECT
public:
    using KeyProvider = std::function<std::optional<QString>()>;
    using Result = Expected<QString, CleanupFailure>;
    using Clock = std::chrono::steady_clock;

    // Answers larger than this are dropped unread: a tidied dictation is a few kilobytes.
    static constexpr qint64 kMaxResponseBytes = 256 * 1024;

    // keyProvider is called for every request, on the client's thread.
    explicit CleanupClient(KeyProvider keyProvider, QObject* parent = nullptr);
    // Waits for the thread; a request still running ends with a failure.
    ~CleanupClient() override;

    // Tidies the transcript in the style. done is called exactly once, on the client's thread, at
    // the latest at the deadline; nothing is delivered after it. Callable from any thread.
    // Requests are answered in order; each has its own deadline.
    void cleanUp(const QString& transcript, const cleanup::StyleChoice& style, Clock::time_point deadline,
                 std::function<void(Result)> done);

    // Carries out a spoken instruction on the selected text (or, with none, writes what it asks
    // for): one request with both texts as data between the markers of edit::requestBody, the
    // answer judged by edit::judge. The same order, thread and guarantees as cleanUp().
    void edit(const QString& instruction, const std::optional<QString>& selection, Clock::time_point deadline,
              std::function<void(Result)> done);

    // The chat service's address and model for the requests from now on. Callable from any thread.
    void setService(const QString& address, const QString& model);

    // Opens the connection to the chat service now (TCP and TLS), unless one is open or being
    // opened. Returns at once and reports nothing.
    void prepareConnection();

private:
    QThread m_thread;
    cleanup_detail::Worker* m_worker = nullptr;
};

} // namespace dictra
