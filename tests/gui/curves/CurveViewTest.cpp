// The curve view on its own, in the real windowed program: the colours of new curves, framing, the key selection and
// its handles, the line drawn through a curve's keys, and what a repaint puts on screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/overlays/PlotGrid.h"
#include "gui/window/Gui.h"
#include "tests/gui/curves/CurveTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// A curve view in a window of its own, as a parametric parameter's widget holds one.
struct LoneView {
    LoneView(GuiApp& app, int width, int height, const TimeLinePtr& timeline = {}) {
        holder.resize(width, height);
        view = new CurveWidget(app.firstInstance()->getGui(), nullptr, timeline, &holder);
        view->resize(width, height);
        holder.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&holder));
        view->repaint();
    }
    ~LoneView() {
        for (const CurveGuiPtr& curve : std::list<CurveGuiPtr>(view->getCurves())) view->removeCurve(curve.get());
    }

    /// An item of a curve without parameter, added to the view.
    CurveGuiPtr add(const CurvePtr& curve, const QString& name = QStringLiteral("curve")) {
        auto item = std::make_shared<KnobCurveGui>(view, curve, KnobIPtr(), RotoContextPtr(), 0, name, Qt::white, 1);
        view->addCurveAndSetColor(item);
        return item;
    }

    /// An item of the first curve of `knob`, added to the view and shown.
    std::shared_ptr<KnobCurveGui> addShown(const std::shared_ptr<KnobDouble>& knob, const QString& name) {
        auto item = std::make_shared<KnobCurveGui>(view, knob->getCurve(ViewSpec(0), 0, true), knob, RotoContextPtr(), 0,
                                                   name, Qt::white, 1);
        view->addCurveAndSetColor(item);
        item->setVisible(true);
        return item;
    }

    /// The curve-space rectangle in view: left, bottom, right, top.
    std::array<double, 4> shown() const {
        const RectD r = view->getViewportRect();
        return {r.x1, r.y1, r.x2, r.y2};
    }

    QWidget holder;
    CurveWidget* view = nullptr;
};

CurvePtr curveWithKeys(const std::vector<std::pair<double, double>>& keys, bool periodic = false,
                       CurveRange xRange = {0, 0}) {
    auto curve = std::make_shared<Curve>();
    if (periodic) {
        curve->setXRange(xRange.first, xRange.second);
        curve->setPeriodic(true);
    }
    for (const auto& [t, v] : keys) curve->addKeyFrame(KeyFrame(t, v));
    return curve;
}

/// The value parameter `name` of a new Transform node, or null.
std::shared_ptr<KnobDouble> transformParameter(GuiApp& app, const char* name) {
    CreateNodeArgs args(kPluginIdOfxTransform,
                        std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    const NodePtr node = app.firstInstance()->createNode(args);
    return node ? std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName(name)) : nullptr;
}

void expectShown(const LoneView& lone, std::array<double, 4> expected) {
    const std::array<double, 4> shown = lone.shown();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(shown[i], expected[i], 1e-9) << "edge " << i;
}

TEST(CurveView, NewCurvesTakeTurningHuesAndFramingFitsTheKeysOrTheDisplayRanges) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        std::vector<int> hues;
        for (int i = 0; i < 4; ++i) hues.push_back(lone.add(curveWithKeys({}))->getColor().hsvHue());
        EXPECT_EQ(hues, (std::vector<int>{200, 260, 320, 20}));

        const auto bounded = [](double x0, double x1, double y0, double y1) {
            CurvePtr curve = curveWithKeys({{x0, y0}, {x1, y1}});
            curve->setXRange(x0, x1);
            curve->setYRange(y0, y1);
            return curve;
        };
        struct Case {
            const char* what;
            std::vector<CurvePtr> curves;
            bool displayRange;
            std::array<double, 4> expected;  // all 0: the projection stays as it was
        };
        const Case cases[] = {
            {"one key at (10, 5): the box holds the origin, widened by a tenth",
             {curveWithKeys({{10, 5}})}, false, {-1, -0.5, 11.1, 5.55}},
            {"one key at the origin: nothing to frame", {curveWithKeys({{0, 0}})}, false, {}},
            {"a unit range: 5 % around it", {bounded(0, 1, 0, 1)}, true, {-0.05, -0.05, 1.05, 1.05}},
            {"no bounded range: on the keys", {curveWithKeys({{10, 5}})}, true, {-1, -0.5, 11.1, 5.55}},
            {"two ranges: both whole in view", {bounded(0, 1, 0, 1), bounded(0, 4, -2, 2)}, true,
             {-0.2, -2.2, 4.2, 2.2}},
            {"values whose span passes the largest number: nothing to frame",
             {curveWithKeys({{0, -1.7e308}, {10, 1.7e308}})}, false, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            lone.view->setProjection(-7, -3, 2, 1.5);
            const std::array<double, 4> before = lone.shown();
            std::vector<CurveGuiPtr> items;
            for (const CurvePtr& curve : c.curves) items.push_back(lone.add(curve));
            lone.view->centerOn(items, c.displayRange);
            expectShown(lone, c.expected == std::array<double, 4>{} ? before : c.expected);
            for (const CurveGuiPtr& item : items) lone.view->removeCurve(item.get());
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveView, SelectedKeysFollowTheirCurveAndTheirHandlesAreMeasuredInPixels) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const CurvePtr curve = curveWithKeys({{0, 0}, {10, 0}, {20, 0}});
        const CurveGuiPtr item = lone.add(curve);
        // 3 pixels a frame: the key at 10 is 30 pixels right of the one at 0.
        view->centerOn(-100, -100 + 700 / 3., -1, 1);
        const auto select = [&](std::vector<double> times) {
            KeySelection selection;
            const KeyFrameTimeSet keys = item->getKeyFrames();
            for (double t : times) {
                const auto key = Curve::findWithTime(keys, t);
                selection[item].push_back(view->priv().makeSelectedKey(item, *key));
            }
            view->setSelectedKeys(selection);
            return selection[item];
        };
        const auto column = [&](double t) { return view->toWidgetCoordinates(t, 0).x(); };

        const SelectedKeyPtr middle = select({10}).front();
        EXPECT_NEAR(column(middle->leftTangentX), column(10) - 10, 1e-6) << "a third of the way to the previous key";
        EXPECT_NEAR(column(middle->rightTangentX), column(10) + 10, 1e-6);
        EXPECT_TRUE(view->isSelectedKey(item, 10 + 1e-7));
        EXPECT_FALSE(view->isSelectedKey(item, 10 + 1e-5));
        view->setSelectedKeys(view->getSelectedKeyFrames());
        ASSERT_EQ(view->getSelectedKeyFrames().at(item).size(), 1u) << "handing the view its own selection";
        EXPECT_EQ(view->getSelectedKeyFrames().at(item).front(), middle);

        const SelectedKeyPtr first = select({0}).front();
        EXPECT_FALSE(first->hasPreviousKey);
        EXPECT_NEAR(column(first->leftTangentX), column(0) - 700 / 8., 1e-6) << "an eighth of the view without one";
        // Centred on other times at another scale, as the dope sheet's sync does: the handle keeps its pixels.
        view->centerOn(-50., -50. + 700 / 6.);
        EXPECT_NEAR(column(first->leftTangentX), column(0) - 700 / 8., 1e-6) << "after centring on times";
        view->centerOn(-100, -100 + 700 / 3., -1, 1);

        // The curve changes under the selection: a removed key leaves it, the others lose the neighbour it was.
        const std::list<SelectedKeyPtr> both = select({10, 20});
        curve->removeKeyFrameWithTime(20);
        view->updateSelectionAfterCurveChange(item.get());
        const std::list<SelectedKeyPtr>& kept = view->getSelectedKeyFrames().at(item);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.front(), both.front()) << "the same record, updated in place";
        EXPECT_FALSE(kept.front()->hasFollowingKey);
        EXPECT_TRUE(kept.front()->hasPreviousKey);

        // On a periodic curve the neighbours wrap by a period.
        const CurvePtr loop = curveWithKeys({{0, 0}, {10, 1}, {20, 0}}, true, {0, 30});
        const CurveGuiPtr loopItem = lone.add(loop);
        KeySelection loopSelection;
        loopSelection[loopItem].push_back(view->priv().makeSelectedKey(loopItem, *loop->getKeyFrames_mt_safe().begin()));
        view->setSelectedKeys(loopSelection);
        loop->addKeyFrame(KeyFrame(25, 2));
        view->updateSelectionAfterCurveChange(loopItem.get());
        const SelectedKeyPtr wrapped = view->getSelectedKeyFrames().at(loopItem).front();
        ASSERT_TRUE(wrapped->hasPreviousKey);
        EXPECT_EQ(wrapped->previousKey.getTime(), 25 - 30.);
        EXPECT_EQ(wrapped->previousKey.getValue(), 2.);

        // With nothing selected the box collapses to the origin, its cross 20 pixels to each side.
        view->setSelectedKeys(KeySelection());
        EXPECT_EQ(view->getSelectedKeysBox(), QRectF());
        const QPointF origin = view->toWidgetCoordinates(0., 0.);
        const QLineF arm = view->priv().boxCrossHorizontal;
        EXPECT_NEAR(view->toWidgetCoordinates(arm.x1(), arm.y1()).x(), origin.x() - 20, 1e-6);
        EXPECT_NEAR(view->toWidgetCoordinates(arm.x2(), arm.y2()).x(), origin.x() + 20, 1e-6);
        lone.view->removeCurve(loopItem.get());
    });
    EXPECT_EQ(status, 0);
}

