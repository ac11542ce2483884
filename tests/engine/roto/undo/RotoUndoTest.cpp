#include "tests/engine/roto/undo/RotoUndoTest.h"

#include <random>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/RenderingFlagSetter.h"

#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/undo/RotoDragUndoCommands.h"
#include "engine/roto/undo/RotoItemUndoCommands.h"
#include "engine/roto/undo/RotoStructureUndoCommands.h"

namespace Ombrix::Test {
namespace {

using Step = std::function<void(TestUndoStack&)>;

/// A square keyed at frames 0 and 10 (moved by 4 in x at 10), with its feather pushed out at point 0.
BezierPtr keyedSquare(const RotoContextPtr& context) {
    context->setAutoKeyingEnabled(true);
    const BezierPtr shape = context->makeBezier(20, 0, "Keyed", 0, false);
    shape->addControlPoint(30, 0, 0);
    shape->addControlPoint(30, 10, 0);
    shape->addControlPoint(20, 10, 0);
    shape->setCurveFinished(true);
    shape->setKeyframe(10);
    for (int i = 0; i < 4; ++i) shape->movePointByIndex(i, 10, 4, 0);
    shape->moveFeatherByIndex(0, 0, -2, -2);
    return shape;
}

TEST_F(RotoUndoTest, EditSequencesUndoAndRedoExactly) {
    const BezierPtr square = staticSquare();
    const BezierPtr keyed = keyedSquare(context);
    const auto I = interact;
    const auto select = [I](const RotoPointPairs& points) {
        I->points = points;
        I->curves.clear();
        for (const auto& p : points)
            if (p.first) I->curves.push_back(p.first->getBezier());
    };
    const auto moveSteps = [&](const BezierPtr& s, double time) {
        return std::vector<Step>{
            [=](TestUndoStack& st) {
                st.push(std::make_shared<MoveControlPointsUndoCommand>(I, RotoPointPairs{pair(s, 0), pair(s, 2, true)},
                                                                       1, 2, time));
            },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<MoveControlPointsUndoCommand>(I, RotoPointPairs{pair(s, 0), pair(s, 2, true)},
                                                                       0.5, -3, time));
            },
            [=](TestUndoStack& st) {
                select({pair(s, 1), pair(s, 3)});
                st.push(std::make_shared<TransformUndoCommand>(I, 5, 5, 0, 0, 0, 0, 0, 1.5, 1.5, time));
            },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<TransformUndoCommand>(I, 5, 5, 0, 0.3, 0, 0, 0, 1, 1, time));
            },
            [=](TestUndoStack& st) {
                st.push(
                    std::make_shared<MoveTangentUndoCommand>(I, 2, 1, time, s->getControlPointAtIndex(1), true, false));
            },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<MoveTangentUndoCommand>(I, -1, 3, time, s->getControlPointAtIndex(1), true,
                                                                 false));
            },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<MoveFeatherBarUndoCommand>(I, 1, 1, pair(s, 0, true), time));
            },
        };
    };
    const auto structureSteps = [&](const BezierPtr& s, double time) {
        const auto smooth = [=](bool cusp) {
            return [=](TestUndoStack& st) {
                st.push(std::make_shared<SmoothCuspUndoCommand>(
                    I, std::list<SmoothCuspUndoCommand::SmoothCuspCurveData>{{s, {pair(s, 1), pair(s, 2, true)}}}, time,
                    cusp, std::make_pair(1., 1.)));
            };
        };
        return std::vector<Step>{
            smooth(false),
            smooth(false),
            smooth(false),
            smooth(true),
            [=](TestUndoStack& st) { st.push(std::make_shared<AddPointUndoCommand>(I, s, 1, 0.3)); },
            [=](TestUndoStack& st) { st.push(std::make_shared<AddPointUndoCommand>(I, s, 3, 0.5)); },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<RemovePointUndoCommand>(
                    I, RotoPointPairs{pair(s, 4), pair(s, 0, true), pair(s, 4, true)}));
            },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<RemoveFeatherUndoCommand>(
                    I, std::list<RemoveFeatherUndoCommand::RemoveFeatherData>{
                           {s, {s->getFeatherPointAtIndex(0)}},
                           {s, {s->getFeatherPointAtIndex(0), s->getFeatherPointAtIndex(1)}}}));
            },
            [=](TestUndoStack& st) { st.push(std::make_shared<OpenCloseUndoCommand>(I, s)); },
            [=](TestUndoStack& st) {
                st.push(std::make_shared<RemovePointUndoCommand>(I, s, s->getControlPointAtIndex(1)));
            },
        };
    };
    const std::vector<Step> drawing = {
        [=](TestUndoStack& st) { st.push(std::make_shared<MakeBezierUndoCommand>(I, nullptr, false, true, 0, 50, 0)); },
        [=](TestUndoStack& st) {
            const auto s = std::dynamic_pointer_cast<Bezier>(I->curves.front());
            st.push(std::make_shared<MakeBezierUndoCommand>(I, s, false, true, 10, 50, 0));
        },
        [=](TestUndoStack& st) {
            const auto s = std::dynamic_pointer_cast<Bezier>(I->curves.front());
            st.push(std::make_shared<MakeBezierUndoCommand>(I, s, false, false, 2, 3, 0));
        },
        [=](TestUndoStack& st) {
            const auto s = std::dynamic_pointer_cast<Bezier>(I->curves.front());
            st.push(std::make_shared<MakeBezierUndoCommand>(I, s, false, false, 1, -1, 0));
        },
        [=](TestUndoStack& st) {
            st.push(std::make_shared<MakeEllipseUndoCommand>(I, true, false, false, 40, 40, 40, 40, 0));
        },
        [=](TestUndoStack& st) {
            st.push(std::make_shared<MakeEllipseUndoCommand>(I, false, false, false, 40, 40, 48, 44, 0));
        },
        [=](TestUndoStack& st) {
            st.push(std::make_shared<MakeEllipseUndoCommand>(I, false, true, true, 40, 40, 46, 43, 0));
        },
        [=](TestUndoStack& st) {
            // A tangent drag on its own entry.
            const auto s = std::dynamic_pointer_cast<Bezier>(I->context->getItemByName("Bezier2"));
            ASSERT_TRUE(s);
            st.push(std::make_shared<MakeBezierUndoCommand>(I, s, false, false, 4, 0, 0));
        },
        [=](TestUndoStack& st) {
            st.push(std::make_shared<MakeRectangleUndoCommand>(I, true, false, false, -5, -5, -5, -5, 0));
        },
        [=](TestUndoStack& st) {
            st.push(std::make_shared<MakeRectangleUndoCommand>(I, false, false, true, -5, -5, -9, 3, 0));
        },
        [=](TestUndoStack& st) {
            const RotoLayerPtr layer = I->context->getLayers().front();
            std::list<RotoDrawableItemPtr> items;
            for (const RotoItemPtr& item : layer->getItems())
                if (item->getScriptName() != "Bezier1")
                    items.push_front(std::dynamic_pointer_cast<RotoDrawableItem>(item));
            st.push(std::make_shared<RemoveCurveUndoCommand>(I, items));
        },
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
    };
    std::vector<Step> all;
    for (const auto& list : {moveSteps(square, 0), structureSteps(square, 0), drawing})
        all.insert(all.end(), list.begin(), list.end());
    const Case cases[] = {
        {"drags of a static shape", moveSteps(square, 0)},
        {"drags of a keyed shape off its keys, with auto-keying", moveSteps(keyed, 5)},
        {"drags of a keyed shape on a key", moveSteps(keyed, 10)},
        {"structure of a static shape", structureSteps(square, 0)},
        {"structure of a keyed shape", structureSteps(keyed, 10)},
        {"drawing and removing shapes", drawing},
        {"everything in a row", all},
    };
    for (const Case& c : cases) {
        checkUndoRedo(c.steps, c.label);
        if (HasFatalFailure()) return;
    }
}

