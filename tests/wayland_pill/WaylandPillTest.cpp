// SPDX-License-Identifier: MIT
// The layer-shell overlay on the session's sway: where it maps, what it lets through, that it
// never takes the focus, that its buttons take clicks, that it repaints and unmaps.
#include "SwaySession.h"
#include "platform/overlay/wayland/LayerShellSurface.h"
#include "platform/wayland/WaylandConnection.h"

#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace dictra::test {
namespace {

using wayland::LayerShellSurface;
using wayland::WaylandConnection;

constexpr QSize kSize(400, 50);
// Only the lower 40 rows are painted (and take the pointer); the top 10 stay transparent.
constexpr QRect kPainted(0, 10, 400, 40);
constexpr QRect kButtonRect(300, 15, 90, 30);
constexpr QRect kChildRect(20, 20, 40, 20);
constexpr QRectF kHairline(200, 20, 0.5, 20);
const QColor kHairlineColour(0xff, 0x00, 0xff);
constexpr int kTimeoutMs = 10000;
const QString kTargetTitle = QStringLiteral("wayland-pill-target");

// A known colour on its painted part, a button, and a child of its own colour.
class TestContent final : public QWidget {
public:
    TestContent()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setMask(QRegion(kPainted));
        button = new QPushButton(QStringLiteral("Stop"), this);
        button->setGeometry(kButtonRect);
        button->setFocusPolicy(Qt::NoFocus);
        child = new Swatch(this);
        child->setGeometry(kChildRect);
    }

    void setColour(const QColor& c)
    {
        colour = c;
        update();
    }

    class Swatch final : public QWidget {
    public:
        using QWidget::QWidget;
        QColor colour = Qt::yellow;
        void setColour(const QColor& c)
        {
            colour = c;
            update();
        }

    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
    };

    QColor colour{0x20, 0xc0, 0x60};
    // Half a widget pixel wide: one screen pixel only when the buffer has the output's scale.
    bool hairline = false;
    QPushButton* button = nullptr;
    Swatch* child = nullptr;
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(kPainted, colour);
        if (hairline)
            painter.fillRect(kHairline, kHairlineColour);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QString pasteTargetPath()
{
    // The session script copies programs where its user can read them.
    const QString copied = qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QStringLiteral("/paste_target");
    if (!qEnvironmentVariableIsEmpty("DICTRA_WAYLAND_BIN") && QFileInfo(copied).isExecutable())
        return copied;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/paste_target");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(DICTRA_PASTE_TARGET);
}

class WaylandPillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "needs a Wayland session";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "needs sway (scripts/test-env-wayland.sh)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));

        // A window of another process holds the focus and fills the output under the pill.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_target.setProcessEnvironment(env);
        m_target.start(pasteTargetPath(), {kTargetTitle});
        ASSERT_TRUE(m_target.waitForStarted(kTimeoutMs)) << pasteTargetPath().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([] { return sway::focusedName() == kTargetTitle; }, kTimeoutMs));
        m_windowsBefore = sway::windowCount();

        m_connection = std::make_unique<WaylandConnection>();
        ASSERT_TRUE(m_connection->isValid());
        ASSERT_TRUE(LayerShellSurface::isAvailable(*m_connection));
        m_content = std::make_unique<TestContent>();
        m_surface = std::make_unique<LayerShellSurface>(*m_connection, m_content.get(), kSize);
        ASSERT_TRUE(QTest::qWaitFor([] { return !sway::screenshot().isNull(); }, kTimeoutMs));
        m_baseline = sway::screenshot();
        m_origin = QPoint((m_baseline.width() - kSize.width()) / 2,
                          m_baseline.height() - LayerShellSurface::kDefaultBottomMargin - kSize.height());
    }

    void TearDown() override
    {
        if (m_scaled)
            sway::message(
                {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("scale"), QStringLiteral("1")});
        m_surface.reset();
        m_content.reset();
        m_connection.reset();
        m_target.closeWriteChannel();
        if (!m_target.waitForFinished(kTimeoutMs))
            m_target.kill();
    }

    QColor shotAt(const QImage& shot, QPoint surfacePoint) const { return shot.pixelColor(m_origin + surfacePoint); }

    // Waits for the surface point to show that colour on screen.
    bool waitForColour(QPoint surfacePoint, const QColor& colour) const
    {
        return QTest::qWaitFor([&] { return shotAt(sway::screenshot(), surfacePoint) == colour; }, kTimeoutMs);
    }

    void showAndWait()
    {
        m_surface->show();
        ASSERT_TRUE(m_surface->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_surface->hasPresented(); }, kTimeoutMs));
        ASSERT_TRUE(waitForColour(kPainted.center(), m_content->colour));
    }

    QProcess m_target;
    int m_windowsBefore = 0;
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<TestContent> m_content;
    std::unique_ptr<LayerShellSurface> m_surface;
    QImage m_baseline;
    QPoint m_origin;
    bool m_scaled = false;
};