/// The cross at the centre of the selected keys' box is 20 pixels to each side at whatever scale the view was
/// framed: framed anew, it neither grows over the keys near it nor shrinks out of reach.
TEST(CurveView, TheBoxCrossKeepsItsPixelsWhenTheViewIsFramedAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        // The key at time 2 lies on the box's horizontal centre line, far from the centre at time 10.
        const CurvePtr curve = curveWithKeys({{0, 0}, {2, 5}, {20, 10}});
        const CurveGuiPtr item = lone.add(curve);
        view->showCurvesAndHideOthers({item});
        const auto armsInPixels = [&] {
            const QLineF h = view->priv().boxCrossHorizontal, v = view->priv().boxCrossVertical;
            return std::array<double, 2>{
                view->toWidgetCoordinates(h.x2(), h.y2()).x() - view->toWidgetCoordinates(h.x1(), h.y1()).x(),
                view->toWidgetCoordinates(v.x2(), v.y2()).y() - view->toWidgetCoordinates(v.x1(), v.y1()).y()};
        };
        const std::function<void()> framings[] = {
            [&] { view->frameAll(); },
            [&] { view->centerOn(-1, 21, -1, 11); },
            [&] { view->centerOn(-1., 21.); },
        };
        for (size_t i = 0; i < std::size(framings); ++i) {
            // The keys selected while the view shows ten times more than they span.
            view->centerOn(-100, 120, -50, 60);
            view->selectAllKeyFrames();
            framings[i]();
            const std::array<double, 2> arms = armsInPixels();
            EXPECT_NEAR(arms[0], 40, 1e-6) << "horizontal arm, framing " << i;
            EXPECT_NEAR(std::abs(arms[1]), 40, 1e-6) << "vertical arm, framing " << i;
        }
        // A press on the key on the centre line takes that key alone.
        view->centerOn(-100, 120, -50, 60);
        view->selectAllKeyFrames();
        view->frameAll();
        const QPointF at = view->toWidgetCoordinates(2, 5);
        mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(view->getSelectedKeyFrames().count(item), 1u);
        const std::list<SelectedKeyPtr>& selected = view->getSelectedKeyFrames().at(item);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front()->key.getTime(), 2.);
        EXPECT_EQ(snapshot(curve), snapshot(curveWithKeys({{0, 0}, {2, 5}, {20, 10}})));
    });
    EXPECT_EQ(status, 0);
}

/// Framed on keys spread over a great many frames or values, the view shows more than its zoom limits allow: a notch
/// that zooms out then leaves it as it is, and one that zooms in zooms in (back within the limits), never the other
/// way round.
TEST(CurveView, AZoomBeyondItsLimitsByAFramingNeverTurnsRound) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const auto notch = [&](int delta, Qt::KeyboardModifiers mods) {
            const QPointF at = view->rect().center();
            QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        };
        const struct {
            const char* what;
            std::vector<std::pair<double, double>> keys;
            Qt::KeyboardModifiers mods;
            bool timeAxis;
        } cases[] = {
            {"both axes, values over ten million", {{0, 0}, {10, 1e7}}, Qt::NoModifier, false},
            {"time axis, keys over two hundred thousand frames", {{0, 0}, {200000, 1}}, Qt::ControlModifier, true},
            {"value axis, values over a hundred thousand in ten frames", {{0, 0}, {10, 1e5}},
             Qt::ControlModifier | Qt::AltModifier, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const CurveGuiPtr item = lone.add(curveWithKeys(c.keys));
            view->showCurvesAndHideOthers({item});
            view->frameAll();
            const auto span = [&] {
                const std::array<double, 4> r = lone.shown();
                return c.timeAxis ? r[2] - r[0] : r[3] - r[1];
            };
            const double framed = span();
            notch(-120, c.mods);
            EXPECT_GE(span(), framed * (1 - 1e-9)) << "a notch out";
            notch(120, c.mods);
            EXPECT_LT(span(), framed) << "a notch in";
            view->removeCurve(item.get());
        }
    });
    EXPECT_EQ(status, 0);
}