TEST_F(RotoUndoTest, ARandomSequenceOfEditsUndoesAndRedoesExactly) {
    staticSquare();
    keyedSquare(context);
    context->makeBezier(-30, -30, "Open", 0, true)->addControlPoint(-20, -25, 0);
    std::mt19937 random(1234);
    const auto I = interact;
    const auto shapes = [this] {
        std::vector<BezierPtr> out;
        for (const RotoItemPtr& item : context->getLayers().front()->getItems())
            if (const auto s = std::dynamic_pointer_cast<Bezier>(item)) out.push_back(s);
        return out;
    };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto offset = [&] { return std::uniform_real_distribution<double>(-3, 3)(random); };
    std::vector<Step> steps;
    // Each step draws its choices when it runs, from the shapes as they are then.
    for (int i = 0; i < 40; ++i) {
        steps.push_back([&, I](TestUndoStack& st) {
            const std::vector<BezierPtr> all = shapes();
            const BezierPtr s = all[pick(int(all.size()))];
            const int n = s->getControlPointsCount();
            const int index = pick(n);
            const double time = pick(2) ? 0. : 10.;
            switch (pick(9)) {
                case 0:
                    st.push(std::make_shared<MoveControlPointsUndoCommand>(I, RotoPointPairs{pair(s, index, pick(2))},
                                                                           offset(), offset(), time));
                    break;
                case 1:
                    I->points = {pair(s, index), pair(s, pick(n))};
                    st.push(
                        std::make_shared<TransformUndoCommand>(I, offset(), offset(), 0, 0, 0, 0, 0, 1.2, 1.2, time));
                    break;
                case 2:
                    st.push(std::make_shared<MoveTangentUndoCommand>(I, offset(), offset(), time,
                                                                     pair(s, index, pick(2)).first, pick(2), pick(2)));
                    break;
                case 3:
                    st.push(std::make_shared<SmoothCuspUndoCommand>(
                        I, std::list<SmoothCuspUndoCommand::SmoothCuspCurveData>{{s, {pair(s, index)}}}, time, pick(2),
                        std::make_pair(1., 1.)));
                    break;
                case 4:
                    // An unfinished shape has no closing segment to split.
                    if (s->isCurveFinished() || index < n - 1) {
                        st.push(std::make_shared<AddPointUndoCommand>(I, s, index, 0.25 + 0.5 * pick(2)));
                        break;
                    }
                    [[fallthrough]];
                case 7:
                    st.push(std::make_shared<OpenCloseUndoCommand>(I, s));
                    break;
                case 5:
                    // Shapes may vanish, but one stays to be edited.
                    if (all.size() > 1 || n > 1) {
                        st.push(std::make_shared<RemovePointUndoCommand>(I, s, s->getControlPointAtIndex(index)));
                        break;
                    }
                    [[fallthrough]];
                case 6:
                    st.push(std::make_shared<RemoveFeatherUndoCommand>(
                        I, std::list<RemoveFeatherUndoCommand::RemoveFeatherData>{
                               {s, {s->getFeatherPointAtIndex(index)}}}));
                    break;
                default:
                    st.push(std::make_shared<MakeRectangleUndoCommand>(I, true, false, false, offset(), offset(),
                                                                       offset() + 10, offset() + 10, time));
                    break;
            }
        });
    }
    // Redo reads the auto-keying flag as it is then: each run keeps it as it is.
    for (const bool autoKeying : {false, true}) {
        context->setAutoKeyingEnabled(autoKeying);
        checkUndoRedo(steps, autoKeying ? "random, auto-keying" : "random");
        if (HasFatalFailure()) return;
    }
}

