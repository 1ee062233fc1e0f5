// SPDX-License-Identifier: MIT
#pragma once

#include "core/APIKeyStore.h"

namespace dictra {

// The key as versions before the keyring stored it, in the preferences file. Safe from any thread.
class LegacyKeyFile final : public LegacyKeySource {
public:
    std::optional<QString> read() const override;
    void remove() override;
};

} // namespace dictra
