#include "engine/base/gl/OpenGL.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <cmath>
#include <functional>

#include "gui/viewer/TextRenderer.h"
#include "gui/viewer/VerticalColorBar.h"
#include "gui/viewer/ViewerToolButton.h"
#include "gui/widgets/ScaleTicks.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/viewerparts/TimelineFixture.h"

namespace Ombrix::Test {
namespace {

TEST(GlyphPacking, RowsOfTenByTwentyGlyphsFillATextureThenStartAnother) {
    int x = 0, y = 0, textures = 1;
    std::vector<std::pair<int, int>> firstOfRow;
    for (int n = 1; n <= 301; ++n) {
        const GlyphPlacement p = placeGlyph(x, y, 10, 20);
        ASSERT_TRUE(p.fits);
        if (p.newTexture) ++textures;
        if (n == 301) {
            EXPECT_EQ(textures, 2);
            EXPECT_EQ(p.x, 1);
            EXPECT_EQ(p.y, 1);
        } else {
            EXPECT_EQ(textures, 1) << n;
            EXPECT_EQ(p.y, (n - 1) / 25 * 20) << n;
            EXPECT_EQ(p.x, (n - 1) % 25 * 10 + ((n - 1) / 25 ? 1 : 0)) << n;
        }
        x = p.x + 10;
        y = p.y;
    }
}

TEST(GlyphPacking, AWiderGlyphNeverLeavesItsTexture) {
    // After narrow glyphs, a wide one near the row's end goes to the next row; a huge one is not placed.
    const GlyphPlacement wide = placeGlyph(240, 0, 30, 20);
    EXPECT_EQ(wide.x, 1);
    EXPECT_EQ(wide.y, 20);
    const GlyphPlacement low = placeGlyph(250, 230, 30, 20);
    EXPECT_TRUE(low.newTexture);
    EXPECT_LE(low.y + 20, 256);
    EXPECT_FALSE(placeGlyph(0, 0, 300, 20).fits);
    EXPECT_FALSE(placeGlyph(0, 0, 10, 256).fits);
}

/// An OpenGL widget that clears to black and draws a text in white through its own renderer.
class TextWidget : public QOpenGLWidget {
public:
    QString text = QStringLiteral("Ombrix 24");
    QFont font{QStringLiteral("DejaVu Sans"), 14};
    int flags = 0;
    TextRenderer renderer;
    ~TextWidget() override {
        makeCurrent();
        renderer.clear();
        doneCurrent();
    }

protected:
    void paintGL() override {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width(), 0, height(), 1, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        renderer.renderText(100, 20, 1, 1, text, Qt::white, font, flags);
    }
};

/// The columns [first, last] that hold bright pixels, or (-1, -1).
std::pair<int, int> litColumns(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) > 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

using TextRendering = TimelineFixture;

TEST_F(TextRendering, DrawsAlignedTextAndRasterisesEachCharacterOnce) {
    TextWidget widget;
    widget.resize(300, 60);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QImage left = widget.grabFramebuffer();
    const auto [l0, l1] = litColumns(left);
    ASSERT_GE(l0, 100);
    EXPECT_LT(l0, 104);
    widget.makeCurrent();
    EXPECT_EQ(widget.renderer.glyphCount(widget.font), 9);  // the distinct characters of "Ombrix 24"
    EXPECT_EQ(widget.renderer.textureCount(QFont(QStringLiteral("DejaVu Sans"), 14)), 1);
    widget.doneCurrent();

    widget.flags = Qt::AlignRight;
    const auto [r0, r1] = litColumns(widget.grabFramebuffer());
    EXPECT_LE(r1, 100);
    EXPECT_GT(r1, 95);
    widget.flags = Qt::AlignHCenter;
    const auto [c0, c1] = litColumns(widget.grabFramebuffer());
    EXPECT_NEAR((c0 + c1) / 2., 100, 4);
    widget.makeCurrent();
    EXPECT_EQ(widget.renderer.glyphCount(widget.font), 9) << "nothing new is rasterised";
    widget.doneCurrent();
}

/// A string whose glyphs fill more than one texture is drawn whole, each glyph after the one before it: the text
/// runs from x to x plus the sum of its characters' advances.
TEST_F(TextRendering, AStringOverSeveralGlyphTexturesIsDrawnWhole) {
    TextWidget widget;
    widget.font = QFont(QStringLiteral("DejaVu Sans Mono"), 40);
    widget.text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm");
    const QFontMetrics metrics(widget.font);
    int advance = 0;
    for (QChar c : widget.text) advance += metrics.horizontalAdvance(c);
    widget.resize(100 + advance + 40, 120);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const auto [first, last] = litColumns(widget.grabFramebuffer());
    widget.makeCurrent();
    ASSERT_GE(widget.renderer.textureCount(widget.font), 2);
    widget.doneCurrent();
    EXPECT_GE(first, 100);
    EXPECT_LT(first, 110);
    EXPECT_LE(last, 100 + advance);
    EXPECT_GT(last, 100 + advance - metrics.horizontalAdvance(QLatin1Char('m')));
}

/// A character beyond the basic plane (two UTF-16 code units) is one glyph, rasterised whole, and advances the text
/// by its own width: its two halves drawn alone would show as two unknown characters.
TEST_F(TextRendering, ACharacterOfTwoCodeUnitsIsOneGlyph) {
    TextWidget widget;
    widget.text = QStringLiteral("a") + QString::fromUcs4(U"\U0001D400") + QStringLiteral("b");
    ASSERT_EQ(widget.text.size(), 4);
    widget.flags = Qt::AlignRight;
    widget.resize(300, 60);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const auto [first, last] = litColumns(widget.grabFramebuffer());
    widget.makeCurrent();
    EXPECT_EQ(widget.renderer.glyphCount(widget.font), 3);
    widget.doneCurrent();
    // Right-aligned on x = 100: the text starts its whole advance left of it.
    const QFontMetrics metrics(widget.font);
    const int advance = metrics.horizontalAdvance(QStringLiteral("a")) +
                        metrics.horizontalAdvance(QString::fromUcs4(U"\U0001D400")) +
                        metrics.horizontalAdvance(QStringLiteral("b"));
    EXPECT_LE(last, 100);
    EXPECT_NEAR(first, 100 - advance, 3);
}

TEST_F(TextRendering, ClosingOneWidgetLeavesTheTextOfAnother) {
    auto* first = new TextWidget;
    TextWidget second;
    for (TextWidget* w : {first, &second}) {
        w->resize(300, 60);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->grabFramebuffer();
    }
    const auto before = litColumns(second.grabFramebuffer());
    delete first;
    second.update();
    const auto after = litColumns(second.grabFramebuffer());
    EXPECT_EQ(before, after);
    EXPECT_GE(after.first, 100);
}

TEST(AxisTicks, StepsBoundsMultiplicitiesAndOpacity) {
    double size = 0;
    bool half = false;
    ticks_size(0, 100, 1000, 30, &size, &half);
    EXPECT_DOUBLE_EQ(size, 5);
    EXPECT_TRUE(half);
    ticks_size(0, 100, 1000, 10, &size, &half);
    EXPECT_DOUBLE_EQ(size, 1);
    EXPECT_FALSE(half);
    ticks_size(0, 1000, 500, 30, &size, nullptr);
    EXPECT_DOUBLE_EQ(size, 100);
    // The power of ten before any halving.
    EXPECT_DOUBLE_EQ(ticks_size_10(0, 100, 1000, 30), 10);
    EXPECT_DOUBLE_EQ(ticks_size_10(0, 100, 1000, 10), 1);
    EXPECT_DOUBLE_EQ(ticks_size_10(0, 1000, 500, 30), 100);

    struct Bounds {
        double xmin, xmax, t;
        bool half;
        double offset;
        int m1, m2;
    };
    const Bounds bounds[] = {{-20, 80, 5, true, 0, -4, 16},
                             {12345, 12400, 5, true, 10000, 469, 480},
                             {-12400, -12345, 5, false, -10000, -480, -469},
                             {0.5, 0.6, 0.0001, false, 0, 5000, 6000}};
    for (const Bounds& b : bounds) {
        double offset;
        int m1, m2;
        ticks_bounds(b.xmin, b.xmax, b.t, b.half, 1000, &offset, &m1, &m2);
        EXPECT_DOUBLE_EQ(offset, b.offset) << b.xmin;
        EXPECT_EQ(m1, b.m1) << b.xmin;
        EXPECT_EQ(m2, b.m2) << b.xmin;
    }

    std::vector<int> ticks;
    ticks_fill(true, 1000, -4, 16, &ticks);
    const std::pair<int, int> halfCases[] = {{-4, 2}, {-3, 1}, {-1, 1}, {0, 10000}, {5, 1}, {10, 10}, {16, 2}};
    for (auto [i, m] : halfCases) EXPECT_EQ(ticks[i + 4], m) << i;
    ticks_fill(false, 1000, -4, 16, &ticks);
    for (int i = -4; i <= 16; ++i) {
        const int expected = i == 0 ? 10000 : i % 10 == 0 ? 10 : i % 5 == 0 ? 5 : 1;
        EXPECT_EQ(ticks[i + 4], expected) << i;
    }
    ticks_fill(true, 1000, 469, 480, &ticks);
    EXPECT_EQ(ticks[470 - 469], 10);
    EXPECT_EQ(ticks[472 - 469], 2);
    EXPECT_EQ(ticks[480 - 469], 20);
    EXPECT_EQ(ticks[471 - 469], 1);

    EXPECT_DOUBLE_EQ(ticks_alpha(30, 200, 30), 0);
    EXPECT_DOUBLE_EQ(ticks_alpha(30, 200, 30 - 1e-12), 0) << "a tick a hair below the fading start is transparent";
    EXPECT_NEAR(ticks_alpha(30, 200, 115), 0.7071, 1e-4);
    EXPECT_DOUBLE_EQ(ticks_alpha(30, 200, 200), 1);
    EXPECT_DOUBLE_EQ(ticks_alpha(30, 200, 400), 1);
}

TEST(AxisTicks, HugeAndDegenerateRangesStayInRange) {
    // Far from the origin with a large step the grid's period no longer fits an int.
    double size = 0, offset = 0;
    bool half = false;
    int m1 = 0, m2 = 0;
    ticks_size(1e12, 1e12 + 1e10, 1000, 30, &size, &half);
    ticks_bounds(1e12, 1e12 + 1e10, size, half, 1000, &offset, &m1, &m2);
    EXPECT_LE(offset, 1e12);
    EXPECT_GE(m1, 0);
    EXPECT_LE(m2 - m1, 1000 / 30 + 1);
    EXPECT_NEAR(offset + m1 * size, 1e12, size);
    std::vector<int> ticks;
    ticks_fill(half, 1000, m1, m2, &ticks);
    EXPECT_EQ(ticks.size(), static_cast<size_t>(m2 - m1 + 1));

    // An index beyond int is held at its limit rather than wrapping.
    ticks_bounds(-1e300, 1e300, 1, false, 1000, &offset, &m1, &m2);
    EXPECT_EQ(m1, INT_MIN);
    EXPECT_EQ(m2, INT_MAX);
    ticks_size(5, 5, 1000, 30, &size, &half);
    EXPECT_GT(size, 0);
    EXPECT_FALSE(half);

    // Labels of graduations far apart on a scale of values near the largest number, or wider apart than an int
    // counts pixels, show whole.
    EXPECT_DOUBLE_EQ(graduationLabelAlpha(1e308, -1e307, 1.1e308, 420, 40, 10), 1);
    EXPECT_DOUBLE_EQ(graduationLabelAlpha(HUGE_VAL, -1e307, 1.1e308, 420, 40, 10), 1);
    EXPECT_DOUBLE_EQ(graduationLabelAlpha(10000, 0, 0.001, 700, 40, 10), 1);
}

using SmallViewerWidgets = TimelineFixture;

TEST_F(SmallViewerWidgets, TheColourBarIsATwoPixelStripeOfItsColour) {
    QWidget host;
    host.resize(40, 40);
    host.setStyleSheet(QStringLiteral("background: white;"));
    auto* bar = new VerticalColorBar(&host);
    bar->setGeometry(10, 0, 2, 40);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(bar->width(), 2);
    EXPECT_EQ(bar->color(), QColor(Qt::black));
    EXPECT_EQ(bar->grab().toImage().pixelColor(1, 20), QColor(Qt::black));
    bar->setColor(QColor(200, 40, 10));
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 20), QColor(200, 40, 10));
    EXPECT_EQ(image.pixelColor(1, 20), QColor(200, 40, 10));
    EXPECT_NE(image.pixelColor(1, 0), QColor(200, 40, 10)) << "the stripe stops 2 pixels from the top";
}

