// SPDX-License-Identifier: MIT
#pragma once

#include "core/output/OutputDispatcher.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace dictra::test {

// Hands the text to the dispatcher and waits, with a deadline, for the outcome it delivers.
inline OutputResult deliverText(OutputDispatcher& dispatcher, const QString& text, int timeoutMs = 5000)
{
    std::optional<OutputResult> result;
    const QMetaObject::Connection connection =
        QObject::connect(&dispatcher, &OutputDispatcher::delivered, [&](const OutputResult& r) { result = r; });
    dispatcher.insertText(text);
    const bool arrived = QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    QObject::disconnect(connection);
    if (!arrived) {
        ADD_FAILURE() << "no outcome within " << timeoutMs << " ms";
        return {OutputResult::Kind::failed, QStringLiteral("no outcome")};
    }
    return *result;
}

} // namespace dictra::test