/// Framed on values near the largest number, the view is zoomed out far beyond its limits: a zoom with the wheel or by
/// a drag, a pan however long, and a time range given by the dope sheet still show a part of the curve space of some
/// width and height, never an infinite or undefined one.
TEST(CurveView, ZoomsAndPansFromAFramingOfValuesNearTheLargestNumberKeepTheViewFinite) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const CurveGuiPtr item = lone.add(curveWithKeys({{0, 0}, {10, 1e308}, {20, 0}}));
        view->showCurvesAndHideOthers({item});
        const QPointF centre = view->rect().center();
        const auto notches = [&](int delta, Qt::KeyboardModifiers mods) {
            for (int i = 0; i < 200; ++i) {
                QWheelEvent wheel(centre, view->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                                  mods, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view, &wheel);
            }
        };
        const auto dragWith = [&](Qt::MouseButton button, Qt::MouseButtons buttons, QPointF by) {
            QPointF at = centre;
            mouse(view, QEvent::MouseButtonPress, at, button, buttons);
            for (int i = 0; i < 40; ++i) {
                at += by / 40.;
                mouse(view, QEvent::MouseMove, at, Qt::NoButton, buttons);
            }
            mouse(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
        };
        const struct {
            const char* what;
            std::function<void()> act;
        } cases[] = {
            {"the time axis zoomed out", [&] { notches(-120, Qt::ControlModifier); }},
            {"both axes zoomed in and out",
             [&] {
                 notches(120, Qt::NoModifier);
                 notches(-120, Qt::NoModifier);
             }},
            {"a zoom dragged out",
             [&] {
                 dragWith(Qt::MiddleButton, Qt::MiddleButton | Qt::LeftButton, {-300, -200});
             }},
            {"panned up",
             [&] {
                 for (int i = 0; i < 6; ++i) dragWith(Qt::MiddleButton, Qt::MiddleButton, {0, 300});
             }},
            {"panned down",
             [&] {
                 for (int i = 0; i < 6; ++i) dragWith(Qt::MiddleButton, Qt::MiddleButton, {0, -300});
             }},
            {"centred by the dope sheet on a span past the largest number", [&] { view->centerOn(-1.5e308, 1.5e308); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            view->frameAll();
            ASSERT_GT(lone.shown()[3], 1e308) << "framed";
            c.act();
            const std::array<double, 4> r = lone.shown();
            for (const double edge : r) EXPECT_TRUE(std::isfinite(edge)) << edge;
            EXPECT_GT(r[2], r[0]);
            EXPECT_GT(r[3], r[1]);
            double left, bottom, zoom, aspect;
            view->getProjection(&left, &bottom, &zoom, &aspect);
            EXPECT_TRUE(std::isfinite(1. / (zoom * aspect)) && std::isfinite(1. / zoom)) << zoom << " " << aspect;
            view->repaint();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Selected keys that go elsewhere (the panel, a script) take the box of the selection along: no box is left around
/// the origin, whose cross would catch the clicks meant for the keys there.
TEST(CurveView, SelectedKeysRemovedElsewhereLeaveNoBoxBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto translate = transformParameter(app, "translate");
        ASSERT_TRUE(translate);
        // x rests at the origin; y has the keys that go.
        translate->setValueAtTime(0, 0., ViewSpec::all(), 0);
        translate->setValueAtTime(30, 0., ViewSpec::all(), 0);
        translate->setValueAtTime(10, 5., ViewSpec::all(), 1);
        translate->setValueAtTime(20, 8., ViewSpec::all(), 1);
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        std::vector<CurveGuiPtr> items;
        for (int d = 0; d < 2; ++d) {
            auto item = std::make_shared<KnobCurveGui>(view, translate->getCurve(ViewSpec(0), d, true), translate,
                                                       RotoContextPtr(), d, d ? "y" : "x", Qt::white, 1);
            view->addCurveAndSetColor(item);
            items.push_back(item);
        }
        view->showCurvesAndHideOthers(items);
        view->centerOn(-5, 35, -2, 10);
        // A band around y's two keys.
        drag(view, view->toWidgetCoordinates(8., 9.5), view->toWidgetCoordinates(22., 3.));
        ASSERT_EQ(view->getSelectedKeyFrames().at(items[1]).size(), 2u);
        ASSERT_TRUE(view->isSelectedKeysBoxShown());

        translate->deleteValueAtTime(eCurveChangeReasonFromEngine, 10, ViewSpec::all(), 1, true);
        translate->deleteValueAtTime(eCurveChangeReasonFromEngine, 20, ViewSpec::all(), 1, false);
        app.waitFor([&] { return !view->isSelectedKeysBoxShown(); });
        EXPECT_FALSE(view->isSelectedKeysBoxShown());
        // The key of x at the origin is taken by a click on it.
        const QPointF origin = view->toWidgetCoordinates(0., 0.);
        mouse(view, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, origin, Qt::LeftButton, Qt::NoButton);
        const auto x = view->getSelectedKeyFrames().find(items[0]);
        ASSERT_NE(x, view->getSelectedKeyFrames().end());
        ASSERT_EQ(x->second.size(), 1u);
        EXPECT_EQ(x->second.front()->key.getTime(), 0.);

        // A scale of x's keys, undone once x has left the view (its panel closed) while other keys are in the box:
        // the undo selects none of them, and leaves no box either.
        view->selectAllKeyFrames();
        view->pushUndoCommand(new TransformKeysCommand(view, view->getSelectedKeyFrames(), 15, 0, 0, 0, 2, 1, true));
        view->removeCurve(items[0].get());
        const CurveGuiPtr other = lone.add(curveWithKeys({{0, 0}, {5, 1}}), "other");
        view->showCurvesAndHideOthers({other});
        drag(view, view->toWidgetCoordinates(-2., 2.), view->toWidgetCoordinates(7., -1.));
        ASSERT_TRUE(view->isSelectedKeysBoxShown());
        view->getUndoStack()->undo();
        EXPECT_FALSE(view->isSelectedKeysBoxShown()) << "after the undo";
        mouse(view, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, origin, Qt::LeftButton, Qt::NoButton);
        const auto taken = view->getSelectedKeyFrames().find(other);
        ASSERT_NE(taken, view->getSelectedKeyFrames().end());
        EXPECT_EQ(taken->second.size(), 1u) << "the key at the origin, clicked";
        view->removeCurve(other.get());
        for (const CurveGuiPtr& item : items) view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

/// Keys are selected only on shown curves, and a curve hidden (by the tree's selection, the filter, or its row going)
/// takes its selected keys out of the selection: the box surrounds only what shows, and no edit reaches the others.
TEST(CurveView, ACurveHiddenLeavesTheSelectionWithItsKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const CurveGuiPtr low = lone.add(curveWithKeys({{0, 0}, {10, 1}}), "low");
        const CurveGuiPtr high = lone.add(curveWithKeys({{20, 5}, {30, 6}}), "high");
        view->showCurvesAndHideOthers({low, high});
        view->centerOn(-5, 35, -1, 7);
        view->selectAllKeyFrames();
        ASSERT_EQ(view->getSelectedKeyFrames().at(low).size() + view->getSelectedKeyFrames().at(high).size(), 4u);

        view->showCurvesAndHideOthers({high});
        EXPECT_EQ(view->getSelectedKeyFrames().count(low), 0u) << "the hidden curve's keys";
        ASSERT_EQ(view->getSelectedKeyFrames().at(high).size(), 2u);
        const QRectF box = view->getSelectedKeysBox();
        EXPECT_EQ(box.left(), 20.);
        EXPECT_EQ(box.right(), 30.);
        EXPECT_TRUE(view->isSelectedKeysBoxShown());

        high->setVisibleAndRefresh(false);
        EXPECT_TRUE(view->getSelectedKeyFrames().empty());
        EXPECT_FALSE(view->isSelectedKeysBoxShown()) << "nothing selected, no box";
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveView, TheLineThroughTheKeysLandsOnEachKeyAndRunsStraightOutsideThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        view->centerOn(-20, 80, -60, 60);
        const auto points = [](const CurveGuiPtr& item) {
            const std::vector<double> v = item->sampleKeyFrames(item->getKeyFramesInOrder());
            std::vector<QPointF> out;
            for (size_t i = 0; i + 1 < v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
            return out;
        };
        const auto column = [&](const QPointF& p) { return view->toWidgetCoordinates(p.x(), 0).x(); };
        const auto hasPoint = [](const std::vector<QPointF>& pts, double t, double v) {
            return std::any_of(pts.begin(), pts.end(),
                               [&](const QPointF& p) { return p.x() == float(t) && p.y() == float(v); });
        };

        // Keys close together and far apart.
        const std::vector<std::pair<double, double>> keys = {{10, 0}, {10.5, 50}, {40, -20}, {41, 30}};
        const CurveGuiPtr item = lone.add(curveWithKeys(keys));
        const std::vector<QPointF> pts = points(item);
        ASSERT_GE(pts.size(), 4u);
        EXPECT_NEAR(column(pts.front()), 0, 1e-3) << "from the left edge";
        EXPECT_EQ(pts[1], QPointF(10, 0)) << "straight to the first key";
        EXPECT_GE(column(pts.back()), view->width() - 1 - 1e-3) << "to the right edge";
        EXPECT_EQ(pts[pts.size() - 2], QPointF(41, 30)) << "straight from the last key";
        for (const auto& [t, v] : keys) EXPECT_TRUE(hasPoint(pts, t, v)) << "a point on the key at " << t;
        for (size_t i = 2; i + 1 < pts.size(); ++i) {
            EXPECT_GT(column(pts[i]), column(pts[i - 1])) << "point " << i;
            EXPECT_LE(column(pts[i]) - column(pts[i - 1]), 20 + 1e-6) << "point " << i;
        }

        const CurveGuiPtr single = lone.add(curveWithKeys({{30, 5}}));
        const std::vector<QPointF> three = points(single);
        ASSERT_EQ(three.size(), 3u) << "edge, key, edge";
        EXPECT_EQ(three[1], QPointF(30, 5));

        // A periodic curve repeats its keys: each repetition in view is hit too.
        const CurveGuiPtr loop = lone.add(curveWithKeys({{0, 0}, {10, 40}}, true, {0, 20}));
        const std::vector<QPointF> repeated = points(loop);
        for (double t : {-20., -10., 0., 10., 20., 30., 40., 50., 60., 70.})
            EXPECT_TRUE(hasPoint(repeated, t, std::fmod(std::abs(t), 20.) == 10 ? 40 : 0)) << "repetition at " << t;
        EXPECT_GE(column(repeated.back()), view->width() - 1 - 1e-3);

        // A shape's keys count up: linear from a key to the next, or held by a constant key.
        CreateNodeArgs args(kPluginIdRoto,
                                  std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr roto = app.firstInstance()->createNode(args);
        ASSERT_TRUE(roto && roto->getRotoContext());
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        shape->addControlPoint(200, 100, 0);
        shape->removeAnimation();
        shape->setKeyframe(10);
        shape->setKeyframe(20);
        shape->setKeyFrameInterpolation(eKeyframeTypeLinear, 0);
        BezierCPCurveGui staircase(view, shape, roto->getRotoContext(), "shape", Qt::white, 1);
        const std::vector<std::pair<double, double>> linear = {{9, 0}, {10, 0}, {15, 0.5}, {20, 1}, {25, 1}};
        for (const auto& [x, y] : linear) EXPECT_DOUBLE_EQ(staircase.evaluate(false, x), y) << "linear, at " << x;
        shape->setKeyFrameInterpolation(eKeyframeTypeConstant, 0);
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{15, 0}, {19.9, 0}, {20, 1}})
            EXPECT_DOUBLE_EQ(staircase.evaluate(false, x), y) << "constant, at " << x;
    });
    EXPECT_EQ(status, 0);
}

// Zoomed in on a curve of held values: it lies below the view, steps up past the top and comes down into it.
TEST(CurveView, AStepAcrossTheViewIsDrawnAndNoLineJoinsSamplesOutsideIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        auto curve = std::make_shared<Curve>();
        for (const auto& [t, v] : {std::pair(0., -100.), std::pair(10., 100.), std::pair(20., 0.)})
            curve->addKeyFrame(KeyFrame(t, v, 0, 0, eKeyframeTypeConstant));
        const CurveGuiPtr item = lone.add(curve);
        item->setVisible(true);
        // 7 pixels a frame from frame -20, 3.5 pixels a unit from -60 up.
        view->centerOn(-20, 80, -60, 60);
        const QImage image = view->grabFramebuffer();
        app.save(image, "curve_view_steps");
        // The curve's own blue (hue 200), against the grey of the grid.
        const auto lit = [&](int column, int row) {
            for (int x = column - 1; x <= column + 1; ++x) {
                const QColor c = image.pixelColor(x, row);
                if (c.blue() > 150 && c.blue() - c.red() > 80) return true;
            }
            return false;
        };
        const int mid = int(std::lround(view->toWidgetCoordinates(0., 0.).y()));
        const int first = int(std::lround(view->toWidgetCoordinates(0., 0.).x()));
        const int up = int(std::lround(view->toWidgetCoordinates(10., 0.).x()));
        const int down = int(std::lround(view->toWidgetCoordinates(20., 0.).x()));
        for (int row : {20, mid - 100, mid, mid + 100, 400}) {
            EXPECT_TRUE(lit(up, row)) << "the step up at frame 10 crosses the whole view, row " << row;
            EXPECT_FALSE(lit(first, row)) << "no line joins the first key, below the view, to the samples above it, row "
                                          << row;
        }
        EXPECT_TRUE(lit(down, mid - 100)) << "the step down at frame 20 comes in from the top";
        EXPECT_TRUE(lit(600, mid)) << "and the curve holds 0 from there";
        EXPECT_FALSE(lit(600, mid - 100));
    });
    EXPECT_EQ(status, 0);
}

/// Values that single precision cannot hold, huge or tiny, are drawn as ordinary ones are: the grid across the view,
/// and the curve through its keys.
TEST(CurveView, ValuesBeyondSinglePrecisionAreDrawnWithTheirGridAndCurve) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        for (const double top : {1., 1e300, 1e308, 1e-300, -1e45}) {
            SCOPED_TRACE(top);
            const CurveGuiPtr item = lone.add(curveWithKeys({{0, 0}, {10, top}, {20, 0}}));
            view->showCurvesAndHideOthers({item});
            view->frameAll();
            const QImage image = view->grabFramebuffer();
            ASSERT_FALSE(image.isNull());
            app.save(image, "curve_view_far_values");
            const QColor background = image.pixelColor(1, 1);
            int gridRows = 0;
            for (int y = 0; y < image.height(); ++y) gridRows += image.pixelColor(350, y) != background;
            EXPECT_GE(gridRows, 3) << "the value axis's grid lines cross the middle column";
            int gridColumns = 0;
            for (int x = 0; x < image.width(); ++x) gridColumns += image.pixelColor(x, 100) != background;
            EXPECT_GE(gridColumns, 3) << "the time axis's grid lines cross a row";
            // The key at frame 10 is drawn in the curve's colour.
            const QColor own = item->getColor();
            const QPointF key = view->toWidgetCoordinates(10, top);
            bool lit = false;
            for (int x = int(key.x()) - 2; x <= int(key.x()) + 2; ++x) {
                for (int y = int(key.y()) - 2; y <= int(key.y()) + 2; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    lit = lit || (std::abs(c.red() - own.red()) + std::abs(c.green() - own.green()) +
                                      std::abs(c.blue() - own.blue()) < 30);
                }
            }
            EXPECT_TRUE(lit) << "the key at " << key.x() << ", " << key.y();
            view->removeCurve(item.get());
        }
    });
    EXPECT_EQ(status, 0);
}