TEST_F(RotoUndoTest, DragsMergeOnlyWhenTheyContinueTheSameGesture) {
    const BezierPtr s = staticSquare();
    const auto I = interact;
    const auto move = [&](double time, const RotoPointPairs& points) {
        return std::make_shared<MoveControlPointsUndoCommand>(I, points, 1, 1, time);
    };
    const RotoPointPairs ab{pair(s, 0), pair(s, 1)}, ba{pair(s, 1), pair(s, 0)};
    EXPECT_TRUE(move(0, ab)->mergeWith(move(0, ab)));
    EXPECT_FALSE(move(0, ab)->mergeWith(move(1, ab)));
    EXPECT_FALSE(move(0, ab)->mergeWith(move(0, ba)));
    const auto first = move(0, ab);
    I->selectedTool = I->tools[eRotoToolSelectPoints];
    EXPECT_FALSE(first->mergeWith(move(0, ab)));
    I->selectedTool = I->tools[eRotoToolSelectAll];
    const auto beforeRipple = move(0, ab);
    context->setRippleEditEnabled(true);
    EXPECT_FALSE(beforeRipple->mergeWith(move(0, ab)));
    context->setRippleEditEnabled(false);

    const auto tangent = [&](double time, bool independent) {
        return std::make_shared<MoveTangentUndoCommand>(I, 1, 0, time, s->getControlPointAtIndex(1), true, independent);
    };
    EXPECT_TRUE(tangent(0, false)->mergeWith(tangent(0, false)));
    EXPECT_FALSE(tangent(0, false)->mergeWith(tangent(5, false)));
    EXPECT_FALSE(tangent(0, false)->mergeWith(tangent(0, true)));
    EXPECT_FALSE(tangent(0, false)->mergeWith(move(0, ab)));
    EXPECT_FALSE(tangent(0, false)->mergeWith(nullptr));

    // The newer transform acts after the kept one: its matrix goes on the left.
    I->points = ab;
    const auto skew = std::make_shared<TransformUndoCommand>(I, 5, 5, 0, 0.5, 0, 0, 0, 1, 1, 0);
    const auto scale = std::make_shared<TransformUndoCommand>(I, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0);
    const Transform::Matrix3x3 expected = Transform::matMul(scale->getMatrix(), skew->getMatrix());
    ASSERT_TRUE(skew->mergeWith(scale));
    EXPECT_EQ(skew->getMatrix(), expected);
}

TEST_F(RotoUndoTest, ThePointDragFollowsTheTool) {
    const BezierPtr s = staticSquare();
    const struct {
        RotoToolEnum tool;
        bool control, feather;
    } cases[] = {{eRotoToolSelectAll, true, true},
                 {eRotoToolSelectPoints, true, false},
                 {eRotoToolSelectFeather, false, true},
                 {eRotoToolSelectShapes, false, false},
                 {eRotoToolDrawBezier, true, true},
                 {eRotoToolAddPoints, true, true}};
    for (const auto& c : cases) {
        interact->selectedTool = interact->tools[c.tool];
        const Point cp0 = position(s, 0, 0), fp1 = featherPosition(s, 1, 0);
        auto command = std::make_shared<MoveControlPointsUndoCommand>(
            interact, RotoPointPairs{pair(s, 0), pair(s, 1, true)}, 2, 3, 0);
        command->redo();
        EXPECT_EQ(position(s, 0, 0), c.control ? Point({cp0.x + 2, cp0.y + 3}) : cp0) << c.tool;
        EXPECT_EQ(featherPosition(s, 1, 0), c.feather ? Point({fp1.x + 2, fp1.y + 3}) : fp1) << c.tool;
        command->undo();
        EXPECT_EQ(position(s, 0, 0), cp0);
        EXPECT_EQ(featherPosition(s, 1, 0), fp1);
    }
    // Without the interaction a drag does nothing, and undo still puts the points back.
    interact->selectedTool = interact->tools[eRotoToolSelectAll];
    auto command = std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 0)}, 2, 3, 0);
    command->redo();
    interact.reset();
    command->undo();
    EXPECT_EQ(position(s, 0, 0), Point({0, 0}));
    command->redo();
    EXPECT_EQ(position(s, 0, 0), Point({0, 0}));
}

TEST_F(RotoUndoTest, SingularTransformsChangeNothing) {
    const BezierPtr s = staticSquare();
    interact->points = {pair(s, 1), pair(s, 2)};
    const std::string before = snapshot();
    const double skewThroughCentre = 1. / 0.;
    TestUndoStack stack;
    stack.push(std::make_shared<TransformUndoCommand>(interact, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0));
    stack.push(std::make_shared<TransformUndoCommand>(interact, 5, 5, 0, skewThroughCentre, 0, 0, 0, 1, 1, 0));
    EXPECT_EQ(snapshot(), before);
    // A singular item transform gives the box transform no way back into the shape.
    s->getScaleKnob()->setValue(0., ViewSpec::all(), 0);
    stack.push(std::make_shared<TransformUndoCommand>(interact, 5, 5, 0, 0, 0, 0, 0, 2, 2, 1));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RotoUndoTest, TheBoxTransformActsWhereTheShapeIsDrawn) {
    const BezierPtr s = staticSquare();
    s->getTranslateKnob()->setValue(100., ViewSpec::all(), 0);
    interact->points = {pair(s, 2)};
    // Twice the size about the drawn centre (105, 5): the drawn corner (110, 10) goes to (115, 15).
    TransformUndoCommand(interact, 105, 5, 0, 0, 0, 0, 0, 2, 2, 0).redo();
    EXPECT_EQ(position(s, 2, 0), Point({15, 15}));
}

