// SPDX-License-Identifier: MIT
#include "CodecModule.h"

#include "core/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

namespace dictra {

namespace {

// Finds, checks and loads the codec library once per module object, then publishes its function
// table through an atomic pointer. Callers that find the pointer set take no lock; the others
// queue on the load mutex, where one of them tries the search paths in order and the rest see its
// outcome. A failure is final and its message is kept for later callers. The remaining functions
// turn the table's null pointers and failure codes into results, so that errors reach callers in
// one form.
const QString moduleFileName = QStringLiteral(DICTRA_CODEC_FILE_NAME);

} // namespace

QStringList CodecModule::defaultSearchPaths()
{
    // applicationDirPath() needs an application object; without one, the build folder is the only
    // place to look.
    if (!QCoreApplication::instance())
        return {QDir(QStringLiteral(DICTRA_CODEC_BUILD_DIR)).filePath(moduleFileName)};
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList paths{QDir(appDir).filePath(moduleFileName)};
    // An executable of the build tree takes the module built beside it; any other one is an
    // installed copy and takes the module of its own prefix (libexec/dictradesk/../../lib/.../dictradesk), wherever
    // that prefix is. Neither falls back to the other's, so that a package missing its module
    // fails instead of quietly loading one left in a build folder.
    const QString buildRoot = QFileInfo(QStringLiteral(DICTRA_BUILD_ROOT)).canonicalFilePath();
    // Both sides are canonical, so symbolic links do not spoil the comparison. The added slash
    // keeps /src/build-old from matching /src/build. A build root that does not exist gives an
    // empty string, which has to be excluded because every absolute path starts with the bare
    // slash.
    const QString canonicalAppDir = QFileInfo(appDir).canonicalFilePath();
    const bool inBuildTree =
        !buildRoot.isEmpty() && (canonicalAppDir + QLatin1Char('/')).startsWith(buildRoot + QLatin1Char('/'));
    const QString moduleDir =
        inBuildTree ? QStringLiteral(DICTRA_CODEC_BUILD_DIR)
                    : QDir::cleanPath(appDir + QLatin1Char('/') + QStringLiteral(DICTRA_CODEC_DIR_FROM_APPDIR));
    paths << QDir(moduleDir).filePath(moduleFileName);
    // Both entries name the same file when the module lies beside the executable, and it would
    // then be tried and reported twice.
    paths.removeDuplicates();
    return paths;
}

CodecModule::CodecModule(QStringList searchPaths) : m_searchPaths(std::move(searchPaths)) {}

// The library is left loaded: FFmpeg keeps process-wide state, and encoders may still be in use.
CodecModule::~CodecModule() = default;

Expected<const codec::Api*, RecorderFailure> CodecModule::load()
{
    if (const codec::Api* api = loadedApi())
        return api;
    std::lock_guard lock(m_loadMutex);
    // Checked again under the lock, since another thread may have finished loading while this one
    // waited.
    if (const codec::Api* api = loadedApi())
        return api;
    // The message is written under this same mutex, so a caller arriving after a failure skips the
    // search and can read it below.
    if (!m_failed.load(std::memory_order_acquire)) {
        QStringList reasons;
        for (const QString& path : m_searchPaths) {
            if (!QFileInfo::exists(path)) {
                reasons << path + QStringLiteral(": not found");
                continue;
            }
            auto library = std::make_unique<QLibrary>(path);
            if (!library->load()) {
                reasons << library->errorString();
                continue;
            }
            const auto entry = reinterpret_cast<DictraCodecEntry>(library->resolve(DICTRA_CODEC_ENTRY));
            const codec::Api* api = entry ? entry() : nullptr;
            // The version and size are compared before any function of the table is called, as a
            // different layout would make those pointers meaningless.
            if (!api || api->abiVersion != codec::Api::currentAbiVersion || api->apiSize != int(sizeof(codec::Api))) {
                reasons << path + QStringLiteral(": not a matching codec module");
                // QLibrary's destructor does not unload, so a rejected module has to be dropped
                // explicitly before the next path is tried.
                library->unload();
                continue;
            }
            m_library = std::move(library);
            // The release store pairs with the acquire load in loadedApi(): a thread that sees the
            // pointer also sees the table behind it.
            m_api.store(api, std::memory_order_release);
            qCDebug(lcCodec) << "Loaded" << path;
            return api;
        }
        // Also reached with an empty path list, where no reason was collected.
        m_error =
            QStringLiteral("The audio codec module %1 could not be loaded (%2)")
                .arg(moduleFileName, reasons.isEmpty() ? QStringLiteral("no place to look") : reasons.join(u"; "));
        qCWarning(lcCodec).noquote() << m_error;
        m_failed.store(true, std::memory_order_release);
    }
    return unexpected(RecorderFailure::platform(m_error));
}

Expected<std::unique_ptr<codec::Encoder>, RecorderFailure>
CodecModule::createEncoder(const codec::Api& api, const QString& path, int sampleRate)
{
    QString error;
    // The raw pointer gets its owner at once; the error text is read only when it is null.
    std::unique_ptr<codec::Encoder> encoder(api.createEncoder(path, sampleRate, &error));
    if (!encoder)
        return unexpected(RecorderFailure::platform(error));
    return encoder;
}

Expected<std::unique_ptr<codec::Resampler>, RecorderFailure>
CodecModule::createResampler(const codec::Api& api, int sampleRate, int channels, codec::SampleType sample)
{
    QString error;
    std::unique_ptr<codec::Resampler> resampler(api.createResampler(sampleRate, channels, sample, &error));
    if (!resampler)
        return unexpected(RecorderFailure::platform(error));
    return resampler;
}

void CodecModule::loadInBackground()
{
    // exchange() returns the old value, so of several callers only the first starts a task.
    // shared_from_this() requires the module to be owned by a shared_ptr.
    if (loadedApi() || m_backgroundStarted.exchange(true))
        return;
    // The task holds the module alive until it is done.
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->load(); });
}

// A missing module and a failed encode both become compressionFailed, while an unreadable WAV is a
// platform failure whose reason is already the whole message. On success the result is the sample
// count.
Expected<qint64, RecorderFailure> CodecModule::transcodeWavToM4A(const QString& wavPath, const QString& m4aPath)
{
    const Expected<const codec::Api*, RecorderFailure> api = load();
    if (!api)
        return unexpected(RecorderFailure(RecorderError::compressionFailed(api.error().description)));
    codec::TranscodeResult result = api.value()->transcodeWavToM4A(wavPath, m4aPath);
    switch (result.failure) {
    case codec::TranscodeResult::Failure::none:
        return result.samples;
    case codec::TranscodeResult::Failure::unreadable:
        return unexpected(RecorderFailure::platform(std::move(result.reason)));
    case codec::TranscodeResult::Failure::compression:
        break;
    }
    return unexpected(RecorderFailure(RecorderError::compressionFailed(std::move(result.reason))));
}

Expected<std::unique_ptr<codec::Resampler>, RecorderFailure> CodecModule::createRateConverter(const codec::Api& api,
                                                                                              int inRate, int outRate)
{
    QString error;
    std::unique_ptr<codec::Resampler> converter(api.createRateConverter(inRate, outRate, &error));
    if (!converter)
        return unexpected(RecorderFailure::platform(error));
    return converter;
}

} // namespace dictra