/// Each key's dot is white while the key is selected and of its curve's colour otherwise, whatever keys of its own
/// curve or of another come between: the dots after a selected key, whose handles are drawn in their own colours,
/// are of their curve's colour again.
TEST(CurveView, SelectedKeysAreDrawnWhiteAndTheOthersInTheirCurvesColour) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const std::vector<double> times = {0, 10, 20, 30, 40};
        // Two flat curves, one unit apart: their lines and the handles of their selected keys run level through the
        // dots, which are looked at just above and below their centres.
        std::vector<CurveGuiPtr> items;
        for (const double value : {0., 1.}) {
            std::vector<std::pair<double, double>> keys;
            for (const double t : times) keys.emplace_back(t, value);
            items.push_back(lone.add(curveWithKeys(keys), value ? QStringLiteral("upper") : QStringLiteral("lower")));
            items.back()->setVisible(true);
        }
        ASSERT_NE(items[0]->getColor(), items[1]->getColor());
        view->centerOn(-10, 50, -1, 2);
        // Of the lower curve the keys at 10 and 30, of the upper one that at 20: two selected, so no labels.
        const std::set<std::pair<int, double>> selected = {{0, 10.}, {0, 30.}, {1, 20.}};
        KeySelection selection;
        for (const auto& [curve, t] : selected) {
            const KeyFrameTimeSet keys = items[curve]->getKeyFrames();
            selection[items[curve]].push_back(view->priv().makeSelectedKey(items[curve], *Curve::findWithTime(keys, t)));
        }
        view->setSelectedKeys(selection);
        view->repaint();
        const QImage image = view->grabFramebuffer();
        app.save(image, "curve_view_selected_dots");
        const double ratio = image.devicePixelRatio();
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
        };
        for (int curve = 0; curve < 2; ++curve) {
            for (const double t : times) {
                const bool isSelected = selected.count({curve, t}) > 0;
                const QColor expected = isSelected ? QColor(Qt::white) : items[curve]->getColor();
                const QPointF dot = view->toWidgetCoordinates(t, curve);
                for (const int dy : {-2, 2}) {
                    const QColor c = image.pixelColor(int(dot.x() * ratio), int((dot.y() + dy) * ratio));
                    EXPECT_TRUE(near(c, expected)) << (curve ? "upper" : "lower") << " curve, key at " << t
                                                   << (isSelected ? " (selected)" : "") << ": " << c.name().toStdString()
                                                   << ", not " << expected.name().toStdString();
                }
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveView, AnExpressionIsDrawnSolidOverItsDashedKeysAndOnlyTheSelectedCurveShowsItsRange) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto knob = transformParameter(app, "rotate");
        ASSERT_TRUE(knob);
        knob->setMinimum(-0.73);
        knob->setMaximum(1.37);
        knob->setValueAtTime(-50, 1.03, ViewSpec::all(), 0);
        knob->setValueAtTime(150, 1.03, ViewSpec::all(), 0);
        knob->setExpression(0, "0.47", false, true);
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const auto item = lone.addShown(knob, "rotate");
        // Neither value sits on a grid line.
        view->centerOn(0, 100, -1, 2);

        // Lit: the curve's own blue (hue 200), or, once selected, the selection's yellow.
        const auto lit = [](const QColor& c) {
            return (c.blue() > 150 && c.blue() - c.red() > 80) || (c.red() > 150 && c.red() - c.blue() > 80);
        };
        const auto litColumns = [&](const QImage& image, double value) {
            const int row = int(std::lround(view->toWidgetCoordinates(50., value).y()));
            int count = 0;
            for (int x = 100; x < 600; ++x) {
                bool any = false;
                for (int y = row - 1; y <= row + 1; ++y) any = any || lit(image.pixelColor(x, y));
                count += any;
            }
            return count;
        };
        const auto rangeLine = [&](const QImage& image, double value) {
            const QColor c = image.pixelColor(300, int(std::lround(view->toWidgetCoordinates(50., value).y())));
            return std::abs(c.red() - 102) <= 14 && std::abs(c.green() - 102) <= 14 && std::abs(c.blue() - 102) <= 14;
        };
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "not selected");
            item->setSelected(selected);
            const QImage image = view->grabFramebuffer();
            app.save(image, selected ? "curve_view_selected" : "curve_view_expression");
            EXPECT_EQ(litColumns(image, 0.47), 500) << "the expression, solid";
            const int keys = litColumns(image, 1.03);
            EXPECT_GT(keys, 100) << "the keys' line is drawn";
            EXPECT_LT(keys, 400) << "dashed";
            EXPECT_EQ(rangeLine(image, -0.73), selected);
            EXPECT_EQ(rangeLine(image, 1.37), selected);
        }
        view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

