// SPDX-License-Identifier: MIT
// The dictation state machine: every operation from every state, the order in which the
// three properties announce their changes, and the error values.
#include "core/AppState.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace dictra {
namespace {

// The old values are planted before an operation and kNewUrl is what apply() hands to
// stopRecording(), so a result shows whether a value was kept, replaced or cleared.
const QString kOldUrl = QStringLiteral("/rec/old.wav");
const QString kNewUrl = QStringLiteral("/rec/new.wav");
const QString kOldText = QStringLiteral("previous text");

// Records each announcement, with the values that were in place when it was made.
struct Announcement {
    // Holds "state", "url" or "last", the same words that Expected::announcements uses, so the two
    // lists can be compared directly.
    QString property;
    AppState state;
    std::optional<QString> url;
    std::optional<QString> last;
};

// Logs the manager's signals in the order they arrive. The setters announce too, so create it
// after the set-up writes, or those end up in the log as well. The lambdas capture this and stay
// connected as long as the manager lives, so declare the recorder after the manager and use the
// manager no further once the recorder is gone.
class Recorder {
public:
    explicit Recorder(AppStateManager& m) : m_manager(m)
    {
        // Without a context object these are direct connections: add() runs inside the emit,
        // before the operation goes on to its next step.
        QObject::connect(&m, &AppStateManager::stateChanged, [this] { add(QStringLiteral("state")); });
        QObject::connect(&m, &AppStateManager::currentRecordingPathChanged, [this] { add(QStringLiteral("url")); });
        QObject::connect(&m, &AppStateManager::lastTranscriptionChanged, [this] { add(QStringLiteral("last")); });
    }
    std::vector<Announcement> seen;