/// A tool button with three tools, the third on its face, shown in a window.
struct ToolButtonWindow {
    QWidget window;
    ViewerToolButton* button = new ViewerToolButton(&window);
    QAction* tools[3];
    std::vector<QAction*> triggered;
    explicit ToolButtonWindow(int count = 3, bool withDefault = true) {
        QObject::connect(button, &QToolButton::triggered, [this](QAction* a) { triggered.push_back(a); });
        for (int i = 0; i < count; ++i) {
            tools[i] = new QAction(QStringLiteral("tool %1").arg(i), &window);
            button->addAction(tools[i]);
        }
        if (withDefault) button->setDefaultAction(tools[count - 1]);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedSize(22, 22);
        window.resize(80, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void click(Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseClick(button, b, m, {10, 10});
    }
    QAction* lastTriggered() const { return triggered.empty() ? nullptr : triggered.back(); }
};

/// How long the button waits before a press held down opens its menu.
constexpr int kLongPressMs = 300;

/// Runs `act`, closes the menu that it opens and tells whether one opened: at once, or at the end of a long press
/// that `act` started. A precise timer started after the button's own long-press timer comes due after it.
bool menuShown(const std::function<void()>& act) {
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = true;
            popup->close();
        }
    });
    closer.start(20);
    act();
    QTimer longPress;
    longPress.setSingleShot(true);
    longPress.setTimerType(Qt::PreciseTimer);
    longPress.start(kLongPressMs);
    GuiApp::waitFor([&] { return shown || !longPress.isActive(); });
    GuiApp::settle();
    return shown;
}

