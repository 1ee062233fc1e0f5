// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace dictra {

// Centres a window on the available area of the screen under the pointer (the primary screen
// when the pointer is on none).
void centreOnScreenUnderPointer(QWidget* window);

} // namespace dictra