/// The selected curve's range is named by the left edge, 10 pixels in, on its two lines.
TEST(CurveView, TheRangeOfTheSelectedCurveIsNamedByTheLeftEdge) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto knob = transformParameter(app, "rotate");
        ASSERT_TRUE(knob);
        knob->setMinimum(0);
        knob->setMaximum(1);
        // The curve runs between the two lines, its name far from either.
        knob->setValueAtTime(-50, 0.5, ViewSpec::all(), 0);
        knob->setValueAtTime(150, 0.5, ViewSpec::all(), 0);
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const auto item = lone.addShown(knob, "rotation");
        view->centerOn(0, 100, -1.3, 2.3);
        const int reach = 2 * QFontMetrics(view->getFont()).height();
        item->setSelected(false);
        const QImage plain = view->grabFramebuffer();
        item->setSelected(true);
        const QImage ranged = view->grabFramebuffer();
        app.save(ranged, "curve_range_labels");
        for (const double value : {0., 1.}) {
            SCOPED_TRACE(value);
            const int row = int(std::lround(view->toWidgetCoordinates(50., value).y()));
            // The columns of text about the line, off the line itself, that selecting the curve drew.
            int first = -1, last = -1;
            for (int y = std::max(0, row - reach); y < std::min(plain.height(), row + reach); ++y) {
                if (std::abs(y - row) <= 2) continue;
                for (int x = 0; x < plain.width(); ++x) {
                    const QColor p = plain.pixelColor(x, y), q = ranged.pixelColor(x, y);
                    if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) <=
                        40)
                        continue;
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
            }
            ASSERT_GE(first, 0) << "the line is named";
            EXPECT_GE(first, 9);
            EXPECT_LE(first, 14);
            EXPECT_LT(last, 60) << "a short word by the left edge";
        }
        view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