TEST_F(RotoUndoTest, RemovedItemsComeBackInTheirOwnPlaces) {
    const BezierPtr a = staticSquare();
    const BezierPtr b = context->makeBezier(50, 50, "B", 0, false);
    b->addControlPoint(60, 50, 0);
    const BezierPtr c = context->makeBezier(80, 80, "C", 0, false);
    const RotoLayerPtr layer = base();
    const std::string order = snapshot();
    const auto names = [&] {
        std::string out;
        for (const RotoItemPtr& item : layer->getItems()) out += item->getScriptName() + " ";
        return out;
    };
    EXPECT_EQ(names(), "C1 B1 Bezier1 ");

    // Deleting B, then the last shape, in that order.
    RemoveCurveUndoCommand remove(interact, {b, a});
    remove.redo();
    EXPECT_EQ(names(), "C1 ");
    remove.undo();
    EXPECT_EQ(snapshot(), order);
    EXPECT_EQ(interact->curves, (std::list<RotoDrawableItemPtr>{b, a}));

    // A shape in the middle that loses its last points.
    RemovePointUndoCommand points(interact, {pair(b, 1), pair(b, 0, true)});
    points.redo();
    EXPECT_EQ(names(), "C1 Bezier1 ");
    points.undo();
    EXPECT_EQ(snapshot(), order);

    // Undoing the first click of a drawn shape, and redoing it, keeps the shape's place.
    MakeBezierUndoCommand click(interact, nullptr, false, true, 1, 2, 0);
    click.redo();
    const auto drawn = std::dynamic_pointer_cast<Bezier>(interact->curves.front());
    context->addItem(layer, -1, context->makeBezier(9, 9, "Top", 0, false), RotoItem::eSelectionReasonOther);
    const std::string withDrawn = names();
    click.undo();
    EXPECT_FALSE(context->getItemByName(drawn->getScriptName()));
    click.redo();
    EXPECT_EQ(names(), withDrawn);
    EXPECT_EQ(interact->points.size(), 1u);
}

// A shape that follows another's parameter could not keep the link once that shape is out of the tree: a removal,
// of the shapes or of all their points, lets go of it, keeping the value it had; its undo ties it again, and a redo
// lets go again. One removed with it keeps its link.
TEST_F(RotoUndoTest, RemovingAShapeUnlinksWhatFollowsItAndItsUndoTiesItAgain) {
    const BezierPtr shape = staticSquare();
    const BezierPtr mate = context->makeBezier(50, 50, "Mate", 0, false);
    const BezierPtr stays = context->makeBezier(80, 80, "Stays", 0, false);
    stays->addControlPoint(90, 80, 0);
    const KnobDoublePtr opacity = shape->getOpacityKnob();
    opacity->setValue(0.25, ViewSpec::all(), 0);
    ASSERT_TRUE(stays->getOpacityKnob()->slaveTo(0, opacity, 0));
    ASSERT_TRUE(mate->getFeatherKnob()->slaveTo(0, shape->getFeatherKnob(), 0));

    const struct {
        const char* what;
        std::function<std::shared_ptr<UndoCommand>()> make;
    } removals[] = {
        {"the shapes removed",
         [&] { return std::make_shared<RemoveCurveUndoCommand>(interact, std::list<RotoDrawableItemPtr>{shape, mate}); }},
        {"all their points removed", [&] {
             std::list<RotoPointPair> points;
             for (int i = 0; i < shape->getControlPointsCount(); ++i) points.push_back(pair(shape, i));
             points.push_back(pair(mate, 0));
             return std::make_shared<RemovePointUndoCommand>(interact, points);
         }},
    };
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.what);
        const std::shared_ptr<UndoCommand> remove = removal.make();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first removal" : "redone");
            remove->redo();
            ASSERT_FALSE(context->getItemByName(shape->getScriptName()));
            EXPECT_FALSE(stays->getOpacityKnob()->isSlave(0));
            EXPECT_DOUBLE_EQ(stays->getOpacityKnob()->getValue(0), 0.25);
            EXPECT_EQ(mate->getFeatherKnob()->getMaster(0).second, KnobIPtr(shape->getFeatherKnob()));
            remove->undo();
            EXPECT_EQ(stays->getOpacityKnob()->getMaster(0).second, KnobIPtr(opacity));
            EXPECT_EQ(mate->getFeatherKnob()->getMaster(0).second, KnobIPtr(shape->getFeatherKnob()));
        }
    }
}

