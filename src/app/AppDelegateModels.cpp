// SPDX-License-Identifier: MIT
// The delegate's part in keeping the transcription model usable: moving a stored retired model
// on once, asking the service when the model in use shuts down, and telling the user in time.
#include "AppDelegate.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/transcription/ModelLifecycle.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionModels.h"

#include <QTimer>

namespace dictra {

void AppDelegate::moveRetiredModelOnce()
{
    const std::optional<transcriptionmodels::Migration> moved = m_settings.migrateRetiredModel();
    if (!moved || !m_platform.notifier)
        return;
    m_platform.notifier->notify(
        tr("DictraDesk now uses %1").arg(moved->to),
        tr("OpenAI shuts %1 down on 26 February 2027, so your dictations now go to %2. You can choose another model "
           "in Settings.")
            .arg(moved->from, moved->to));
}

void AppDelegate::startModelLifecycleChecks()
{
    if (qgetenv("DICTRADESK_MODEL_CHECK") == "off") {
        qCInfo(lcApp).noquote() << QStringLiteral("[ModelLifecycle] Checks are off (DICTRADESK_MODEL_CHECK)");
        return;
    }
    m_lifecycle = new ModelLifecycleChecker([this] { return m_keys.load(); }, this);
    connect(m_lifecycle, &ModelLifecycleChecker::checked, this, &AppDelegate::modelChecked);
    m_chatLifecycle = new ModelLifecycleChecker([this] { return m_keys.load(); }, this,
                                                QString::fromLatin1(modellifecycle::kCleanupSlot));
    connect(m_chatLifecycle, &ModelLifecycleChecker::checked, this, &AppDelegate::chatModelChecked);
    // Asked at most once a day; the hourly look also notices a model changed in either settings form.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("modelLifecycleTimer"));
    timer->setInterval(std::chrono::hours(1));
    connect(timer, &QTimer::timeout, this, &AppDelegate::checkModelLifecycle);
    timer->start();
}

void AppDelegate::checkModelLifecycle()
{
    if (!m_lifecycle)
        return;
    m_lifecycle->checkIfDue(m_transcriptionManager->serviceAddress(), m_settings.effectiveModel());
    // The chat model is asked about only while the clean-up is on.
    if (m_chatLifecycle && m_settings.flag(Setting::cleanupEnabled))
        m_chatLifecycle->checkIfDue(m_settings.cleanupAddress(), m_settings.text(Setting::cleanupModel));
}

// A dated chat model is shown with its date (in the settings, and in a notification in its last
// month); it is never switched for the user.
void AppDelegate::chatModelChecked(const QString& model, std::optional<QDate> shutdown)
{
    if (!shutdown) {
        qCInfo(lcApp).noquote() << QStringLiteral("[ModelLifecycle] Chat model ") + model +
                                       QStringLiteral(": no shutdown announced");
        return;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("[ModelLifecycle] Chat model ") + model +
                                   QStringLiteral(" shuts down on ") + shutdown->toString(Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString slot = QString::fromLatin1(modellifecycle::kCleanupSlot);
    if (!modellifecycle::notificationDue(*shutdown, now, slot) || !m_platform.notifier)
        return;
    modellifecycle::recordNotified(now, slot);
    m_platform.notifier->notify(modellifecycle::noticeText(model, *shutdown),
                                tr("Choose another chat model for tidying your dictation in Settings."));
}

void AppDelegate::modelChecked(const QString& model, std::optional<QDate> shutdown)
{
    if (!shutdown) {
        qCInfo(lcApp).noquote() << QStringLiteral("[ModelLifecycle] ") + model +
                                       QStringLiteral(": no shutdown announced");
        return;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("[ModelLifecycle] ") + model + QStringLiteral(" shuts down on ") +
                                   shutdown->toString(Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!modellifecycle::notificationDue(*shutdown, now) || !m_platform.notifier)
        return;
    modellifecycle::recordNotified(now);
    const std::optional<QString> replacement =
        m_settings.serviceKind() == ServiceKind::openai ? transcriptionmodels::replacementFor(model) : std::nullopt;
    m_platform.notifier->notify(modellifecycle::noticeText(model, *shutdown),
                                replacement ? tr("Switch to %1 in Settings to keep dictating.").arg(*replacement)
                                            : tr("Choose another model in Settings to keep dictating."));
}

} // namespace dictra