    // Drops the recorded values and keeps the order, which is the part the transition table
    // describes.
    QStringList names() const
    {
        QStringList out;
        for (const Announcement& a : seen)
            out << a.property;
        return out;
    }

private:
    void add(const QString& property)
    {
        // Reads all three properties back during the signal, so an entry can show an operation
        // half done. For a start after an earlier dictation the first entry is recording,
        // /rec/old.wav and "previous text".
        seen.push_back({property, m_manager.state(), m_manager.currentRecordingPath(), m_manager.lastTranscription()});
    }
    AppStateManager& m_manager;
};

enum class Op { start, stop, cancel, retry, discard };

const char* opName(Op op)
{
    switch (op) {
    case Op::start:
        return "startRecording";
    case Op::stop:
        return "stopRecording";
    case Op::cancel:
        return "cancelRecording";
    case Op::retry:
        return "retry";
    case Op::discard:
        return "discard";
    }
    // Reached only by a value outside the enumerators. A new Op needs a case here, in apply() and
    // in transition(), and a place in the test's list of operations.
    return "?";
}

// Runs the operation and passes on its result: true if it was carried out, false if it was
// refused.
bool apply(AppStateManager& m, Op op)
{
    switch (op) {
    case Op::start:
        return m.startRecording();
    case Op::stop:
        return m.stopRecording(kNewUrl);
    case Op::cancel:
        return m.cancelRecording();
    case Op::retry:
        return m.retry();
    case Op::discard:
        return m.discard();
    }
    return false;
}

std::vector<AppState> allErrorStates()
{
    // One entry for each kind of error. The messages are arbitrary, but the number of entries
    // counts: the expected total of transitions below relies on nine errors, four of them
    // retryable.
    return {AppState::error(RecordingError::microphonePermissionDenied()),
            AppState::error(RecordingError::microphoneUnavailable()),
            AppState::error(RecordingError::recordingFailed(QStringLiteral("disk full"))),
            AppState::error(RecordingError::transcriptionFailed(QStringLiteral("bad file"))),
            AppState::error(RecordingError::transcriptionTimeout()),
            AppState::error(RecordingError::networkError(QStringLiteral("offline"))),
            AppState::error(RecordingError::invalidAPIKey()),
            AppState::error(RecordingError::noAPIKey()),
            AppState::error(RecordingError::emptyTranscription())};
}

// The three plain states followed by the nine error states, twelve in all.
std::vector<AppState> allStates()
{
    std::vector<AppState> states{AppState::idle(), AppState::recording(), AppState::transcribing()};
    for (const AppState& e : allErrorStates())
        states.push_back(e);
    return states;
}

struct Expected {
    // Return value of the operation. The table sets it to true throughout, because a refusal is
    // expressed by having no Expected at all.
    bool result;
    AppState state;
    // Location and transcription as they must be once the operation has returned, not while it is
    // announcing.
    std::optional<QString> url;
    std::optional<QString> last;
    QStringList announcements;
};

// The transition table: what each operation does from each state, given a stored location
// (hasUrl) and a previous transcription. Anything not listed is refused.
std::optional<Expected> transition(Op op, const AppState& from, bool hasUrl)
{
    // Used by retry alone, the one operation that leaves the stored location as it was.
    const std::optional<QString> url = hasUrl ? std::optional(kOldUrl) : std::nullopt;
    using K = AppState::Kind;
    const QStringList s{QStringLiteral("state")};
    switch (op) {
    case Op::start:
        // Idle is the one state that allows a start: an error has to be discarded first. Starting
        // clears both the location and the previous text, after the state has changed.
        if (from.kind() == K::idle)
            return Expected{true,
                            AppState::recording(),
                            std::nullopt,
                            std::nullopt,
                            {QStringLiteral("state"), QStringLiteral("url"), QStringLiteral("last")}};
        break;
    case Op::stop:
        // The location is announced before the state, so that whoever reacts to transcribing can
        // already read which recording to send.
        if (from.kind() == K::recording)
            return Expected{
                true, AppState::transcribing(), kNewUrl, kOldText, {QStringLiteral("url"), QStringLiteral("state")}};
        break;
    case Op::cancel:
        // Here the state comes first and the location is cleared after it. The previous
        // transcription survives a cancel, unlike a start.
        if (from.kind() == K::recording)
            return Expected{
                true, AppState::idle(), std::nullopt, kOldText, {QStringLiteral("state"), QStringLiteral("url")}};
        break;
    case Op::retry:
        // isError() comes first so that the error is dereferenced only in an error state.
        // Retryability is asked of the code under test, so a wrong isRetryable() would shift both
        // sides alike; the total count and the table of error cases below pin it down.
        if (from.isError() && from.recordingError()->isRetryable() && hasUrl)
            return Expected{true, AppState::transcribing(), url, kOldText, s};
        break;
    case Op::discard:
        // Works for any error, with or without a location. The location is announced even when it
        // was already empty.
        if (from.isError())
            return Expected{
                true, AppState::idle(), std::nullopt, kOldText, {QStringLiteral("state"), QStringLiteral("url")}};
        break;
    }
    return std::nullopt;
}

TEST(AppStateManager, StartsIdleAndEmpty)
{
    AppStateManager m;
    EXPECT_EQ(m.state(), AppState::idle());
    EXPECT_EQ(m.currentRecordingPath(), std::nullopt);
    EXPECT_EQ(m.lastTranscription(), std::nullopt);
    EXPECT_TRUE(m.canStartRecording());
    EXPECT_FALSE(m.canStopRecording());
}

// Runs 5 operations x 12 states x 2 location settings, 120 combinations, against the table. 28 of
// them are carried out and the other 92 must be refused.
TEST(AppStateManager, EveryOperationFromEveryState)
{
    int made = 0;
    for (Op op : {Op::start, Op::stop, Op::cancel, Op::retry, Op::discard}) {
        for (const AppState& from : allStates()) {
            for (bool hasUrl : {true, false}) {
                SCOPED_TRACE(std::string(opName(op)) + " from " + from.traceName().toStdString() +
                             (hasUrl ? " with location" : " without location"));
                // A new manager for each combination, put into its state by direct writes, so that
                // no earlier operation can influence the outcome.
                AppStateManager m;
                m.setState(from);
                m.setCurrentRecordingPath(hasUrl ? std::optional(kOldUrl) : std::nullopt);
                m.setLastTranscription(kOldText);
                Recorder recorder(m);

                const bool result = apply(m, op);
                const std::optional<Expected> want = transition(op, from, hasUrl);
                // A refused operation returns false, leaves the three properties alone and
                // announces nothing.
                if (!want) {
                    EXPECT_FALSE(result);
                    EXPECT_EQ(m.state(), from);
                    EXPECT_EQ(m.currentRecordingPath(), hasUrl ? std::optional(kOldUrl) : std::nullopt);
                    EXPECT_EQ(m.lastTranscription(), kOldText);
                    EXPECT_TRUE(recorder.seen.empty());
                    continue;
                }
                // Counted so that a table that refuses too much cannot pass unnoticed.
                ++made;
                EXPECT_TRUE(result);
                EXPECT_EQ(m.state(), want->state);
                EXPECT_EQ(m.currentRecordingPath(), want->url);
                EXPECT_EQ(m.lastTranscription(), want->last);
                EXPECT_EQ(recorder.names(), want->announcements);
                // Both queries depend on the state alone, so the presence of a location makes no
                // difference to them.
                EXPECT_EQ(m.canStartRecording(), m.state() == AppState::idle());
                EXPECT_EQ(m.canStopRecording(), m.state() == AppState::recording());
            }
        }
    }
    // start, stop, cancel: 2 each (with and without location); retry: 4 retryable errors with
    // a location (a failed recording left nothing to send); discard: 9 errors x 2.
    EXPECT_EQ(made, 2 + 2 + 2 + 4 + 18);
}

TEST(AppStateManager, EachAnnouncementSeesItsNewValueAndTheEarlierChanges)
{
    AppStateManager m;
    m.setCurrentRecordingPath(kOldUrl);
    m.setLastTranscription(kOldText);
    Recorder recorder(m);

    m.startRecording();
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(recorder.seen.size(), 3U);
    // The state is already recording when the location is still the old one.
    EXPECT_EQ(recorder.seen[0].state, AppState::recording());
    EXPECT_EQ(recorder.seen[0].url, kOldUrl);
    EXPECT_EQ(recorder.seen[1].url, std::nullopt);
    EXPECT_EQ(recorder.seen[1].last, kOldText);
    EXPECT_EQ(recorder.seen[2].last, std::nullopt);

    // Forgets the start, so that the entries of the stop count from 0 again.
    recorder.seen.clear();
    m.stopRecording(kNewUrl);
    ASSERT_EQ(recorder.seen.size(), 2U);
    // The location is in place when the state change to transcribing is announced.
    EXPECT_EQ(recorder.seen[0].state, AppState::recording());
    EXPECT_EQ(recorder.seen[1].state, AppState::transcribing());
    EXPECT_EQ(recorder.seen[1].url, kNewUrl);
}

// Idle to idle and empty to empty are announced although nothing changes, so a listener must not
// take a signal as proof of a new value. The order is simply that of the calls.
TEST(AppStateManager, DirectWritesAnnounceEveryAssignment)
{
    AppStateManager m;
    Recorder recorder(m);
    m.setState(AppState::idle());
    m.setLastTranscription(QStringLiteral("text"));
    m.setCurrentRecordingPath(std::nullopt);
    EXPECT_EQ(recorder.names(), (QStringList{QStringLiteral("state"), QStringLiteral("last"), QStringLiteral("url")}));
    EXPECT_EQ(m.lastTranscription(), QStringLiteral("text"));
}

// A transcription ends through the plain setters, text first and then idle, so the text is in
// place when idle is announced. Unlike cancel and discard, setState(idle) does not clear the
// location.
TEST(AppStateManager, SuccessfulTranscriptionKeepsLocationUntilNextStart)
{
    AppStateManager m;
    m.startRecording();
    m.stopRecording(kNewUrl);
    m.setLastTranscription(QStringLiteral("hello"));
    m.setState(AppState::idle());
    EXPECT_EQ(m.currentRecordingPath(), kNewUrl);
    EXPECT_EQ(m.lastTranscription(), QStringLiteral("hello"));
    m.startRecording();
    EXPECT_EQ(m.currentRecordingPath(), std::nullopt);
    EXPECT_EQ(m.lastTranscription(), std::nullopt);
}

struct ErrorCase {
    RecordingError error;
    const char* description;
    bool retryable;
    // Expected traceName() of the AppState that wraps the error, not of the error itself.
    const char* trace;
};

// Messages are taken over verbatim: blanks, quotes and line breaks are neither trimmed nor
// escaped, and an empty message still leaves the prefix, as in "Recording failed: ".
TEST(RecordingError, DescriptionsRetryabilityAndTraceNames)
{
    const ErrorCase cases[] = {
        {RecordingError::microphonePermissionDenied(), "Microphone access denied", false,
         "error(microphonePermissionDenied)"},
        {RecordingError::microphoneUnavailable(), "Microphone unavailable", false, "error(microphoneUnavailable)"},
        {RecordingError::recordingFailed(QStringLiteral("disk full")), "Recording failed: disk full", false,
         "error(recordingFailed: disk full)"},
        {RecordingError::recordingFailed(QString()), "Recording failed: ", false, "error(recordingFailed: )"},
        {RecordingError::transcriptionFailed(QStringLiteral(" \"x\"\n ")), "Transcription failed:  \"x\"\n ", true,
         "error(transcriptionFailed:  \"x\"\n )"},
        {RecordingError::transcriptionTimeout(), "Transcription timed out", true, "error(transcriptionTimeout)"},
        {RecordingError::networkError(QStringLiteral("The Internet connection appears to be offline.")),
         "Network error: The Internet connection appears to be offline.", true,
         "error(networkError: The Internet connection appears to be offline.)"},
        {RecordingError::invalidAPIKey(), "Invalid API key", false, "error(invalidAPIKey)"},
        {RecordingError::noAPIKey(), "No API key configured", false, "error(noAPIKey)"},
        {RecordingError::emptyTranscription(), "No speech detected", true, "error(emptyTranscription)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.description));
        EXPECT_EQ(c.error.isRetryable(), c.retryable);
        EXPECT_EQ(AppState::error(c.error).traceName(), QString::fromUtf8(c.trace));
    }
    // Plain states are traced by their bare name, without the error(...) wrapper.
    EXPECT_EQ(AppState::idle().traceName(), QStringLiteral("idle"));
    EXPECT_EQ(AppState::recording().traceName(), QStringLiteral("recording"));
    EXPECT_EQ(AppState::transcribing().traceName(), QStringLiteral("transcribing"));
}

TEST(RecordingError, EqualityComparesCaseAndMessage)
{
    // Decodes as UTF-8, which the byte escapes of the accented letters below need.
    const auto failed = [](const char* m) { return RecordingError::transcriptionFailed(QString::fromUtf8(m)); };
    EXPECT_EQ(failed("x"), failed("x"));
    EXPECT_NE(failed("x"), failed("y"));
    // A trailing blank counts: messages are compared without trimming.
    EXPECT_NE(failed("x"), failed("x "));
    // Composed and decomposed forms are different texts.
    EXPECT_NE(failed("\xc3\xa9"), failed("e\xcc\x81"));
    // The same message under a different case is a different error.
    EXPECT_NE(failed("x"), RecordingError::recordingFailed(QStringLiteral("x")));
    EXPECT_EQ(RecordingError::noAPIKey(), RecordingError::noAPIKey());
    EXPECT_NE(RecordingError::noAPIKey(), RecordingError::invalidAPIKey());

    // Two error states are equal only if their errors are, message included.
    EXPECT_EQ(AppState::error(failed("x")), AppState::error(failed("x")));
    EXPECT_NE(AppState::error(failed("x")), AppState::error(failed("y")));
    EXPECT_NE(AppState::error(RecordingError::noAPIKey()), AppState::idle());
    EXPECT_NE(AppState::recording(), AppState::transcribing());

    // A copy is a separate value.
    AppState copy = AppState::error(failed("x"));
    // Reassigning the source afterwards must not reach this value, which would happen if the two
    // shared changeable data.
    const AppState original = copy;
    copy = AppState::idle();
    EXPECT_EQ(original, AppState::error(failed("x")));
}

} // namespace
} // namespace dictra
