#include <gmock/gmock.h>

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGuiParametric.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ScaleSlider.h"
#include "tests/gui/knobs2/PanelFixture.h"

namespace Ombrix::Test {

class Numbers : public PanelFixture {
protected:
    SpinBox* field(const std::shared_ptr<KnobGuiValue>& gui, int dimension) {
        SpinBox* box = nullptr;
        gui->getSpinBox(dimension, &box);
        return box;
    }

    /// Types into a field as a user does, and presses Return.
    void type(SpinBox* box, const QString& text) {
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    void leave(SpinBox* box) {
        box->clearFocus();
        QApplication::processEvents();
    }
};

TEST_F(Numbers, TypedArithmeticAndExpressionsAreValuesAndSteps) {
    const auto size = holder.add<KnobDouble>("size");
    size->setValue(4.);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    type(box, "2*3");
    EXPECT_EQ(size->getValue(), 6.);
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(stack().count(), 1);

    type(box, "=2*3");
    EXPECT_EQ(size->getExpression(0), "2*3");
    EXPECT_EQ(stack().count(), 3) << "the expression and the value are two steps";
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getValue(), 6.);

    stack().undo();
    EXPECT_EQ(size->getValue(), 4.) << "undo restores the value exactly";
    EXPECT_EQ(box->value(), 4.);
    type(box, "=3*5");
    EXPECT_EQ(size->getValue(), 15.);
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getExpression(0), "");
    EXPECT_EQ(size->getValue(), 4.) << "the value from before the expression comes back";
    stack().redo();
    stack().redo();
    EXPECT_EQ(size->getExpression(0), "3*5");
    stack().undo();
    stack().undo();
    const int steps = stack().count();
    for (const char* incomplete : {"-", "1e", "."}) {
        type(box, incomplete);
        EXPECT_EQ(box->value(), 4.) << incomplete;
        EXPECT_EQ(size->getValue(), 4.) << incomplete;
    }
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(Numbers, VisitingAFieldChangesNothingEvenWithAnExpression) {
    const auto size = holder.add<KnobDouble>("size");
    size->setExpression(0, "1+1", false, false);
    size->setKeyFrame(KeyFrame(0., 3.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(box->text(), "1+1") << "the field shows the expression while it has the focus";
    leave(box);
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1) << "no key of the expression's value";
}

TEST_F(Numbers, ARunOfStepsIsOneUndoStepAndAKeyItsOwn) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getValue(), 5.);
    EXPECT_EQ(stack().count(), 1);
    stack().undo();
    EXPECT_EQ(size->getValue(), 0.);

    // Animated: an edit at a frame without key adds one, as a step of its own; undo takes it away.
    size->setKeyFrame(KeyFrame(0., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    holder.frame = 10;
    const int before = stack().index();
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(stack().index(), before + 2) << "the step that added the key merges with nothing";
    holder.frame = 20;
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 3);
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 2);
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getKeyFramesCount(ViewSpec(0), 0), 1) << "the key at 10 went with its step";
    KeyFrame first;
    ASSERT_TRUE(size->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(0., &first));
    EXPECT_EQ(first.getValue(), 1.);
}

TEST_F(Numbers, EditsOfAKeyAtTwoFramesUndoToBothKeys) {
    const auto size = holder.add<KnobDouble>("size");
    size->setKeyFrame(KeyFrame(10., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    size->setKeyFrame(KeyFrame(20., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    holder.frame = 10;
    type(box, "5");
    holder.frame = 20;
    type(box, "7");
    EXPECT_EQ(stack().count(), 2) << "edits at two frames do not merge";
    stack().undo();
    stack().undo();
    EXPECT_EQ(size->getValueAtTime(10., 0), 1.);
    EXPECT_EQ(size->getValueAtTime(20., 0), 2.);
}

TEST_F(Numbers, FoldingIsOneUndoableEditAndSliderDragsOneStep) {
    const auto scale = holder.add<KnobDouble>("scale", 2);
    scale->setDisplayMinimum(0., 0);
    scale->setDisplayMaximum(10., 0);
    scale->setValue(1., ViewSpec::all(), 0);
    scale->setValue(2., ViewSpec::all(), 1);
    const auto gui = row<KnobGuiValue>(scale);
    ASSERT_TRUE(gui->getFoldButton());
    EXPECT_TRUE(gui->getAllDimensionsVisible()) << "different values open expanded";
    gui->getFoldButton()->click();
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    EXPECT_EQ(scale->getValue(1), 1.);
    stack().undo();
    EXPECT_EQ(scale->getValue(1), 2.) << "folding destroyed nothing";

    gui->getFoldButton()->click();
    ScaleSliderQWidget* slider = gui->getSlider();
    ASSERT_TRUE(slider && slider->isVisible());
    const int steps = stack().index();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(3)), 5));
    for (double v : {4., 5., 6.}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->toPixel(v), 5), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    EXPECT_TRUE(container->window.isDraftRenderEnabled()) << "the viewers render in draft while the slider moves";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->toPixel(6)), 5));
    EXPECT_FALSE(container->window.isDraftRenderEnabled());
    EXPECT_EQ(stack().index(), steps + 1);
    EXPECT_NEAR(scale->getValue(0), 6., 0.1);
    EXPECT_EQ(scale->getValue(0), scale->getValue(1));
    screenshot("numbers-folded");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Numbers, TheWheelStepsAFieldOnlyAfterAClickInIt) {
    const auto size = holder.add<KnobDouble>("size");
    const auto gui = row<KnobGuiValue>(size);
    SpinBox* box = field(gui, 0);
    box->setFocus(Qt::OtherFocusReason);  // as the pointer passing over it gives
    QApplication::processEvents();
    wheel(box, 120);
    EXPECT_EQ(size->getValue(), 0.) << "the panel scrolls instead";
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    wheel(box, 120);
    EXPECT_EQ(size->getValue(), 1.);
}

TEST_F(Numbers, DraggingAControlPointIsOneUndoStep) {
    const auto curves = holder.add<KnobParametric>("curves");
    curves->addControlPoint(eValueChangedReasonUserEdited, 0, 0., 0.);
    curves->addControlPoint(eValueChangedReasonUserEdited, 0, 1., 1.);
    const auto gui = row<KnobGuiParametric>(curves);
    CurveWidget* view = gui->curveWidget();
    ASSERT_TRUE(view);
    window()->resize(700, 400);
    QTest::qWait(50);  // laid out and framed
    gui->onItemsSelectionChanged();
    const QPoint start = view->toWidgetCoordinates(1., 1.).toPoint();
    const QPoint end = view->toWidgetCoordinates(1., 0.5).toPoint();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= 4; ++i) {
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * i / 4, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, end);
    double key = 0, value = 0;
    curves->getNthControlPoint(0, 1, &key, &value);
    EXPECT_NEAR(value, 0.5, 0.05);
    EXPECT_EQ(key, 1.);
    QUndoStack* edits = view->getUndoStack();
    ASSERT_TRUE(edits);
    EXPECT_EQ(edits->index(), 1) << "the whole drag is one step";
    edits->undo();
    curves->getNthControlPoint(0, 1, &key, &value);
    EXPECT_EQ(value, 1.);
}

}  // namespace Ombrix::Test
