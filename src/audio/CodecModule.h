// SPDX-License-Identifier: MIT
#pragma once

#include "CodecInterface.h"
#include "RecorderError.h"
#include "core/Expected.h"

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace dictra {

// Loads libdictra_codec.so, the part of the audio code that needs FFmpeg, the first time it is
// needed: in the background when a recording starts, or at once when a WAV file must be encoded.
// Thread-safe. The module stays loaded for the life of the process.
class CodecModule final : public std::enable_shared_from_this<CodecModule> {
public:
    // Where the module is looked for, in order: beside the executable, then the build tree or
    // the installed library folder.
    static QStringList defaultSearchPaths();

    explicit CodecModule(QStringList searchPaths = defaultSearchPaths());
    ~CodecModule();

    CodecModule(const CodecModule&) = delete;
    CodecModule& operator=(const CodecModule&) = delete;

    // Loads the module on the calling thread, or waits for a load already under way. Fails with
    // the reason when it cannot be loaded; a failed load is not retried.
    Expected<const codec::Api*, RecorderFailure> load();
    // Starts loading on a pool thread (once) and returns at once.
    void loadInBackground();
    // The module's functions once loaded; null while it is loading or when it failed. Never blocks.
    const codec::Api* loadedApi() const { return m_api.load(std::memory_order_acquire); }
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }

    // Encodes a WAV file into an M4A file, loading the module first. A module that cannot be
    // loaded is a compressionFailed error.
    Expected<qint64, RecorderFailure> transcodeWavToM4A(const QString& wavPath, const QString& m4aPath);

    // The module's constructors, whose plain table reports a failure through an out-parameter,
    // as results here.
    static Expected<std::unique_ptr<codec::Encoder>, RecorderFailure>
    createEncoder(const codec::Api& api, const QString& path, int sampleRate);
    static Expected<std::unique_ptr<codec::Resampler>, RecorderFailure>
    createResampler(const codec::Api& api, int sampleRate, int channels, codec::SampleType sample);
    static Expected<std::unique_ptr<codec::Resampler>, RecorderFailure> createRateConverter(const codec::Api& api,
                                                                                            int inRate, int outRate);

private:
    const QStringList m_searchPaths;
    std::mutex m_loadMutex;
    std::unique_ptr<QLibrary> m_library; // under m_loadMutex
    QString m_error;                     // under m_loadMutex
    std::atomic<const codec::Api*> m_api{nullptr};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_backgroundStarted{false};
};

} // namespace dictra