// What a script linked to a shape or stroke being drawn lets go of it, keeping its value, while the drawing is
// undone, and follows it again at the redo.
TEST_F(RotoUndoTest, WhatFollowsADrawnItemLetsGoOfItWhileTheDrawingIsUndone) {
    const BezierPtr stays = staticSquare();
    const KnobDoublePtr follower = stays->getOpacityKnob();
    const struct {
        const char* what;
        std::function<std::pair<std::shared_ptr<UndoCommand>, RotoDrawableItemPtr>()> draw;
    } drawings[] = {
        {"a bezier's first point",
         [&] {
             auto make = std::make_shared<MakeBezierUndoCommand>(interact, nullptr, false, true, 0, 50, 0);
             make->redo();
             return std::make_pair(std::shared_ptr<UndoCommand>(make), RotoDrawableItemPtr(make->getCurve()));
         }},
        {"a rectangle",
         [&] {
             auto make = std::make_shared<MakeRectangleUndoCommand>(interact, true, false, false, 40, 40, 48, 44, 0);
             make->redo();
             return std::make_pair(std::shared_ptr<UndoCommand>(make), RotoDrawableItemPtr(make->getCurve()));
         }},
        {"a paint stroke",
         [&] {
             const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
             auto paint = std::make_shared<AddStrokeUndoCommand>(interact, stroke);
             paint->redo();
             return std::make_pair(std::shared_ptr<UndoCommand>(paint), RotoDrawableItemPtr(stroke));
         }},
        {"a stroke's only sub-stroke",
         [&] {
             const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Multi", true);
             const auto curve = std::make_shared<Curve>();
             curve->addKeyFrame(KeyFrame(0, 1));
             stroke->addStroke(curve, curve, curve);
             auto paint = std::make_shared<AddMultiStrokeUndoCommand>(interact, stroke);
             paint->redo();
             return std::make_pair(std::shared_ptr<UndoCommand>(paint), RotoDrawableItemPtr(stroke));
         }},
    };
    for (const auto& drawing : drawings) {
        SCOPED_TRACE(drawing.what);
        const auto [command, item] = drawing.draw();
        ASSERT_TRUE(item && item->getParentLayer());
        item->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        ASSERT_TRUE(follower->slaveTo(0, item->getOpacityKnob(), 0));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            command->undo();
            ASSERT_FALSE(item->getParentLayer());
            EXPECT_FALSE(follower->isSlave(0));
            EXPECT_DOUBLE_EQ(follower->getValue(0), 0.25);
            command->redo();
            EXPECT_EQ(follower->getMaster(0).second, KnobIPtr(item->getOpacityKnob()));
        }
        follower->unSlave(0, false);
    }
}

TEST_F(RotoUndoTest, ItemsWhoseLayerWasRemovedComeBackIntoTheBaseLayer) {
    const RotoLayerPtr layer = context->addLayer();
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const BezierPtr shape = context->makeBezier(1, 1, "Shape", 0, false);
    context->addItem(layer, 0, shape, RotoItem::eSelectionReasonOther);
    const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
    context->addItem(layer, 0, stroke, RotoItem::eSelectionReasonOther);
    ASSERT_EQ(shape->getParentLayer(), layer);
    ASSERT_EQ(stroke->getParentLayer(), layer);

    RemoveCurveUndoCommand remove(interact, {shape});
    remove.redo();
    AddStrokeUndoCommand paint(interact, stroke);
    paint.redo();
    paint.undo();
    // A script takes the layer away while its items are out of the tree.
    context->removeItem(layer, RotoItem::eSelectionReasonOther);

    remove.undo();
    paint.redo();
    for (const RotoItemPtr& item : {RotoItemPtr(shape), RotoItemPtr(stroke)}) {
        EXPECT_EQ(context->getItemByName(item->getScriptName()), item) << item->getScriptName();
        EXPECT_EQ(item->getParentLayer(), base()) << item->getScriptName();
    }
    EXPECT_EQ(interact->curves, std::list<RotoDrawableItemPtr>{shape});
    // Later rounds keep working from the base layer.
    remove.redo();
    remove.undo();
    EXPECT_EQ(shape->getParentLayer(), base());
}

TEST_F(RotoUndoTest, StrokesComeAndGoOneSubStrokeAtATime) {
    const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
    const auto curve = [](double v) {
        auto c = std::make_shared<Curve>();
        c->addKeyFrame(KeyFrame(0, v));
        return c;
    };
    TestUndoStack stack;
    for (int i = 0; i < 3; ++i) {
        stroke->addStroke(curve(i), curve(i), curve(1));
        stack.push(std::make_shared<AddMultiStrokeUndoCommand>(interact, stroke));
    }
    ASSERT_EQ(stack.commands.size(), 3u);
    const auto count = [&] { return stroke->getXControlPoints().size(); };
    stack.commands[2]->undo();
    EXPECT_EQ(count(), 2u);
    EXPECT_TRUE(context->getItemByName(stroke->getScriptName()));
    stack.commands[1]->undo();
    stack.commands[0]->undo();
    EXPECT_FALSE(context->getItemByName(stroke->getScriptName()));
    for (int i = 0; i < 3; ++i) stack.commands[i]->redo();
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(stroke->getParentLayer(), base());

    AddStrokeUndoCommand single(interact, stroke);
    single.redo();
    single.undo();
    EXPECT_FALSE(context->getItemByName(stroke->getScriptName()));
    single.redo();
    EXPECT_TRUE(context->getItemByName(stroke->getScriptName()));
}

TEST_F(RotoUndoTest, DraggedBoxesFollowTheModifiers) {
    const struct {
        bool fromCenter, constrained;
        double fx, fy, tx, ty;
        RotoDragBox box;
    } cases[] = {
        {false, false, 3, 4, 3, 4, {2, 4, 3, 3}},       // a click: never a degenerate box
        {false, true, 0, 0, -5, 3, {0, 0, -3, 3}},      // square, towards the pen's side
        {true, false, 10, 10, 14, 12, {6, 8, 14, 12}},  // centred on the press
        {true, true, 0, 0, 4, -2, {-2, 2, 2, -2}},
    };
    for (const auto& c : cases) {
        const RotoDragBox b = rotoDragBox(c.fromCenter, c.constrained, c.fx, c.fy, c.tx, c.ty);
        EXPECT_EQ(std::vector<double>({b.fromX, b.fromY, b.toX, b.toY}),
                  std::vector<double>({c.box.fromX, c.box.fromY, c.box.toX, c.box.toY}));
    }
    // A click with the ellipse tool: points on the box sides, handles along them.
    context->setAutoKeyingEnabled(false);
    MakeEllipseUndoCommand ellipse(interact, true, false, false, 3, 4, 3, 4, 0);
    ellipse.redo();
    const BezierPtr s = ellipse.getCurve();
    ASSERT_EQ(s->getControlPointsCount(), 4);
    EXPECT_EQ(position(s, 0, 0), Point({2.5, 4}));
    EXPECT_EQ(position(s, 1, 0), Point({3, 3.5}));
    EXPECT_EQ(position(s, 2, 0), Point({2.5, 3}));
    EXPECT_EQ(position(s, 3, 0), Point({2, 3.5}));
    const double k = 0.551915024494;
    EXPECT_NEAR(right(s, 0, 0).x, 2.5 + k * 0.5, 1e-12);
    EXPECT_NEAR(left(s, 1, 0).y, 3.5 + k * 0.5, 1e-12);
    EXPECT_TRUE(s->isCurveFinished());
}