TEST_F(SmallViewerWidgets, AToolButtonSelectsItsRoleThenStepsThroughItsTools) {
    ToolButtonWindow w;
    EXPECT_FALSE(menuShown([&] { w.click(); }));
    EXPECT_TRUE(w.button->isDown());
    ASSERT_EQ(w.triggered.size(), 1u);
    EXPECT_EQ(w.lastTriggered(), w.tools[2]);
    w.click();  // selected already: the next tool, wrapping to the first
    EXPECT_EQ(w.lastTriggered(), w.tools[0]);
    EXPECT_EQ(w.button->defaultAction(), w.tools[0]);

    ToolButtonWindow single(1);
    single.click();
    single.click();
    ASSERT_EQ(single.triggered.size(), 2u);
    EXPECT_EQ(single.lastTriggered(), single.tools[0]);

    ToolButtonWindow none(2, false);
    none.click();
    EXPECT_FALSE(none.button->isDown());
    EXPECT_TRUE(none.triggered.empty());
}

TEST_F(SmallViewerWidgets, ARightClickMetaClickOrLongPressOpensTheMenuOnly) {
    ToolButtonWindow w;
    EXPECT_TRUE(menuShown([&] { w.click(Qt::RightButton); }));
    EXPECT_TRUE(menuShown([&] { w.click(Qt::LeftButton, Qt::MetaModifier); }));
    EXPECT_FALSE(w.button->isDown());
    EXPECT_EQ(w.button->defaultAction(), w.tools[2]);
    EXPECT_TRUE(menuShown([&] { QTest::mousePress(w.button, Qt::LeftButton, Qt::NoModifier, {10, 10}); }));
    QTest::mouseRelease(w.button, Qt::LeftButton, Qt::NoModifier, {10, 10});

    // The menu of the selected role, closed with no pick, leaves the role selected: the next click steps its tool.
    ToolButtonWindow selected;
    selected.click();
    ASSERT_TRUE(selected.button->isDown());
    EXPECT_TRUE(menuShown([&] { selected.click(Qt::RightButton); }));
    EXPECT_TRUE(menuShown([&] { selected.click(Qt::LeftButton, Qt::MetaModifier); }));
    EXPECT_TRUE(selected.button->isDown()) << "closing the menu put the selected role's button up";
    EXPECT_EQ(selected.button->defaultAction(), selected.tools[2]);
    selected.click();
    EXPECT_EQ(selected.lastTriggered(), selected.tools[0]);

    // Keys go on to the pane, even to a button that took the focus with a click: Space is the pane's full screen
    // key, not a press of the button that would open its menu.
    struct KeyRecorder : QObject {
        std::vector<int> keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } recorder;
    selected.window.installEventFilter(&recorder);
    selected.button->setFocus();
    EXPECT_FALSE(menuShown([&] { QTest::keyClick(selected.button, Qt::Key_Space); }));
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_Space});
    EXPECT_TRUE(selected.button->isDown());

    w.button->setIsSelected(true);
    EXPECT_TRUE(w.button->getIsSelected());
    EXPECT_TRUE(w.button->property("isSelected").toBool());
}

}  // namespace
}  // namespace Ombrix::Test
