#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace dictra::test {

// Saves widget (alpha kept) as <DICTRA_SCREENSHOT_DIR>/<name>.png when that variable is set.
void saveScreenshot(QWidget& widget, const QString& name);

// Sends a left click at pos (widget coordinates) through press and release events.
void click(QWidget& widget, QPoint pos);

} // namespace dictra::test
