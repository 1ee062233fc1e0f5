// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

class QWidget;

namespace dictra::test {

// Sends a left click at pos (widget coordinates) through press and release events.
void click(QWidget& widget, QPoint pos);

} // namespace dictra::test