TEST_F(RotoUndoTest, ADraggedOutBoxShapeTurnsAboutItsMiddleAndOpeningItGivesItsCentreBack) {
    context->setAutoKeyingEnabled(false);
    const auto centreOf = [](const BezierPtr& s) {
        const KnobDoublePtr c = s->getCenterKnob();
        return Point({c->getValue(0), c->getValue(1)});
    };
    // A press, then a drag to the far corner, as the viewer's tools push them.
    for (const bool ellipse : {true, false}) {
        TestUndoStack st;
        const auto command = [&](bool create, double x, double y) -> std::shared_ptr<UndoCommand> {
            if (ellipse) return std::make_shared<MakeEllipseUndoCommand>(interact, create, false, false, 10, 20, x, y, 0);
            return std::make_shared<MakeRectangleUndoCommand>(interact, create, false, false, 10, 20, x, y, 0);
        };
        st.push(command(true, 10, 20));
        EXPECT_TRUE(st.push(command(false, 30, 40)));
        EXPECT_TRUE(st.push(command(false, 50, 60)));
        const BezierPtr s = interact->built;
        ASSERT_TRUE(s);
        EXPECT_EQ(centreOf(s), Point({30, 40})) << ellipse;
        context->removeItem(s, RotoItem::eSelectionReasonOther);
    }

    // A centre of the user's own: opening the shape moves it to the middle of the open outline, and undo gives it
    // back, whatever the frame.
    const BezierPtr s = staticSquare();
    s->getCenterKnob()->setValues(7., 8., ViewSpec::all(), eValueChangedReasonUserEdited);
    OpenCloseUndoCommand open(interact, s);
    open.redo();
    EXPECT_FALSE(s->isCurveFinished());
    open.undo();
    EXPECT_TRUE(s->isCurveFinished());
    EXPECT_EQ(centreOf(s), Point({7, 8}));

    // A shape that moves between its keys, opened at one frame and redone at another: the redo gives the centre
    // that the opening gave, not the middle of the outline at the frame shown.
    const BezierPtr keyed = keyedSquare(context);
    const auto seek = [&](int frame) {
        rotoNode->getApp()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    };
    seek(0);
    OpenCloseUndoCommand openKeyed(interact, keyed);
    openKeyed.redo();
    const Point opened = centreOf(keyed);
    openKeyed.undo();
    seek(10);
    openKeyed.redo();
    EXPECT_EQ(centreOf(keyed), opened);
}

TEST_F(RotoUndoTest, APointAddedToAKeyedShapeIsRedoneAsItWasMadeWhateverTheFrameShown) {
    const BezierPtr s = keyedSquare(context);
    const auto seek = [&](int frame) {
        rotoNode->getApp()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    };
    seek(0);
    AddPointUndoCommand add(interact, s, 1, 0.5);
    add.redo();
    const std::string added = snapshot();
    add.undo();
    // Shown at a frame between the keys, with auto-keying on: the redo keys no frame that the edit did not.
    seek(5);
    add.redo();
    EXPECT_EQ(snapshot(), added);
    std::set<double> times;
    s->getKeyframeTimes(&times);
    EXPECT_EQ(times, (std::set<double>{0, 10}));
}

TEST_F(RotoUndoTest, RemovingTheFeatherOfTwoPointsOfOneShapeComesBack) {
    const BezierPtr s = staticSquare();
    s->moveFeatherByIndex(0, 0, -3, -3);
    s->moveFeatherByIndex(1, 0, 3, -3);
    const std::string before = snapshot();
    // What the remove-feather action gives for two selected points of one shape: the shape twice, all its
    // feather points each time.
    const std::list<BezierCPPtr> all(s->getFeatherPoints().begin(), s->getFeatherPoints().end());
    RemoveFeatherUndoCommand command(interact, {{s, all}, {s, all}});
    command.redo();
    EXPECT_EQ(featherPosition(s, 0, 0), position(s, 0, 0));
    command.undo();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RotoUndoTest, UndoDuringARenderKeepsTheEditsWaitingForIt) {
    const BezierPtr s = staticSquare();
    {
        const RenderingFlagSetter rendering(rotoNode);
        TestUndoStack stack;
        stack.push(std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 0)}, 5, 0, 0));
        stack.push(std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 1)}, 0, 5, 0));
        ASSERT_EQ(stack.commands.size(), 2u);
        stack.commands[1]->undo();
        EXPECT_EQ(position(s, 0, 0, true), Point({5, 0}));
        EXPECT_EQ(position(s, 1, 0, true), Point({10, 0}));
    }
    s->dequeueGuiActions();
    EXPECT_EQ(position(s, 0, 0), Point({5, 0}));
    EXPECT_EQ(position(s, 1, 0), Point({10, 0}));
}

