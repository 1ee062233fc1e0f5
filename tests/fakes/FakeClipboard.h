// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QStringList>

namespace dictra::test {

// Keeps the last text set in memory and lists each accepted write in order; while failWrites is
// set, setText() returns false and changes neither.
class FakeClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override
    {
        if (failWrites)
            return false;
        m_text = text;
        writes << text;
        return true;
    }
    QString text() const override { return m_text; }

    bool failWrites = false;
    QStringList writes;

private:
    QString m_text;
};

} // namespace dictra::test
