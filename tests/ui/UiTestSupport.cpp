#include "UiTestSupport.h"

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
    const QPixmap pixmap = widget.grab();
    EXPECT_TRUE(pixmap.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

void click(QWidget& widget, QPoint pos)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace dictra::test
