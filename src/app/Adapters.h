// SPDX-License-Identifier: MIT
#pragma once

#include "audio/AudioRecorder.h"
#include "core/APIKeyStore.h"
#include "core/DictationFiles.h"
#include "core/cleanup/CleanupClient.h"
#include "core/cleanup/ClientCleanupPort.h"
#include "core/controller/DictationPorts.h"
#include "core/history/HistoryStore.h"
#include "core/output/OutputDispatcher.h"
#include "core/settings/RestoreTokenSettings.h"
#include "core/settings/Settings.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionOptions.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/focus/FocusSource.h"
#include "platform/secrets/keychain/SecretServiceUnlock.h"

#include <QFile>

namespace dictra {

// The real components, seen through the ports of the dictation controller.

class RecorderAdapter final : public RecorderPort {
public:
    // The recorder is borrowed and must outlive the adapter. The adapter is the context of every
    // connection, so they end with it.
    explicit RecorderAdapter(AudioRecorder& recorder) : m_recorder(recorder)
    {
        connect(&m_recorder, &AudioRecorder::started, this, &RecorderPort::started);
        connect(&m_recorder, &AudioRecorder::stopped, this, &RecorderPort::stopped);
        connect(&m_recorder, &AudioRecorder::segmentClosed, this, &RecorderPort::segmentClosed);
        // The port's failure signals carry only a text, so the recorder's failure is reduced to
        // its description here and for stopFailed; the other signals pass straight through.
        connect(&m_recorder, &AudioRecorder::startFailed, this,
                [this](const RecorderFailure& failure) { emit startFailed(failure.description); });
        connect(&m_recorder, &AudioRecorder::stopFailed, this,
                [this](const RecorderFailure& failure) { emit stopFailed(failure.description); });
    }

    bool microphoneAuthorized() const override { return AudioRecorder::microphoneAuthorized(); }
    void startRecording() override { m_recorder.startRecording(); }
    void stopRecording() override { m_recorder.stopRecording(); }
    void cancelRecording() override { m_recorder.cancelRecording(); }
    // Compression may still be running on the thread pool at shutdown, so ~AppDelegate waits for
    // the pool before the recorder goes away.
    Expected<QString, QString> compressToM4A(const QString& wavPath) override
    {
        return describe(m_recorder.compressToM4A(wavPath));
    }
    void recordingDelivered(const QString& wavPath) override
    {
        // The file removed is the one twinPath() derives from the recording's path, not the path
        // passed in.
        DictationFiles::removeFile(DictationFiles::twinPath(wavPath));
    }
    Expected<QString, QString> encodeSegment(const QString& wavPath, const RecordingSegment& segment) override
    {
        return describe(m_recorder.encodeSegment(wavPath, segment));
    }

private:
    // Lets the port's users do without the recorder's Failure type: a value passes unchanged, a
    // failure keeps only its description.
    static Expected<QString, QString> describe(Expected<QString, AudioRecorder::Failure> result)
    {
        if (result)
            return result.value();
        // Both sides of the result are QString, so unexpected() is what marks this as a failure.
        // Returned bare, the description would be taken for a file path.
        return unexpected(result.error().description);
    }