/// The rows near `row` where a label is drawn at the left edge: rows whose first 15 columns hold a pixel clearly
/// brighter than the same row further right, where only the grid line runs.
std::pair<int, int> labelRows(const QImage& image, int row, int reach) {
    int top = -1, bottom = -1;
    for (int y = std::max(0, row - reach); y <= std::min(image.height() - 1, row + reach); ++y) {
        const int line = qGray(image.pixel(17, y));
        for (int x = 0; x < 15; ++x) {
            if (qGray(image.pixel(x, y)) <= line + 30) continue;
            if (top < 0) top = y;
            bottom = y;
            break;
        }
    }
    return {top, bottom};
}

TEST(CurveView, ARepaintCentresValueLabelsOnTheirLinesAndResizesReframeOnlyAnUntouchedView) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        LoneView lone(app, 700, 420, timeline);
        CurveWidget* view = lone.view;
        // No vertical grid line in the first 20 columns; the labels at 0 and 50 are the clearest of the value axis.
        view->centerOn(-23, 77, -60, 60);
        const QImage image = view->grabFramebuffer();
        ASSERT_FALSE(image.isNull());
        app.save(image, "curve_view_scale");
        for (double value : {0., 50., -50.}) {
            SCOPED_TRACE(value);
            const int row = int(std::lround(view->toWidgetCoordinates(0, value).y() * image.devicePixelRatio()));
            const auto [top, bottom] = labelRows(image, row, 16);
            ASSERT_GE(top, 0) << "a label is drawn by the line";
            EXPECT_LE(std::abs((top + bottom) / 2. - row), 3.) << "rows " << top << " to " << bottom;
        }

        // The current frame's triangles keep their size in pixels whatever the zoom.
        timeline->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
        for (const double frames : {100., 7.}) {
            SCOPED_TRACE(frames);
            view->centerOn(0, frames, -1, 1);
            view->priv().refreshTimelinePositions();
            QPolygonF pixels;
            for (const QPointF& p : view->priv().timelineBtmPoly) pixels << view->toWidgetCoordinates(p.x(), p.y());
            ASSERT_EQ(pixels.size(), 3);
            EXPECT_NEAR(pixels.boundingRect().width(), 15, 1e-6);
            EXPECT_NEAR(pixels.boundingRect().height(), 8, 1e-6);
        }

        // Resizes frame the view on its curves again, unless the view is one pixel high or was zoomed or panned.
        const CurveGuiPtr item = lone.add(curveWithKeys({{10, 5}, {40, 25}}));
        struct Case {
            const char* what;
            QSize size;
            bool zoomed;
            bool reframed;
        };
        const Case cases[] = {
            {"a plain resize", {650, 400}, false, true},
            {"one pixel high", {650, 1}, false, false},
            {"after a zoom", {600, 380}, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            view->resize(700, 420);
            QApplication::processEvents();
            view->setProjection(-7, -3, 2, 1.5);
            view->priv().viewChangedSinceFit = c.zoomed;
            view->resize(c.size);
            view->repaint();
            QApplication::processEvents();
            double left, bottom, zoom, aspect;
            view->getProjection(&left, &bottom, &zoom, &aspect);
            EXPECT_EQ(left != -7 || bottom != -3 || zoom != 2, c.reframed);
        }
        view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

/// Draws the grid of what `view` shows now as the view does, handing `write` each value written.
void drawGridOf(CurveWidget* view, const PlotTextWriter& write) {
    const int w = view->width(), h = view->height();
    view->makeCurrent();
    drawPlotGrid(view->toZoomCoordinates(0, h - 1), view->toZoomCoordinates(w - 1, 0), w, h,
                 QFontMetrics(view->getFont()), PlotGridStyle{Qt::gray, Qt::white, 10, 500, Qt::AlignVCenter}, write);
    view->doneCurrent();
}

// By the bottom-left corner the values of the two axes meet: one of the left edge never writes over one of the
// bottom edge, and the others are all written.
TEST(CurveView, TheValuesOfTheTwoAxesNeverWriteOverOneAnotherByTheCorner) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const int w = view->width(), h = view->height();
        const QFontMetrics metrics(view->getFont());
        struct Label {
            QRectF box;  // in pixels, y from the bottom edge upwards
            bool bottom;
        };
        // Views whose first time labels stand a few pixels from the left edge, and whose lowest value labels
        // stand on the bottom row.
        const std::array<double, 4> views[] = {
            {-1.3, 30, -0.06, 1}, {-1.1, 12, -0.052, 0.5}, {-10.4, 200, -0.55, 10}, {-0.12, 3, -0.11, 2}};
        for (const auto& [left, right, bottom, top] : views) {
            SCOPED_TRACE(testing::Message() << left << " " << right << " " << bottom << " " << top);
            view->centerOn(left, right, bottom, top);
            const QPointF btmLeft = view->toZoomCoordinates(0, h - 1), topRight = view->toZoomCoordinates(w - 1, 0);
            const double perX = (w - 1) / (topRight.x() - btmLeft.x()), perY = (h - 1) / (topRight.y() - btmLeft.y());
            std::vector<Label> labels;
            drawGridOf(view, [&](double x, double y, const QString& text, const QColor&, int flags) {
                const double width = metrics.horizontalAdvance(text);
                const double px = (x - btmLeft.x()) * perX - ((flags & Qt::AlignHCenter) ? width / 2 : 0);
                labels.push_back(
                    {QRectF(px, (y - btmLeft.y()) * perY, width, metrics.height()), bool(flags & Qt::AlignHCenter)});
            });
            int bottoms = 0, lefts = 0;
            for (const Label& a : labels) {
                (a.bottom ? bottoms : lefts)++;
                if (a.bottom) continue;
                for (const Label& b : labels) {
                    if (b.bottom) {
                        EXPECT_FALSE(a.box.intersects(b.box)) << "a value at row " << a.box.y() << " over one at column "
                                                              << b.box.x();
                    }
                }
            }
            EXPECT_GE(bottoms, 3);
            EXPECT_GE(lefts, 3) << "the values clear of the corner are written";
        }
    });
    EXPECT_EQ(status, 0);
}

// The time axis writes each graduation with every digit it needs: frames past a million whole, and the fractions
// of a frame that a close view shows, so that no two read alike nor any other than its place; a key's label writes
// its frame whole too.
TEST(CurveView, TheTimeAxisAndAKeysLabelWriteEveryDigitOfAFrame) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const std::pair<double, double> spans[] = {
            {999990, 1000030}, {-1234580, -1234560}, {1000000, 1000003}, {123456, 123458}};
        for (const auto& [left, right] : spans) {
            SCOPED_TRACE(testing::Message() << left << " to " << right);
            view->centerOn(left, right, 0, 1);
            std::vector<std::pair<double, QString>> labels;
            drawGridOf(view, [&](double x, double, const QString& text, const QColor&, int flags) {
                if (flags & Qt::AlignHCenter) labels.emplace_back(x, text);
            });
            view->repaint();
            app.save(view->grabFramebuffer(), QString("curve_time_axis_%1").arg(static_cast<qlonglong>(left)));
            ASSERT_GE(labels.size(), 3u);
            std::set<QString> texts;
            for (const auto& [x, text] : labels) {
                bool number = false;
                EXPECT_NEAR(text.toDouble(&number), x, 1e-3) << text.toStdString();
                EXPECT_TRUE(number) << text.toStdString();
                EXPECT_TRUE(texts.insert(text).second) << text.toStdString() << " twice";
            }
        }
        // So does the label of a selected key.
        const std::tuple<double, double, const char*> keys[] = {
            {1234567, 0.5, "x: 1234567, y: 0.5"}, {-2000001, 1, "x: -2000001, y: 1"}, {12.5, 0.25, "x: 12.5, y: 0.25"}};
        for (const auto& [time, value, text] : keys) EXPECT_EQ(keyFrameLabel(time, value).toStdString(), text);
    });
    EXPECT_EQ(status, 0);
}

