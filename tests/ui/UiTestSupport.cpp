// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include <QTest>
#include <QWidget>

namespace dictra::test {

// Wraps Qt Test's synthetic click, so no real pointer has to move.
void click(QWidget& widget, QPoint pos)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace dictra::test
