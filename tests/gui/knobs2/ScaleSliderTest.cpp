/*
 * Checks the graduations of a linear scale and a slider that has one. The scale tests pass plain
 * numbers through the steps in order: choose a step, find its multiples in the range, rank them,
 * then fade them. The slider tests send mouse and key events to a real widget and count its
 * signals, and the counts run on through a test.
 */
#include <gmock/gmock.h>

#include <QSignalSpy>
#include <cmath>
#include <QTest>

#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/ScaleTicks.h"
#include "tests/gui/knobs2/WidgetFixture.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

TEST(ScaleTicks, StepsArePowersOfTenOrHalvesAndMarkZero) {
    double size = 0;
    bool half = false;
    // The smallest power of ten, or half of one, that is not below the asked distance: 10 would
    // cover 3 units, and its half, 5, still does.
    ticks_size(0, 10, 100, 30, &size, &half);  // 30 pixels span 3 units
    EXPECT_DOUBLE_EQ(size, 5);
    EXPECT_TRUE(half);
    ticks_size(0, 100, 100, 30, &size, &half);  // 30 units
    EXPECT_DOUBLE_EQ(size, 50);
    EXPECT_TRUE(half);
    ticks_size(0, 10, 1000, 30, &size, &half);  // 0.3 unit
    EXPECT_DOUBLE_EQ(size, 0.5);

    double offset = 0;
    int m1 = 0, m2 = 0;
    ticks_bounds(-1, 2, 0.5, true, 1000, &offset, &m1, &m2);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(m1, -2);
    EXPECT_EQ(m2, 4);
    std::vector<int> ticks;
    // Indices -2 to 4 count steps of 0.5 from zero. Odd ones rank 1, even ones 2, since two half
    // steps make a power of ten; zero goes to ten times the limit of 1000.
    ticks_fill(true, 1000, m1, m2, &ticks);
    EXPECT_THAT(ticks, testing::ElementsAre(2, 1, 10000, 1, 2, 1, 2)) << "multiples of 2 then 10; zero the largest";
    // The square root of the place between both sizes, sqrt(1 / 4) here, held at 1 beyond the
    // larger.
    EXPECT_DOUBLE_EQ(ticks_alpha(0, 4, 1), 0.5);
    EXPECT_DOUBLE_EQ(ticks_alpha(0, 4, 9), 1);
}

// A scale near the largest numbers (a curve keyed at -1e308 and 1e308, framed whole) is wider than any number: it
// still gets a few graduations, as a scale that a number spans does, and one without finite ends gets none.
TEST(ScaleTicks, AScaleWiderThanTheLargestNumberGetsAFewGraduations) {
    const struct {
        double xmin, xmax;
        bool graduated;
    } cases[] = {{-1.7e308, 1.7e308, true}, {-1e308, 1e308, true}, {-1e307, 1e307, true},
                 {-INFINITY, INFINITY, false}, {0, INFINITY, false}, {NAN, 1, false}};
    // The first two spans overflow to infinity though their ends are finite; the third, 2e307,
    // still fits a double.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xmin << " to " << c.xmax);
        std::vector<Graduation> graduations;
        ASSERT_NO_THROW(graduations = scaleGraduations(c.xmin, c.xmax, 1000, 60, 120));
        EXPECT_LE(graduations.size(), 1000u / 60 + 2);
        EXPECT_EQ(!graduations.empty(), c.graduated);
        for (const Graduation& g : graduations) {
            EXPECT_TRUE(std::isfinite(g.value));
            EXPECT_GE(g.value, c.xmin);
            EXPECT_LE(g.value, c.xmax);
        }
    }
}