TEST_F(WaylandPillTest, MapsAtTheBottomCentreAndIsTransparentAroundItsPaint)
{
    showAndWait();
    const QImage shot = sway::screenshot();

    // The bounding box of the known colour is the painted part, centred, above the margin.
    QRect found;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y) == m_content->colour)
                found |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_EQ(found, kPainted.translated(m_origin));
    EXPECT_EQ(found.left() + found.right() + 1, shot.width());
    EXPECT_EQ(shot.height() - 1 - found.bottom(), LayerShellSurface::kDefaultBottomMargin);

    // The transparent strip shows the window beneath, exactly as before.
    for (int x = 0; x < kSize.width(); x += 7) {
        for (int y = 0; y < kPainted.top(); ++y)
            ASSERT_EQ(shotAt(shot, {x, y}), shotAt(m_baseline, {x, y})) << x << "," << y;
    }
    // The button and the child are drawn over the colour.
    EXPECT_NE(shotAt(shot, kButtonRect.center()), m_content->colour);
    EXPECT_EQ(shotAt(shot, kChildRect.center()), QColor(Qt::yellow));
}

TEST_F(WaylandPillTest, NeverTakesTheFocusNorBecomesAWindow)
{
    showAndWait();
    EXPECT_EQ(sway::focusedName(), kTargetTitle);
    // The hosted widget is shown to Qt only: it made no window of its own.
    EXPECT_EQ(sway::windowCount(), m_windowsBefore);
}

TEST_F(WaylandPillTest, ClickOnTheButtonFiresItAndTheTransparentPartLetsClicksThrough)
{
    WaylandConnection pointerConnection;
    const VirtualPointer pointer(pointerConnection);
    ASSERT_TRUE(pointer.isValid());
    ASSERT_TRUE(QTest::qWaitFor([] { return sway::seatHasPointer(); }, kTimeoutMs));
    int clicks = 0;
    QObject::connect(m_content->button, &QPushButton::clicked, m_content.get(), [&clicks] { ++clicks; });
    showAndWait();
    // The seat's pointer is bound and known to the compositor before sway's cursor moves.
    ASSERT_TRUE(m_connection->roundtrip());
    ASSERT_TRUE(m_connection->roundtrip());

    // The transparent strip is outside the input region: nothing reaches the widget.
    const QPoint strip = m_origin + QPoint(50, 4);
    ASSERT_TRUE(sway::click(strip.x(), strip.y()));
    // The painted part outside the button reaches the widget itself.
    const QPoint painted = m_origin + QPoint(150, 30);
    ASSERT_TRUE(sway::click(painted.x(), painted.y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_content->presses > 0; }, kTimeoutMs));
    EXPECT_EQ(m_content->presses, 1);
    EXPECT_EQ(clicks, 0);

    const QPoint button = m_origin + kButtonRect.center();
    ASSERT_TRUE(sway::click(button.x(), button.y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks > 0; }, kTimeoutMs));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(m_content->presses, 1);
    EXPECT_EQ(sway::focusedName(), kTargetTitle);
}

TEST_F(WaylandPillTest, RepaintsWhenTheWidgetOrAChildChanges)
{
    showAndWait();
    const QColor next(0xd0, 0x30, 0x90);
    m_content->setColour(next);
    EXPECT_TRUE(waitForColour(kPainted.center(), next));

    const QColor childNext(0x10, 0x40, 0xe0);
    m_content->child->setColour(childNext);
    EXPECT_TRUE(waitForColour(kChildRect.center(), childNext));

    m_content->button->hide();
    EXPECT_TRUE(waitForColour(kButtonRect.center(), next));
}

TEST_F(WaylandPillTest, HideUnmapsAndShowMapsAgain)
{
    showAndWait();
    m_surface->hide();
    EXPECT_FALSE(m_surface->isVisible());
    EXPECT_TRUE(waitForColour(kPainted.center(), shotAt(m_baseline, kPainted.center())));

    showAndWait();
    EXPECT_EQ(sway::focusedName(), kTargetTitle);
}

TEST_F(WaylandPillTest, PaintsAtTheOutputsScale)
{
    m_scaled = true;
    ASSERT_FALSE(
        sway::message({QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("scale"), QStringLiteral("2")})
            .isEmpty());
    m_content->hairline = true;
    m_surface->show();

    // The screenshot is in output pixels, twice the layout's.
    const int scale = 2;
    const QPoint origin((m_baseline.width() - kSize.width() * scale) / 2,
                        m_baseline.height() - scale * (LayerShellSurface::kDefaultBottomMargin + kSize.height()));
    const int row = origin.y() + scale * 30;
    const auto hairlineWidth = [&] {
        const QImage shot = sway::screenshot();
        int width = 0;
        for (int x = origin.x(); x < origin.x() + kSize.width() * scale; ++x)
            width += shot.pixelColor(x, row) == kHairlineColour ? 1 : 0;
        return width;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return hairlineWidth() == 1; }, kTimeoutMs)) << hairlineWidth();
    const QImage shot = sway::screenshot();
    EXPECT_EQ(shot.pixelColor(origin + QPoint(scale * 10, scale * 30)), m_content->colour);
    EXPECT_EQ(shot.pixelColor(origin + QPoint(scale * 10, scale * 4)), m_baseline.pixelColor(origin + QPoint(20, 8)));
}

} // namespace
} // namespace dictra::test
