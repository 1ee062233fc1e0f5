#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace dictra::test {

void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("DICTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Let pending layout requests settle, as the event loop would before the next frame.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QPixmap pixmap = widget.grab();
    EXPECT_TRUE(pixmap.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

void click(QWidget& widget, QPoint pos)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace dictra::test