TEST(ScaleTicks, GraduationsCarryTheirSizeAndOpacityAndLabelsFadeInAsTheyFit) {
    // Three units over 60 pixels, the finest 10 pixels apart: a step of 0.5, transparent at 0.5 and opaque at 2.
    std::vector<double> values, sizes, alphas;
    for (const Graduation& g : scaleGraduations(-1, 2, 60, 10, 40)) {
        values.push_back(g.value);
        sizes.push_back(g.size);
        alphas.push_back(g.alpha);
    }
    EXPECT_THAT(values, testing::ElementsAre(-1, -0.5, 0, 0.5, 1, 1.5, 2));
    // Rank times step: zero has 10000 * 0.5.
    EXPECT_THAT(sizes, testing::ElementsAre(1, 0.5, 5000, 0.5, 1, 0.5, 1));
    // Size 1 lies (1 - 0.5) / (2 - 0.5) = 1/3 of the way from transparent to opaque.
    const double third = std::sqrt(1. / 3);
    EXPECT_THAT(alphas, testing::Pointwise(testing::DoubleNear(1e-12), std::vector<double>{third, 0., 1., 0., third, 0., third}));
    // A scale of whole numbers steps by one at the finest.
    values.clear();
    for (const Graduation& g : scaleGraduations(-1, 2, 60, 10, 40, 1)) values.push_back(g.value);
    EXPECT_THAT(values, testing::ElementsAre(-1, 0, 1, 2));

    // 100 units over 1000 pixels: graduations of size s stand 10 s pixels apart; labels want 10 pixels to spare.
    struct Case {
        double size, labelPixels, alpha;
    };
    // Spare pixels over the 10 wanted: size 2 stands 20 apart, a label of 15 leaves 5, hence 0.5.
    // Size 1 also leaves 5 but gets 0, its graduations being only 10 pixels apart.
    const Case cases[] = {{2, 15, 0.5}, {5, 15, 1}, {2, 20, 0}, {1, 5, 0}, {3, 20, 1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(graduationLabelAlpha(c.size, 0, 100, 1000, c.labelPixels, 10), c.alpha)
            << c.size << " " << c.labelPixels;
    }
}

class ScaleSliderWindow : public WidgetFixture {
protected:
    // toPixel and toValue need the framed range, so the slider is returned only after its first
    // paint. At 30 pixels high, y = 15 in the tests is its middle.
    ScaleSliderQWidget* makeSlider(double min, double max, double value, bool draft,
                                   ScaleSliderQWidget::DataTypeEnum type = ScaleSliderQWidget::eDataTypeDecimal) {
        auto* slider = new ScaleSliderQWidget(min, max, value, draft, type, nullptr,
                                              ScaleSliderQWidget::eScaleTypeLinear, window());
        slider->setGeometry(10, 10, 400, 30);
        slider->show();
        GuiApp::settle();  // the first paint frames the range
        return slider;
    }
};

TEST_F(ScaleSliderWindow, ClickSetsThePositionOnceAndAltAsksForTheDefault) {
    ScaleSliderQWidget* slider = makeSlider(0, 10, 5, false, ScaleSliderQWidget::eDataTypeInteger);
    QSignalSpy moved(slider, &ScaleSliderQWidget::positionChanged);
    QSignalSpy reset(slider, &ScaleSliderQWidget::resetToDefaultRequested);
    QSignalSpy finished(slider, &ScaleSliderQWidget::editingFinished);
    const int x = static_cast<int>(slider->toPixel(8));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toDouble(), 8);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    EXPECT_EQ(moved.count(), 1) << "the same place again";
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(1, 15));
    EXPECT_EQ(slider->getPosition(), 0) << "the margin left of the range gives the minimum";
    QTest::mouseClick(slider, Qt::LeftButton, Qt::AltModifier, QPoint(x, 15));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(slider->getPosition(), 0);
    EXPECT_EQ(finished.count(), 4);
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << "without draft rendering a release always counts as moved";

    slider->seekScalePosition(50);
    // 50 is held at the maximum of 10. The count stays at the two clicks that moved, so a seek by
    // program emits nothing.
    EXPECT_EQ(slider->getPosition(), 10);
    EXPECT_EQ(moved.count(), 2);

    // The other buttons are not the slider's: no position, no default, no end of an edit, even dragged.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
            QTest::mousePress(slider, button, mods, QPoint(x, 15));
            // Carries the held button, and ends near 8 while the position is 10, so a drag wrongly
            // taken would show.
            QMouseEvent drag(QEvent::MouseMove, QPointF(x + 20, 15), Qt::NoButton, button, mods);
            QApplication::sendEvent(slider, &drag);
            QTest::mouseRelease(slider, button, mods, QPoint(x + 20, 15));
        }
        EXPECT_EQ(slider->getPosition(), 10) << button;
    }
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(finished.count(), 4);
}

TEST_F(ScaleSliderWindow, ReleaseTellsWhetherTheDragMovedWithDraftRendering) {
    ScaleSliderQWidget* slider = makeSlider(0, 1, 0.5, true);
    QSignalSpy finished(slider, &ScaleSliderQWidget::editingFinished);
    // Pixel 200 is the middle, where 0.5 already stands: no move, so the release reports false.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 15), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(finished.at(1).at(0).toBool());
}

TEST_F(ScaleSliderWindow, ControlZoomsAroundTheHandleAndReleaseShowsTheWholeRange) {
    ScaleSliderQWidget* slider = makeSlider(0, 100, 30, false);
    slider->setFocus(Qt::OtherFocusReason);
    // 400 pixels show -5 to 105, so 30 stands at 35 / 110 * 400, about 127. Ten times closer the
    // view is 26.5 to 37.5, and (30 - 26.5) / 11 * 400 is the same pixel.
    const double handle = slider->toPixel(30);
    const double span = slider->increment();
    QTest::keyPress(slider, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(slider->currentZoom(), 10);
    EXPECT_NEAR(slider->toPixel(30), handle, 1e-6);
    EXPECT_NEAR(slider->increment(), span / 10, 1e-9);
    QTest::keyPress(slider, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(slider->currentZoom(), 100);
    // Shift is still down, but the zoom drops from 100 to 1, not to 10: without Control there is
    // none.
    QTest::keyRelease(slider, Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_EQ(slider->currentZoom(), 1);
    EXPECT_NEAR(slider->toValue(0), -5, 1e-9) << "the range with 5 % on each side";
    screenshot("scale-slider");
}

}  // namespace Ombrix::Test