// The label of a key by the right edge moves left to show whole, and a double click finds it where it is drawn.
TEST(CurveView, AKeysLabelByTheRightEdgeShowsWholeWhereItsClickFindsIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        // The previous key far enough for the key's left handle, and its label, to stay clear of the edge.
        const CurveGuiPtr item = lone.add(curveWithKeys({{-200, 0}, {10, 0}}));
        // 3 pixels a frame, the key at 10 in column 690.
        view->centerOn(-220, -220 + 700 / 3., -1, 1);
        KeySelection selection;
        selection[item].push_back(view->priv().makeSelectedKey(item, *Curve::findWithTime(item->getKeyFrames(), 10)));
        view->setSelectedKeys(selection);
        const QPointF key = view->toWidgetCoordinates(10, 0);
        ASSERT_NEAR(key.x(), 690, 1e-6);
        view->repaint();
        const QImage image = view->grabFramebuffer();
        app.save(image, "curve_key_label_edge");
        const double ratio = image.devicePixelRatio();
        // The label's rows, below the key's dot and the curve's line: its rightmost light pixel.
        int rightmost = -1;
        for (int y = int((key.y() + 6) * ratio); y < std::min(image.height(), int((key.y() + 40) * ratio)); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) rightmost = std::max(rightmost, x);
            }
        }
        ASSERT_GE(rightmost, 0) << "a label is drawn";
        EXPECT_LT(rightmost, image.width() - 3 * ratio) << "the label ends inside the view";
        EXPECT_TRUE(view->priv().isNearbyKeyFrameText(QPoint(int(key.x()) - 40, int(key.y()) + 10)))
            << "the label's click box moved with it";
    });
    EXPECT_EQ(status, 0);
}

/// The texts show for the one key still selected, though another curve's selected keys went with its edit and left
/// that curve's entry of the selection empty.
TEST(CurveView, TheTextsOfTheOnlySelectedKeyShowBesideACurveWhoseSelectedKeysWent) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const CurveGuiPtr item = lone.add(curveWithKeys({{0, 0}, {100, 0}}));
        // The other curve runs far above the view, so that nothing of it is drawn.
        const CurvePtr other = curveWithKeys({{0, 50}, {50, 50}});
        const CurveGuiPtr otherItem = lone.add(other, QStringLiteral("other"));
        view->centerOn(-100, -100 + 700 / 3., -1, 1);
        KeySelection selection;
        selection[item].push_back(view->priv().makeSelectedKey(item, *Curve::findWithTime(item->getKeyFrames(), 0)));
        selection[otherItem].push_back(
            view->priv().makeSelectedKey(otherItem, *Curve::findWithTime(otherItem->getKeyFrames(), 50)));
        view->setSelectedKeys(selection);
        // Another editor deletes the other curve's selected key.
        other->removeKeyFrameWithTime(50);
        view->updateSelectionAfterCurveChange(otherItem.get());
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 2u);
        ASSERT_TRUE(view->getSelectedKeyFrames().at(otherItem).empty());

        const QPointF key = view->toWidgetCoordinates(0., 0.);
        view->repaint();
        const QImage image = view->grabFramebuffer();
        app.save(image, "curve_sole_key_texts");
        const double ratio = image.devicePixelRatio();
        int light = 0;
        for (int y = int((key.y() + 6) * ratio); y < std::min(image.height(), int((key.y() + 60) * ratio)); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                light += p.red() > 200 && p.green() > 200 && p.blue() > 200;
            }
        EXPECT_GT(light, 0) << "the key's texts are drawn under it";
        EXPECT_TRUE(view->priv().isNearbyKeyFrameText(QPoint(int(key.x()) + 5, int(key.y()) + 10)))
            << "and a click finds them";
        view->setSelectedKeys(KeySelection());
    });
    EXPECT_EQ(status, 0);
}

/// A key, and the handles and texts of a selected one, are drawn only while the key is in sight: a key just past the
/// top edge has a handle that would reach into the view, but nothing there takes the pointer.
TEST(CurveView, AKeyOutOfSightAndItsHandlesAndTextsTakeNoPress) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto knob = transformParameter(app, "rotate");
        ASSERT_TRUE(knob);
        // Falling to the right: the right handle points down, into the view from above it.
        knob->setValueAtTime(50, 1.02, ViewSpec::all(), 0);
        knob->setValueAtTime(100, -1, ViewSpec::all(), 0);
        const CurvePtr curve = knob->getCurve(ViewSpec(0), 0);
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const CurveGuiPtr item = lone.addShown(knob, "rotate");
        const struct {
            const char* where;
            double top;
            bool reacts;
        } cases[] = {{"4 pixels above the top edge", 1., false}, {"in sight", 1.1, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.where);
            view->centerOn(0, 100, -1, c.top);
            KeySelection selection;
            selection[item].push_back(view->priv().makeSelectedKey(item, *curve->getKeyFrames_mt_safe().begin()));
            view->setSelectedKeys(selection);
            const SelectedKeyPtr key = selection[item].front();
            const QPointF handle = view->toWidgetCoordinates(key->rightTangentX, key->rightTangentY);
            const QPointF keyAt = view->toWidgetCoordinates(50, 1.02);
            ASSERT_TRUE(view->rect().contains(handle.toPoint()));
            EXPECT_EQ(bool(view->priv().isNearbyKeyFrameText(QPoint(int(keyAt.x()) + 5, int(keyAt.y()) + 12))),
                      c.reacts)
                << "the key's text";
            // The key itself, within 5 pixels of the edge, is not drawn either.
            const std::pair<const char*, QPointF> grips[] = {{"the handle's drag", handle},
                                                             {"the key's drag", {keyAt.x(), std::max(keyAt.y(), 0.)}}};
            for (const auto& [grip, at] : grips) {
                view->setSelectedKeys(selection);
                const CurveSnapshot before = snapshot(curve);
                const int steps = view->getUndoStack()->index();
                drag(view, at, at + QPointF(0, 30));
                EXPECT_EQ(snapshot(curve) != before, c.reacts) << grip;
                EXPECT_EQ(view->getUndoStack()->index() != steps, c.reacts) << grip;
                view->getUndoStack()->setIndex(steps);
            }
        }
        view->setSelectedKeys(KeySelection());
    });
    EXPECT_EQ(status, 0);
}

