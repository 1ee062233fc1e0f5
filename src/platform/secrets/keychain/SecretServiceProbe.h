// SPDX-License-Identifier: MIT
#pragma once

#include "platform/secrets/SecretStore.h"

#include <chrono>

namespace dictra {

// Asks the session bus directly why the Secret Service gave no item: QtKeychain reports a
// locked collection as a missing item (or waits on an unlock prompt), and a missing service
// as a generic error. Blocks for at most `limit` in all: for worker threads only.
class SecretServiceProbe final {
public:
    enum class Question {
        lockedOrMissing, // after an error: the service may be missing too
        lockedOnly,      // after no answer in time: a missing service would have said so at once
    };

    // unavailable when nothing owns org.freedesktop.secrets and the bus cannot start it, locked
    // when the default collection says it is locked, ok otherwise (the answer stands as given).
    static SecretStore::Status check(std::chrono::milliseconds limit, Question question);
};

} // namespace dictra