// The render reads the internal copy: an undo made while it runs waits in the GUI copy until the render ends.
TEST_F(RotoUndoTest, UndoDuringARenderLeavesTheRendersCopyAlone) {
    const BezierPtr s = staticSquare();
    TestUndoStack stack;
    stack.push(std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 0)}, 5, 0, 0));
    {
        const RenderingFlagSetter rendering(rotoNode);
        stack.commands.back()->undo();
        EXPECT_EQ(position(s, 0, 0, true), Point({0, 0}));
        EXPECT_EQ(position(s, 0, 0), Point({5, 0}));
    }
    s->dequeueGuiActions();
    EXPECT_EQ(position(s, 0, 0), Point({0, 0}));
}

// An undo in the gap between a render's end and the hand-over of its edits works on the shape as edited, so that the
// orientation it leaves (the side the fill and the feather fall on) matches the points in both copies.
TEST_F(RotoUndoTest, UndoAroundARenderLeavesTheOrientationOfThePointsItLeaves) {
    const struct {
        const char* name;
        bool editDuringRender, undoDuringRender, flippedAfter;
        bool removeFeather;  // the undone command; else a move that flips the shape
    } cases[] = {
        {"move undone during the render", false, true, false, false},
        {"move made during the render, undone after it", true, false, false, false},
        {"feather removal undone after a render that flipped the shape", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BezierPtr s = staticSquare();
        const bool before = s->isFeatherPolygonClockwiseOriented(false, 0);
        TestUndoStack stack;
        if (c.removeFeather) {
            stack.push(std::make_shared<RemoveFeatherUndoCommand>(
                interact, std::list<RemoveFeatherUndoCommand::RemoveFeatherData>{{s, {s->getFeatherPointAtIndex(3)}}}));
        }
        auto rendering = std::make_unique<RenderingFlagSetter>(rotoNode);
        if (!c.editDuringRender) rendering.reset();
        // Point 1 (and its feather) pulled across the square turns the shape over.
        if (c.removeFeather) {
            s->movePointByIndex(1, 0, -40, 5);
        } else {
            stack.push(std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 1)}, -40, 5, 0));
        }
        if (c.undoDuringRender) {
            rendering = std::make_unique<RenderingFlagSetter>(rotoNode);
        } else {
            rendering.reset();
        }
        ASSERT_FALSE(stack.commands.empty());
        stack.commands.back()->undo();
        rendering.reset();
        s->dequeueGuiActions();
        const bool expected = c.flippedAfter ? !before : before;
        EXPECT_EQ(s->isFeatherPolygonClockwiseOriented(true, 0), expected);
        EXPECT_EQ(s->isFeatherPolygonClockwiseOriented(false, 0), expected);
    }
}

TEST_F(RotoUndoTest, WithoutTheInteractionOnlyThePointEditsThatNeedNoViewerRun) {
    const BezierPtr s = staticSquare();
    s->moveFeatherByIndex(2, 0, 2, 2);
    interact->points = {pair(s, 1)};
    const struct {
        const char* name;
        std::shared_ptr<UndoCommand> command;
        bool redoEdits, undoRestores;
    } cases[] = {
        {"transform", std::make_shared<TransformUndoCommand>(interact, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0), true, true},
        {"add point", std::make_shared<AddPointUndoCommand>(interact, s, 0, 0.5), true, false},
        {"remove feather",
         std::make_shared<RemoveFeatherUndoCommand>(
             interact, std::list<RemoveFeatherUndoCommand::RemoveFeatherData>{{s, {s->getFeatherPointAtIndex(2)}}}),
         true, true},
        {"move points", std::make_shared<MoveControlPointsUndoCommand>(interact, RotoPointPairs{pair(s, 1)}, 1, 1, 0),
         false, false},
        {"tangent",
         std::make_shared<MoveTangentUndoCommand>(interact, 1, 1, 0, s->getControlPointAtIndex(1), true, false), false,
         false},
        {"remove point", std::make_shared<RemovePointUndoCommand>(interact, s, s->getControlPointAtIndex(1)), false,
         false},
        {"open/close", std::make_shared<OpenCloseUndoCommand>(interact, s), false, false},
    };
    const std::weak_ptr<FakeInteract> gone = interact;
    interact.reset();
    ASSERT_TRUE(gone.expired());
    for (const auto& c : cases) {
        const std::string before = snapshot();
        c.command->redo();
        const std::string edited = snapshot();
        EXPECT_EQ(edited != before, c.redoEdits) << c.name;
        c.command->undo();
        EXPECT_EQ(snapshot() == before, c.redoEdits ? c.undoRestores : true) << c.name;
        if (!c.undoRestores) {
            EXPECT_EQ(snapshot(), edited) << c.name;
        }
        // Leave the shape as it was for the next case.
        if (c.redoEdits && !c.undoRestores) {
            s->removeControlPointByIndex(1);
        }
    }
}

TEST_F(RotoUndoTest, UndoingAClosingUnderTheBezierToolDrawsTheShapeOnAgain) {
    const BezierPtr s = context->makeBezier(0, 0, "Bezier", 0, false);
    s->addControlPoint(10, 0, 0);
    s->addControlPoint(10, 10, 0);
    interact->selectedTool = interact->tools[eRotoToolDrawBezier];
    TestUndoStack stack;
    stack.push(std::make_shared<OpenCloseUndoCommand>(interact, s));
    EXPECT_TRUE(s->isCurveFinished());
    interact->selectedTool = interact->tools[eRotoToolSelectAll];
    stack.commands[0]->undo();
    EXPECT_FALSE(s->isCurveFinished());
    EXPECT_EQ(interact->built, s);
    EXPECT_EQ(interact->selectedTool, interact->tools[eRotoToolDrawBezier]);
    stack.commands[0]->redo();
    EXPECT_TRUE(s->isCurveFinished());
}