/// A key selected alone shows its texts whatever its interpolation, as a double click on them edits it; a constant
/// key has no slope, so no tangent line.
TEST(CurveView, AConstantKeySelectedAloneShowsItsTextsButNoSlope) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        view->centerOn(-100, -100 + 700 / 3., -1, 1);
        for (const KeyframeTypeEnum type : {eKeyframeTypeConstant, eKeyframeTypeLinear}) {
            SCOPED_TRACE(type == eKeyframeTypeConstant ? "constant" : "linear");
            auto curve = std::make_shared<Curve>();
            curve->addKeyFrame(KeyFrame(0, 0, 0, 0, type));
            curve->addKeyFrame(KeyFrame(100, 50));
            const CurveGuiPtr item = lone.add(curve);
            item->setVisible(true);
            KeySelection selection;
            selection[item].push_back(view->priv().makeSelectedKey(item, *curve->getKeyFrames_mt_safe().begin()));
            view->setSelectedKeys(selection);
            const QPointF key = view->toWidgetCoordinates(0., 0.);
            view->repaint();
            const QImage image = view->grabFramebuffer();
            app.save(image, type == eKeyframeTypeConstant ? "curve_constant_key" : "curve_linear_key");
            const double ratio = image.devicePixelRatio();
            int texts = 0, slopes = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    const bool belowKey = y > (key.y() + 6) * ratio && y < (key.y() + 60) * ratio;
                    texts += belowKey && p.red() > 200 && p.green() > 200 && p.blue() > 200;
                    slopes += p.red() > 200 && p.green() < 140 && p.blue() < 140 && p.green() > 40;
                }
            EXPECT_GT(texts, 0) << "the key's texts are drawn under it";
            EXPECT_TRUE(view->priv().isNearbyKeyFrameText(QPoint(int(key.x()) + 5, int(key.y()) + 10)));
            EXPECT_EQ(slopes > 0, type != eKeyframeTypeConstant) << "tangent lines";
            view->setSelectedKeys(KeySelection());
            view->removeCurve(item.get());
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveView, ATangentsLabelTooCloseToTheKeysOnItsRowStandsOneLineLower) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        const int line = 16;
        const QPointF key(100, 200);
        const int keyWidth = 90, width = 30;
        struct Case {
            double gap;  // from the end of the key's label to the tangent's, on the key's row
            double dy;   // of the tangent's handle below the key
            bool lower;
        };
        const Case cases[] = {
            {4, 0, true},       // reads as one text with the key's
            {8, 0, true},       // the click boxes still overlap
            {12, 0, false},     // clear of it
            {4, line, false},   // a row of its own
            {-40, 3, true},     // over the key's label, nearly on its row
        };
        for (const Case& c : cases) {
            const QPointF handle(key.x() + keyWidth + c.gap, key.y() + c.dy);
            const QPointF at = view->tangentLabelPlace(handle, width, key, keyWidth, line);
            EXPECT_DOUBLE_EQ(at.x(), handle.x()) << c.gap << " " << c.dy;
            EXPECT_DOUBLE_EQ(at.y(), handle.y() + (c.lower ? line : 0)) << c.gap << " " << c.dy;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveView, ATangentsLabelByEitherSideEdgeShowsWholeBesideTheKeysWhereItsClickFindsIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 700, 420);
        CurveWidget* view = lone.view;
        struct Case {
            const char* edge;
            std::vector<std::pair<double, double>> keys;
            double column;  // of the key at 10
            MoveTangentCommand::SelectedTangentEnum tangent;
        };
        // 3 pixels a frame: the tangent handle towards the edge lies beyond it, the other key far away.
        const Case cases[] = {
            {"right", {{-200, 0}, {10, 0}}, 690, MoveTangentCommand::eSelectedTangentRight},
            {"left", {{10, 0}, {300, 0}}, 10, MoveTangentCommand::eSelectedTangentLeft},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.edge);
            const CurveGuiPtr item = lone.add(curveWithKeys(c.keys));
            const double left = 10 - c.column / 3.;
            view->centerOn(left, left + 700 / 3., -1, 1);
            KeySelection selection;
            selection[item].push_back(
                view->priv().makeSelectedKey(item, *Curve::findWithTime(item->getKeyFrames(), 10)));
            view->setSelectedKeys(selection);
            const QPointF key = view->toWidgetCoordinates(10, 0);
            ASSERT_NEAR(key.x(), c.column, 1e-6);
            view->repaint();
            if (c.tangent == MoveTangentCommand::eSelectedTangentLeft) {
                // Light pixels in the label rows left of the key's column, where only the tangent's label can be.
                const QImage image = view->grabFramebuffer();
                app.save(image, "curve_tangent_label_edge");
                const double ratio = image.devicePixelRatio();
                int light = 0;
                for (int y = int((key.y() + 6) * ratio); y < std::min(image.height(), int((key.y() + 60) * ratio));
                     ++y)
                    for (int x = 0; x < int((key.x() - 2) * ratio); ++x) {
                        const QColor p = image.pixelColor(x, y);
                        light += p.red() > 200 && p.green() > 200 && p.blue() > 200;
                    }
                EXPECT_GT(light, 0) << "the label is drawn";
            }
            // Pulled in by the edge over the key's label, it stands one line lower.
            const int inside = c.tangent == MoveTangentCommand::eSelectedTangentLeft ? 3 : 700 - 12;
            const int below = int(key.y()) + 10 + QFontMetrics(view->getFont()).height();
            const auto found = view->priv().isNearbySelectedTangentText(QPoint(inside, below));
            EXPECT_TRUE(found.second) << "the label's click box is inside the view";
            EXPECT_EQ(found.first, c.tangent);
            view->setSelectedKeys(KeySelection());
            view->removeCurve(item.get());
        }
    });
    EXPECT_EQ(status, 0);
}

/// Each right click builds the menu again: the sub-menus of the openings before go, so that a view right-clicked all
/// day holds as many menus as after its first.
TEST(CurveView, TheMenuOfARightClickIsBuiltAgainWithoutKeepingTheOldSubMenus) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        LoneView lone(app, 400, 300);
        CurveWidget* view = lone.view;
        const auto menus = [] {
            int count = 0;
            for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<QMenu*>(widget) != nullptr;
            return count;
        };
        const auto rightClick = [&] {
            bool shown = false;
            QTimer close;
            QObject::connect(&close, &QTimer::timeout, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    shown = !menu->actions().isEmpty();
                    menu->close();
                }
            });
            close.start(20);
            QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, view->rect().center());
            QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, view->rect().center());
            EXPECT_TRUE(shown) << "the right click opened the menu";
        };
        rightClick();
        const int afterFirst = menus();
        for (int i = 0; i < 4; ++i) rightClick();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(menus(), afterFirst);
    });
    EXPECT_EQ(status, 0);
}

/// A view that goes while its right-click menu is open, as when a script closes its pane: the menu goes with it and
/// the click touches nothing of the view after.
TEST(CurveView, AViewDestroyedWhileItsMenuIsOpenTakesTheMenuWithIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        QWidget holder;
        holder.resize(400, 300);
        QPointer<CurveWidget> view = new CurveWidget(app.firstInstance()->getGui(), nullptr, {}, &holder);
        view->resize(400, 300);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!qobject_cast<QMenu*>(QApplication::activePopupWidget()) || shown) return;
            shown = true;
            view->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        poll.start(20);
        // Closes a menu that the view left open, so that the test ends either way.
        QTimer::singleShot(3000, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, view->rect().center());
        poll.stop();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(view.isNull());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
