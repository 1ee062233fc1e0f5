// SPDX-License-Identifier: MIT
#pragma once

#include "platform/appearance/ColorSchemePreference.h"

#include <QObject>

namespace dictra {

// The desktop's colour-scheme preference, read without blocking and followed while it changes.
class ColorSchemeSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ColorSchemeSource() override = default;

    // Asks the desktop; preferenceChanged follows once with the answer (none when nobody answers),
    // then on every change.
    virtual void start() = 0;
    virtual ColorSchemePreference preference() const = 0;

signals:
    void preferenceChanged(ColorSchemePreference preference);
};

} // namespace dictra
