#include "CodecModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

namespace dictra {

Q_LOGGING_CATEGORY(lcCodec, "dictra.audio.codec", QtWarningMsg)

namespace {

const QString moduleFileName = QStringLiteral(DICTRA_CODEC_FILE_NAME);

} // namespace

QStringList CodecModule::defaultSearchPaths()
{
    const QString buildDir = QStringLiteral(DICTRA_CODEC_BUILD_DIR);
    const QString installDir = QStringLiteral(DICTRA_CODEC_INSTALL_DIR);
    QStringList paths;
    QString appDir;
    if (QCoreApplication::instance()) {
        appDir = QCoreApplication::applicationDirPath();
        paths << QDir(appDir).filePath(moduleFileName);
    }
    // An installed executable takes the installed module before one of a build tree, and the
    // other way round, so that neither picks up the other's.
    const bool installed = !appDir.isEmpty() && QFileInfo(appDir) == QFileInfo(QStringLiteral(DICTRA_INSTALL_BINDIR));
    const QStringList dirs = installed ? QStringList{installDir, buildDir} : QStringList{buildDir, installDir};
    for (const QString& dir : dirs)
        paths << QDir(dir).filePath(moduleFileName);
    paths.removeDuplicates();
    return paths;
}

CodecModule::CodecModule(QStringList searchPaths) : m_searchPaths(std::move(searchPaths)) {}

// The library is left loaded: FFmpeg keeps process-wide state, and encoders may still be in use.
CodecModule::~CodecModule() = default;

const codec::Api* CodecModule::load(QString* error)
{
    if (const codec::Api* api = loadedApi())
        return api;
    std::lock_guard lock(m_loadMutex);
    if (const codec::Api* api = loadedApi())
        return api;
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
            if (!api || api->abiVersion != codec::Api::currentAbiVersion || api->apiSize != int(sizeof(codec::Api))) {
                reasons << path + QStringLiteral(": not a matching codec module");
                library->unload();
                continue;
            }
            m_library = std::move(library);
            m_api.store(api, std::memory_order_release);
            qCDebug(lcCodec) << "Loaded" << path;
            return api;
        }
        m_error =
            QStringLiteral("The audio codec module %1 could not be loaded (%2)")
                .arg(moduleFileName, reasons.isEmpty() ? QStringLiteral("no place to look") : reasons.join(u"; "));
        qCWarning(lcCodec).noquote() << m_error;
        m_failed.store(true, std::memory_order_release);
    }
    if (error)
        *error = m_error;
    return nullptr;
}

void CodecModule::loadInBackground()
{
    if (loadedApi() || m_backgroundStarted.exchange(true))
        return;
    // The task holds the module alive until it is done.
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->load(); });
}

Expected<qint64, RecorderFailure> CodecModule::transcodeWavToM4A(const QString& wavPath, const QString& m4aPath)
{
    QString why;
    const codec::Api* api = load(&why);
    if (!api)
        return unexpected(RecorderFailure(RecorderError::compressionFailed(why)));
    codec::TranscodeResult result = api->transcodeWavToM4A(wavPath, m4aPath);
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

} // namespace dictra
