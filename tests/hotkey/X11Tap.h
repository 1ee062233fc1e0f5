// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/x11/X11KeyEventSource.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace dictra::test {

// The X11 key source with a tap on what it delivers. A key the cases never use (F12), typed after
// a case's keys, is read after all of them: once it has come through, every earlier event has been
// handled and every report it caused is queued. displayName: the X server (empty: DISPLAY).
class TappedSource final : public KeyEventSource {
public:
    explicit TappedSource(QByteArray displayName = {}) : m_inner(displayName), m_displayName(std::move(displayName)) {}

    bool canObserve() const override { return m_inner.canObserve(); }
    bool start(Sink sink) override
    {
        return m_inner.start([this, sink = std::move(sink)](const KeyEvent& event) {
            if (event.type == KeyEventType::keyUp && event.key == Qt::Key_F12)
                ++m_sentinelsSeen;
            sink(event);
        });
    }
    void stop() override { m_inner.stop(); }
    bool isRunning() const override { return m_inner.isRunning(); }
    QString refusal(const KeyChord& chord) const override { return m_inner.refusal(chord); }

    // Types the sentinel key and waits until the source has read it, then delivers the queued reports.
    bool barrier()
    {
        const int before = m_sentinelsSeen;
        QProcess xdotool;
        if (!m_displayName.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_displayName));
            xdotool.setProcessEnvironment(environment);
        }
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F12")});
        if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0)
            return false;
        const bool seen = QTest::qWaitFor([&] { return m_sentinelsSeen > before; }, 5000);
        QCoreApplication::sendPostedEvents();
        return seen;
    }

private:
    X11KeyEventSource m_inner;
    QByteArray m_displayName;
    int m_sentinelsSeen = 0;
};

} // namespace dictra::test
