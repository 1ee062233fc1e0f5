// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace dictra::test {

// A paste target that takes its time: its "keystroke" makes another process (xclip, wl-paste)
// read the clipboard's text `delay` after it, as a busy application or a remote desktop does.
class LateReaderInjector final : public KeystrokeInjector {
public:
    LateReaderInjector(QString program, QStringList arguments)
        : m_program(std::move(program)), m_arguments(std::move(arguments))
    {}

    bool canPost() const override { return true; }
    PasteStep beginPaste() override
    {
        m_fetched.clear();
        m_done = false;
        QTimer::singleShot(delay, &m_context, [this] {
            QObject::connect(
                &m_reader, &QProcess::finished, &m_context,
                [this] {
                    m_fetched = m_reader.readAllStandardOutput();
                    m_done = true;
                },
                Qt::SingleShotConnection);
            m_reader.start(m_program, m_arguments);
        });
        return PasteStep::done(true);
    }

    // Whether the late read is over, and what it got.
    bool done() const { return m_done; }
    const QByteArray& fetched() const { return m_fetched; }

    std::chrono::milliseconds delay{100};

private:
    QString m_program;
    QStringList m_arguments;
    QObject m_context;
    QProcess m_reader;
    QByteArray m_fetched;
    bool m_done = false;
};

// The log lines of this process while it lives (info and above of the dictra categories).
class LogCapture {
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("dictra.*.info=true"));
        std::lock_guard lock(mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString text() const
    {
        std::lock_guard lock(mutex());
        return lines().join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(mutex());
        lines() << message;
        std::fprintf(stderr, "%s: %s\n", context.category, qPrintable(message));
    }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace dictra::test