TEST_F(RotoUndoTest, HandleAndFeatherBarDragsOfAShapeWithoutKeys) {
    const BezierPtr s = staticSquare();
    ASSERT_FALSE(context->isAutoKeyingEnabled());
    s->setLeftBezierPoint(1, 0, 10, -4);
    s->setRightBezierPoint(1, 0, 10, 3);
    // The left handle goes to (6, 0); the right one turns onto the line through the point, 3 from it.
    const struct {
        bool independent;
        Point right;
    } cases[] = {{false, {13, 0}}, {true, {10, 3}}};
    for (const auto& c : cases) {
        MoveTangentUndoCommand drag(interact, -4, 4, 0, s->getControlPointAtIndex(1), true, c.independent);
        drag.redo();
        EXPECT_EQ(left(s, 1, 0), Point({6, 0})) << c.independent;
        EXPECT_EQ(right(s, 1, 0), c.right) << c.independent;
        drag.undo();
        EXPECT_EQ(left(s, 1, 0), Point({10, -4}));
        EXPECT_EQ(right(s, 1, 0), Point({10, 3}));
    }

    // The feather bar of point 0 points along -x: only the drag's part along it counts.
    s->moveFeatherByIndex(0, 0, -3, 0);
    ASSERT_EQ(featherPosition(s, 0, 0), Point({-3, 0}));
    const struct {
        double dx, dy;
        Point feather;
    } bars[] = {{2, 5, {-1, 0}}, {0, 5, {-3, 0}}};
    for (const auto& b : bars) {
        MoveFeatherBarUndoCommand drag(interact, b.dx, b.dy, pair(s, 0, true), 0);
        drag.redo();
        EXPECT_EQ(featherPosition(s, 0, 0), b.feather) << b.dx << "," << b.dy;
        drag.undo();
        EXPECT_EQ(featherPosition(s, 0, 0), Point({-3, 0}));
    }
}

/// Every value of the shape's points at its keys and a few other times, to the last bit.
std::string exactPoints(const BezierPtr& shape) {
    std::string out;
    char buf[64];
    for (int feather = 0; feather < 2; ++feather) {
        for (const BezierCPPtr& p : feather ? shape->getFeatherPoints() : shape->getControlPoints()) {
            std::set<double> times;
            p->getKeyframeTimes(false, &times);
            times.insert({0., 5., 10.});
            for (const double t : times) {
                double v[6];
                p->getPositionAtTime(false, t, ViewIdx(0), &v[0], &v[1]);
                p->getLeftBezierPointAtTime(false, t, ViewIdx(0), &v[2], &v[3]);
                p->getRightBezierPointAtTime(false, t, ViewIdx(0), &v[4], &v[5]);
                for (const double x : v) {
                    std::snprintf(buf, sizeof buf, " %a", x);
                    out += buf;
                }
                out += "\n";
            }
        }
    }
    return out;
}

// A gesture is many small pushes merged into one entry. Its redo after an undo gives back the very values the
// gesture left, not the same edit worked out again in one go, which rounds otherwise: a saved project must not
// change under an undo and a redo. Auto-keying turned off in between changes nothing of that; a key that a script
// set between the undo and the redo stays, and the drag is done again on top of it.
TEST_F(RotoUndoTest, AMergedDragRedoneGivesBackTheValuesItLeftToTheLastBit) {
    BezierPtr keyed;
    const auto I = interact;
    const double deltas[][2] = {{0.1, 0.7}, {0.2, -0.3}, {1. / 3, 0.11}, {-0.7, 0.13}, {0.29, 1. / 7}};
    const struct {
        const char* label;
        std::function<std::shared_ptr<UndoCommand>(double dx, double dy)> piece;
    } gestures[] = {
        {"point drag",
         [&](double dx, double dy) {
             return std::make_shared<MoveControlPointsUndoCommand>(I, RotoPointPairs{pair(keyed, 0), pair(keyed, 2)},
                                                                   dx, dy, 5.);
         }},
        {"transform",
         [&](double dx, double dy) {
             I->points = {pair(keyed, 1), pair(keyed, 3)};
             return std::make_shared<TransformUndoCommand>(I, 25, 5, 0.3 * dx, 0, 0, dx, dy, 1.1, 0.9, 5.);
         }},
        {"tangent drag",
         [&](double dx, double dy) {
             return std::make_shared<MoveTangentUndoCommand>(I, dx, dy, 5., keyed->getControlPointAtIndex(1), true,
                                                             false);
         }},
        {"feather bar drag",
         [&](double dx, double dy) {
             return std::make_shared<MoveFeatherBarUndoCommand>(I, dx, dy, pair(keyed, 0, true), 5.);
         }},
    };
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.label);
        keyed = keyedSquare(context);
        TestUndoStack stack;
        for (const auto& d : deltas) stack.push(g.piece(d[0], d[1]));
        ASSERT_EQ(stack.commands.size(), 1u) << "the pieces make one entry";
        const std::string made = exactPoints(keyed);
        stack.commands.front()->undo();
        stack.commands.front()->redo();
        EXPECT_EQ(exactPoints(keyed), made);

        stack.commands.front()->undo();
        context->setAutoKeyingEnabled(false);
        stack.commands.front()->redo();
        EXPECT_EQ(exactPoints(keyed), made) << "auto-keying turned off between the undo and the redo";
        context->setAutoKeyingEnabled(true);

        stack.commands.front()->undo();
        keyed->setKeyframe(20);
        const std::string keyedAgain = exactPoints(keyed);
        stack.commands.front()->redo();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(keyed->getControlPointAtIndex(i)->hasKeyFrameAtTime(false, 20))
                << "the key a script set after the undo, point " << i;
        EXPECT_NE(exactPoints(keyed), keyedAgain) << "the drag is redone";
        stack.commands.front()->undo();
    }
}

}  // namespace
}  // namespace Ombrix::Test
