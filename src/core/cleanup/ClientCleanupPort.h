// SPDX-License-Identifier: MIT
#pragma once

#include "core/cleanup/CleanupClient.h"
#include "core/controller/DictationPorts.h"

namespace dictra {

// The controller's clean-up carried out by a CleanupClient: the request with its deadline counted
// from the transcript's arrival, and the early connection. Whether the pass is on, its deadline and
// the styles are the subclass's (the settings in the application, fixed values in tests).
class ClientCleanupPort : public CleanupPort {
public:
    explicit ClientCleanupPort(CleanupClient& client) : m_client(client) {}

    void cleanUp(const QString& transcript, const cleanup::StyleChoice& style, Clock::time_point arrived,
                 std::function<void(Result)> done) override
    {
        m_client.cleanUp(transcript, style, arrived + deadline(),
                         [done = std::move(done)](CleanupClient::Result result) {
                             if (result)
                                 done(result.value());
                             else
                                 done(unexpected(result.error().description));
                         });
    }
    void prepareConnection() override { m_client.prepareConnection(); }

private:
    CleanupClient& m_client;
};

} // namespace dictra
