// SPDX-License-Identifier: MIT
#pragma once

// One dictation through the controller and the real clean-up client against a fake chat service
// on 127.0.0.1, with the styles held here and the focused application read from a port: what the
// service was asked in which style, and what the history kept. Shared by the tests that name the
// application through a fake and those that ask a real desktop.
#include "ChatAnswer.h"
#include "RawHttpServer.h"
#include "controller/ControllerFakes.h"
#include "core/cleanup/CleanupClient.h"
#include "core/cleanup/CleanupRules.h"
#include "core/cleanup/ClientCleanupPort.h"
#include "core/controller/DictationController.h"
#include "platform/focus/FocusSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

namespace dictra::test {

inline constexpr auto kStyleKey = "sk-style-41c0f2aa93d1";

// The controller's view of the client, with the switch, deadline and styles held here.
class StyledPort final : public ClientCleanupPort {
public:
    using ClientCleanupPort::ClientCleanupPort;
    bool enabled() const override { return true; }
    std::chrono::milliseconds deadline() const override { return std::chrono::milliseconds(5000); }
    cleanup::StyleSettings styles() const override { return settings; }

    cleanup::StyleSettings settings;
};

// A history that keeps the style of each entry.
class StyleHistory final : public HistoryPort {
public:
    void addEntry(const QString& text, std::optional<double>, const QString&, const QString&) override
    {
        entries.append({text, QString()});
    }
    void addEntryInStyle(const QString& text, std::optional<double>, const QString&, const QString&,
                         const QString& style) override
    {
        entries.append({text, style});
    }
    QList<QPair<QString, QString>> entries; // text, style
};

// The application the focus is on, as a test sets it.
class FixedFocus final : public FocusPort {
public:
    QStringList focusedApplication() override
    {
        ++reads;
        return names;
    }
    QStringList names;
    int reads = 0;
};

// A real desktop's backend, as the application wires it.
class SourceFocus final : public FocusPort {
public:
    explicit SourceFocus(FocusSource& source) : m_source(source) {}
    QStringList focusedApplication() override { return m_source.focusedApplication(); }

private:
    FocusSource& m_source;
};

// The system text of a recorded chat request; empty when it has none.
inline QString systemTextOf(const RawHttpServer::Request& request)
{
    const QJsonArray messages =
        QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages")).toArray();
    if (messages.isEmpty())
        return {};
    const QJsonObject first = messages.first().toObject();
    return first.value(QStringLiteral("role")).toString() == QLatin1String("system")
               ? first.value(QStringLiteral("content")).toString()
               : QString();
}

// The controller with every port but the focus, which the test gives.
struct StyleFlow {
    explicit StyleFlow(FocusPort* focus)
        : recorder(dir.path()), client([] { return std::optional<QString>(QString::fromLatin1(kStyleKey)); }),
          port(client), controller(state, DictationController::Ports{recorder, transcriber, output, history, keys,
                                                                     &port, nullptr, focus})
    {
        server.answer.contentType = "application/json";
        server.answer.body = test::chatAnswer(QStringLiteral("Tidied."));
        client.setService(server.baseUrl(), QStringLiteral("gpt-6-luna"));
    }
    StyleFlow(const StyleFlow&) = delete;
    StyleFlow& operator=(const StyleFlow&) = delete;

    // Presses, speaks the transcript and releases; true once the text is delivered.
    bool dictate(const QString& transcript)
    {
        transcriber.succeed(transcript);
        controller.startRecording();
        if (state.state() != AppState::recording())
            return false;
        controller.stopRecording();
        return settled.count() > 0 || settled.wait(10000);
    }

    QTemporaryDir dir;
    AppStateManager state;
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeOutput output;
    StyleHistory history;
    FakeKeys keys;
    RawHttpServer server;
    CleanupClient client;
    StyledPort port;
    DictationController controller;
    QSignalSpy settled{&controller, &DictationController::transcriptionSettled};
};

} // namespace dictra::test