    AudioRecorder& m_recorder;
};

// Holds no copy of the options: they are read from the settings at each call, so a changed setting
// needs no word to this class. The service address goes another way, from
// AppDelegate::applySetting straight to the manager.
class TranscriberAdapter final : public TranscriberPort {
public:
    TranscriberAdapter(TranscriptionManager& manager, const Settings& settings)
        : m_manager(manager), m_settings(settings)
    {}
    void transcribe(const QString& audioPath, std::function<void(Result)> done) override
    {
        // The user's language, vocabulary and model, as stored when this dictation is sent.
        m_manager.transcribe(audioPath, std::move(done), m_settings.transcriptionOptions());
    }
    void prepareConnection() override { m_manager.prepareConnection(); }
    void transcribeSegment(int lane, const QString& audioPath, std::function<void(Result)> done) override
    {
        // The usual options; no earlier text as context, so the segments need not wait for each other.
        m_manager.transcribeSegment(lane, audioPath, std::move(done), m_settings.transcriptionOptions());
    }
    // The lane is the same number that transcribeSegment() takes, passed on unchanged.
    void prepareSegmentLane(int lane) override { m_manager.prepareSegmentLane(lane); }

private:
    TranscriptionManager& m_manager;
    const Settings& m_settings;
};

// Joins two components under one port: insertions and selection reads go through the dispatcher,
// plain copies go to the clipboard directly. AppDelegate gives both the same clipboard, which is
// why copyText() has to ask the dispatcher first.
class OutputAdapter final : public TextOutputPort {
public:
    OutputAdapter(OutputDispatcher& dispatcher, Clipboard& clipboard) : m_dispatcher(dispatcher), m_clipboard(clipboard)
    {
        connect(&m_dispatcher, &OutputDispatcher::delivered, this, &TextOutputPort::delivered);
        connect(&m_dispatcher, &OutputDispatcher::selectionRead, this, &TextOutputPort::selectionRead);
    }
    void deliverText(const QString& text) override { m_dispatcher.insertText(text); }
    void readSelection() override { m_dispatcher.readSelection(); }
    // The second argument is all that tells a replacement from the plain insertion in
    // deliverText().
    void deliverReplacement(const QString& text) override { m_dispatcher.insertText(text, true); }
    // Not while a selection is read: the text would be taken for the selection. The text stays
    // in the history, and the user is told so.
    bool copyText(const QString& text) override
    {
        // The order matters: while a selection is being read, setText() is not called at all.
        // False therefore means either that or a clipboard that did not take the text.
        return !m_dispatcher.readingSelection() && m_clipboard.setText(text);
    }

private:
    OutputDispatcher& m_dispatcher;
    Clipboard& m_clipboard;
};

// The port writes "no model" as an empty string, the store as nullopt. Each method here translates
// between the two, and a new one has to do the same.
class HistoryAdapter final : public HistoryPort {
public:
    explicit HistoryAdapter(HistoryStore& store) : m_store(store) {}
    void addEntry(const QString& text, std::optional<double> duration, const QString& model,
                  const QString& originalText) override
    {
        m_store.addEntry(text, duration, model.isEmpty() ? std::nullopt : std::optional<QString>(model), originalText);
    }
    void addEditEntry(const EditRecord& record) override
    {
        // The record is spread out in the store's order: result, instruction, selection. Keep to
        // it, as swapped texts would be stored under the wrong heading.
        m_store.addEditEntry(record.result, record.instruction, record.selection, record.duration,
                             record.model.isEmpty() ? std::nullopt : std::optional<QString>(record.model));
    }

    void addEntryInStyle(const QString& text, std::optional<double> duration, const QString& model,
                         const QString& originalText, const QString& style) override
    {
        // The same store call as in addEntry(), with the style as one more argument.
        m_store.addEntry(text, duration, model.isEmpty() ? std::nullopt : std::optional<QString>(model), originalText,
                         style);
    }

private:
    HistoryStore& m_store;
};

// The base class works with the client; this class only answers its questions from the settings,
// afresh each time. The clean-up's address and model are not among them: AppDelegate::applySetting
// hands those to the client.
class CleanupAdapter final : public ClientCleanupPort {
public:
    CleanupAdapter(CleanupClient& client, const Settings& settings) : ClientCleanupPort(client), m_settings(settings) {}
    bool enabled() const override { return m_settings.flag(Setting::cleanupEnabled); }
    std::chrono::milliseconds deadline() const override { return m_settings.cleanupDeadline(); }
    cleanup::StyleSettings styles() const override { return m_settings.cleanupStyles(); }

private:
    const Settings& m_settings;
};

class FocusAdapter final : public FocusPort {
public:
    explicit FocusAdapter(FocusSource& source) : m_source(source) {}
    QStringList focusedApplication() override { return m_source.focusedApplication(); }

private:
    FocusSource& m_source;
};

class KeysAdapter final : public ApiKeyPort {
public:
    // m_unlock is both sender and context, so the lambda, which uses this adapter, cannot outlive
    // it. Once an unlock request has finished, the presence is checked again, so that a later
    // keyState() need not rest on the locked answer.
    explicit KeysAdapter(const APIKeyStore& keys) : m_keys(keys)
    {
        QObject::connect(&m_unlock, &SecretServiceUnlock::finished, &m_unlock, [this] { m_keys.refreshPresence(); });
    }
    // Never waits on the keyring: answered from the last check, and checked again for the next press.
    bool hasKey() const override { return keyState() != KeyState::absent; }
    // Only absent makes hasKey() false: a locked or missing keyring still counts as having a key
    // there, and callers who need the difference must ask for the state.
    KeyState keyState() const override
    {
        m_keys.refreshPresence();
        // There is no default case, so a compiler can warn when a new Presence value is not
        // handled.
        switch (m_keys.presence()) {
        case APIKeyStore::Presence::absent:
            return KeyState::absent;
        case APIKeyStore::Presence::locked:
            return KeyState::keyringLocked;
        case APIKeyStore::Presence::unavailable:
            return KeyState::noKeyring;
        // Until a check has answered, the key is taken to be there, so an early press is not
        // turned away as if no key were stored.
        case APIKeyStore::Presence::unknown:
        case APIKeyStore::Presence::present:
            break;
        }
        return KeyState::present;
    }
    // The Secret Service shows its unlock prompt; the next check finds the key.
    void requestUnlock() override { m_unlock.request(); }

private:
    const APIKeyStore& m_keys;
    // Declared after m_keys and owned by value, so it is destroyed first and its connection goes
    // with it.
    SecretServiceUnlock m_unlock;
};

} // namespace dictra
