// SPDX-License-Identifier: MIT
#pragma once

#include "core/Graphemes.h"
#include "core/cleanup/CleanupClient.h"
#include "core/cleanup/EditRules.h"
#include "core/controller/DictationPorts.h"

namespace dictra {

// Edits through the clean-up's chat client (its service, model and key).
class ChatEditPort final : public EditPort {
public:
    // Only a reference is kept, so the client must outlive this port.
    explicit ChatEditPort(CleanupClient& client) : m_client(client) {}
    // The least time an edit may take (the "editDeadlineMs" setting).
    void setBaseDeadline(std::chrono::milliseconds base) { m_base = base; }
    std::chrono::milliseconds deadlineFor(const std::optional<QString>& selection) const override
    {
        // setBaseDeadline stores its value as given; the bounds are applied in edit::deadlineFor
        // on every call.
        return edit::deadlineFor(int(m_base.count()), selection);
    }
    void edit(const QString& instruction, const std::optional<QString>& selection, Clock::time_point started,
              std::function<void(Result)> done) override
    {
        // The deadline is a fixed point in time, so whatever passes between started and this call
        // is already used up from the allowance.
        editWith(m_client, instruction, selection, started + deadlineFor(selection), std::move(done));
    }
    void prepareConnection() override { m_client.prepareConnection(); }

    // The client's answer as the controller takes it.
    static void editWith(CleanupClient& client, const QString& instruction, const std::optional<QString>& selection,
                         Clock::time_point deadline, std::function<void(Result)> done)
    {
        // Here done runs before editWith returns, so callers must be ready for that. Checking
        // before the request gives this case its own failure kind, where requestBody would only
        // return a text.
        if (selection && graphemeCount(*selection) > edit::kMaxSelectionLength) {
            done(unexpected(Failure{Failure::Kind::selectionTooLong, QStringLiteral("The selection is too long"), {}}));
            return;
        }
        // The callback owns done and captures neither the port nor the client, so it does not
        // depend on the port still existing.
        client.edit(instruction, selection, deadline, [done = std::move(done)](CleanupClient::Result result) {
            if (result)
                return done(result.value());
            const CleanupFailure& failure = result.error();
            // Starts as a general failure, which the switch narrows where it can; the description
            // and the answer are passed on in every case.
            Failure mapped{Failure::Kind::failed, failure.description, failure.answer};
            switch (failure.kind) {
            case CleanupFailure::Kind::deadline:
                mapped.kind = Failure::Kind::deadline;
                break;
            case CleanupFailure::Kind::refused:
                // Any rule other than empty and tooLong ends up as markers, so a new rule in
                // CleanupFailure needs its own branch here.
                mapped.kind = failure.rule == CleanupFailure::Rule::empty     ? Failure::Kind::empty
                              : failure.rule == CleanupFailure::Rule::tooLong ? Failure::Kind::tooLong
                                                                              : Failure::Kind::markers;
                break;
            case CleanupFailure::Kind::failed:
                break;
            }
            done(unexpected(mapped));
        });
    }

private:
    CleanupClient& m_client;
    std::chrono::milliseconds m_base{edit::kDefaultDeadlineMs};
};

} // namespace dictra
