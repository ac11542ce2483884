#include <QKeyEvent>

#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/viewer/OverlayDispatch.h"
#include "gui/viewer/OverlayTransforms.h"
#include "tests/gui/viewerparts/OverlayEffects.h"
#include "tests/gui/viewerparts/TimelineFixture.h"

namespace Ombrix::Test {
namespace {

/// A pane as the dispatch sees it: a viewer node, the entitled nodes in panel order, and a fixed view.
class FakePane : public OverlayDispatchHost {
public:
    AppInstancePtr app;
    ViewerInstance* viewerNode = nullptr;
    std::list<NodePtr> nodes;
    int pendingRedraws = 0;

    AppInstancePtr overlayApp() const override { return app; }
    ViewerInstance* overlayViewerNode() const override { return viewerNode; }
    OverlaySupport* overlayViewport() const override { return nullptr; }
    ViewIdx overlayCurrentView() const override { return ViewIdx(0); }
    std::list<NodePtr> nodesEntitledForOverlays() const override { return nodes; }
    int overlayRedrawRequests() const override { return pendingRedraws; }
    void clearOverlayRedrawRequests() override { pendingRedraws = 0; }
};

class Overlays : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MoveEffect::dx = 10;
        MoveEffect::dy = 0;
        MoveEffect::delay = 0;
        MoveEffect::scale = 1;
        pane.app = app();
        pane.viewerNode = dynamic_cast<ViewerInstance*>(viewer->getEffectInstance().get());
        RecordingInstance& r = recorder();
        r.draft = r.showingDialog = false;
        r.renders = r.redraws = r.queuedRedraws = 0;
        app()->getTimeLine()->onFrameChanged(20);
    }
    /// A chain from `first` (furthest upstream) down into the viewer's input 0.
    void intoViewer(const std::vector<NodePtr>& chain) {
        for (size_t i = 1; i < chain.size(); ++i) ASSERT_TRUE(chain[i]->connectInput(chain[i - 1], 0));
        ASSERT_TRUE(viewer->connectInput(chain.back(), 0));
    }
    static HandleEffect& handle(const NodePtr& node) { return *effectOf<HandleEffect>(node); }
    template <typename E>
    static std::shared_ptr<E> effectOf(const NodePtr& node) {
        return std::dynamic_pointer_cast<E>(node->getEffectInstance());
    }
    EffectInstance* viewerEffect() const { return viewer->getEffectInstance().get(); }
    FakePane pane;
    OverlayDispatch dispatch{&pane};
    const RenderScale scale{1.};
};

using Events = std::vector<std::string>;

TEST_F(Overlays, TransformsFollowTheMovingInputAndIgnoreADisabledNode) {
    const NodePtr target = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    intoViewer({target, move});
    Transform::Matrix3x3 m;
    ASSERT_TRUE(getOverlayTransform(20, ViewIdx(0), target, viewerEffect(), &m));
    const Transform::Point3D p = Transform::matApply(m, Transform::Point3D(3, 4, 1));
    EXPECT_DOUBLE_EQ(p.x, 13);
    EXPECT_DOUBLE_EQ(p.y, 4);

    move->setNodeDisabled(true);
    Transform::Matrix3x3 identity;
    ASSERT_TRUE(getOverlayTransform(20, ViewIdx(0), target, viewerEffect(), &identity));
    EXPECT_EQ(identity.m, Transform::Matrix3x3().m);
    move->setNodeDisabled(false);

    // The viewer itself needs no walk; a node outside the tree is not reached; a node without effect answers false.
    Transform::Matrix3x3 own;
    EXPECT_TRUE(getOverlayTransform(20, ViewIdx(0), viewer, viewerEffect(), &own));
    double t = 0;
    EXPECT_TRUE(getTimeTransform(20, ViewIdx(0), viewer, viewerEffect(), &t));
    EXPECT_EQ(t, 20);
    const NodePtr outside = createNode("test.Handle");
    EXPECT_FALSE(getOverlayTransform(20, ViewIdx(0), outside, viewerEffect(), &own));
    EXPECT_FALSE(getTimeTransform(20, ViewIdx(0), outside, viewerEffect(), &t));
    EXPECT_FALSE(getOverlayTransform(20, ViewIdx(0), nullptr, viewerEffect(), &own));
    EXPECT_FALSE(getTimeTransform(20, ViewIdx(0), target, nullptr, &t));
}

TEST_F(Overlays, TimeFollowsTheFramesEachNodeNeedsAndTheRequiredInputComesFirst) {
    MoveEffect::delay = 5;
    const NodePtr target = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    const NodePtr mix = createNode("test.Mix");
    ASSERT_TRUE(move->connectInput(target, 0));
    ASSERT_TRUE(mix->connectInput(move, 0));    // required: through the delay and the move
    ASSERT_TRUE(mix->connectInput(target, 1));  // optional: straight
    ASSERT_TRUE(viewer->connectInput(mix, 0));
    double t = 0;
    ASSERT_TRUE(getTimeTransform(20, ViewIdx(0), target, viewerEffect(), &t));
    EXPECT_EQ(t, 15);
    Transform::Matrix3x3 m;
    ASSERT_TRUE(getOverlayTransform(20, ViewIdx(0), target, viewerEffect(), &m));
    EXPECT_DOUBLE_EQ(Transform::matApply(m, Transform::Point3D(0, 0, 1)).x, 10);
}

TEST_F(Overlays, EachTransformOnTheWayIsTakenAtTheFrameItsNodeIsSeenAt) {
    // The move shows its input 5 frames late and 10 pixels right; the slide moves its input by its own frame.
    MoveEffect::delay = 5;
    const NodePtr target = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    const NodePtr slide = createNode("test.Slide");
    const auto shift = [&] {
        Transform::Matrix3x3 m;
        EXPECT_TRUE(getOverlayTransform(20, ViewIdx(0), target, viewerEffect(), &m));
        return Transform::matApply(m, Transform::Point3D(0, 0, 1)).x;
    };
    // Upstream of the delay, the slide is seen at frame 15.
    intoViewer({target, slide, move});
    EXPECT_DOUBLE_EQ(shift(), 15 + 10);

    // Downstream of it, at the viewer's frame 20, though the target is seen at 15: a double click, which reaches an
    // overlay shown at another frame, lands where the image shows the target's point.
    for (const NodePtr& node : {viewer, move, slide}) ASSERT_EQ(node->disconnectInput(0), 0);
    intoViewer({target, move, slide});
    EXPECT_DOUBLE_EQ(shift(), 10 + 20);
    pane.nodes = {target};
    dispatch.notifyOverlaysPenDoubleClick(scale, QPointF(), QPointF(30, 0));
    EXPECT_EQ(handle(target).events, Events{"double@15"});
    EXPECT_DOUBLE_EQ(handle(target).lastPos.x(), 0);
}

TEST_F(Overlays, ReMergedBranchesAreWalkedOncePerNode) {
    // Twenty merges, each fed twice by the one above: 2^20 paths, 21 nodes.
    NodePtr top = createNode("test.Ramp");
    for (int i = 0; i < 20; ++i) {
        const NodePtr mix = createNode("test.Mix");
        ASSERT_TRUE(mix->connectInput(top, 0));
        ASSERT_TRUE(mix->connectInput(top, 1));
        top = mix;
    }
    ASSERT_TRUE(viewer->connectInput(top, 0));
    const NodePtr outside = createNode("test.Handle");
    Transform::Matrix3x3 m;
    double t = 0;
    EXPECT_FALSE(getOverlayTransform(20, ViewIdx(0), outside, viewerEffect(), &m));
    EXPECT_FALSE(getTimeTransform(20, ViewIdx(0), outside, viewerEffect(), &t));
}

TEST_F(Overlays, PointerEventsGoToTheOverlayDrawnOnTopFirstAndStopAtTheConsumer) {
    // "a" comes first in the list, its panel the one shown last, and is drawn over "b": of two handles in one place
    // a hover, a double click and a press take its own, the one the user sees.
    const NodePtr a = createNode("test.Handle"), b = createNode("test.Handle");
    pane.nodes = {a, b};
    handle(a).takes = handle(b).takes = true;
    EXPECT_TRUE(dispatch.notifyOverlaysPenMotion(scale, {5, 5}, {5, 5}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenDoubleClick(scale, {5, 5}, {5, 5}));
    EXPECT_EQ(handle(a).events, (Events{"move@20", "double@20"}));
    EXPECT_TRUE(handle(b).events.empty());
    dispatch.notifyOverlaysPenUp(scale, {5, 5}, {5, 5}, 1, 0);
    handle(a).events.clear();
    handle(b).events.clear();

    pane.nodes = {b, a};
    EXPECT_TRUE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {5, 5}, {5, 5}, 1, 0));
    EXPECT_TRUE(handle(a).events.empty());
    EXPECT_EQ(handle(b).events, (Events{"down@20"}));
    EXPECT_EQ(dispatch.lastOverlayNode(), b);

    // The node that took the press hears the motion first even when it now comes last in the list.
    pane.nodes = {a, b};
    EXPECT_TRUE(dispatch.notifyOverlaysPenMotion(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(handle(b).events, (Events{"down@20", "move@20"}));
    EXPECT_TRUE(handle(a).events.empty());
    EXPECT_TRUE(recorder().draft) << "a drag renders in draft";
    EXPECT_TRUE(dispatch.hasCaughtPenMotionWhileDragging());

    // The release reaches every overlay, ends the draft and renders again.
    EXPECT_TRUE(dispatch.notifyOverlaysPenUp(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(handle(a).events, (Events{"up@20"}));
    EXPECT_FALSE(recorder().draft);
    EXPECT_EQ(recorder().renders, 1);
    EXPECT_FALSE(dispatch.lastOverlayNode());

    // While a dialog is up the pointer goes to no overlay.
    recorder().showingDialog = true;
    EXPECT_FALSE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {5, 5}, {5, 5}, 1, 0));
    EXPECT_EQ(handle(b).events.size(), 3u);
}

// A dialog that came up during a drag does not keep its release from the overlays that heard the press: their handle
// lets go, no draft stays on after it, the full-quality render comes, and the next motion is no drag.
TEST_F(Overlays, AReleaseWhileADialogIsUpStillEndsTheDrag) {
    const NodePtr a = createNode("test.Handle");
    pane.nodes = {a};
    handle(a).takes = true;
    EXPECT_TRUE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {5, 5}, {5, 5}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenMotion(scale, {6, 6}, {6, 6}, 1, 0));
    ASSERT_TRUE(recorder().draft);
    recorder().showingDialog = true;
    EXPECT_TRUE(dispatch.notifyOverlaysPenUp(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(handle(a).events, (Events{"down@20", "move@20", "up@20"}));
    EXPECT_FALSE(recorder().draft);
    EXPECT_EQ(recorder().renders, 1);
    EXPECT_FALSE(dispatch.hasPenDown());
    EXPECT_FALSE(dispatch.lastOverlayNode());

    // A release with no press under way stays away from the overlays while the dialog is up.
    EXPECT_FALSE(dispatch.notifyOverlaysPenUp(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(handle(a).events.size(), 3u);

    recorder().showingDialog = false;
    EXPECT_TRUE(dispatch.notifyOverlaysPenMotion(scale, {7, 7}, {7, 7}, 1, 0));
    EXPECT_FALSE(recorder().draft) << "a motion with no button down";
}

TEST_F(Overlays, APressNoOverlayTakesStillMakesTheDragADraftAndFlushesRedraws) {
    const NodePtr a = createNode("test.Handle");
    pane.nodes = {a};
    pane.pendingRedraws = 2;
    EXPECT_FALSE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {5, 5}, {5, 5}, 1, 0));
    EXPECT_TRUE(dispatch.hasPenDown());
    EXPECT_EQ(recorder().redraws, 1);
    EXPECT_EQ(pane.pendingRedraws, 0);
    dispatch.notifyOverlaysPenMotion(scale, {6, 6}, {6, 6}, 1, 0);
    EXPECT_TRUE(recorder().draft);
    pane.pendingRedraws = 1;
    EXPECT_FALSE(dispatch.notifyOverlaysPenUp(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(recorder().renders, 0) << "no overlay moved anything";
    EXPECT_EQ(recorder().redraws, 2) << "the motion had nothing to flush, the release had";
}

TEST_F(Overlays, PositionsReachANodeThroughTheInverseOfItsTransform) {
    const NodePtr target = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    intoViewer({target, move});
    pane.nodes = {target};
    dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {50, 5}, {50, 5}, 1, 0);
    EXPECT_EQ(handle(target).lastPos, QPointF(40, 5));
}

TEST_F(Overlays, ATransformThatFlattensTheImageHandsTheNodeNoPointOfItsOwn) {
    // Scaled to nothing downstream, no point of the viewer stands for a point of the node: a press there would place
    // a shape's point or a handle at no number. The release still comes, at a point the node can use.
    const NodePtr target = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    intoViewer({target, move});
    pane.nodes = {target};
    handle(target).takes = true;
    MoveEffect::scale = 0;
    EXPECT_FALSE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {50, 5}, {50, 5}, 1, 0));
    EXPECT_FALSE(dispatch.notifyOverlaysPenMotion(scale, {60, 5}, {60, 5}, 1, 0));
    EXPECT_FALSE(dispatch.notifyOverlaysPenDoubleClick(scale, {60, 5}, {60, 5}));
    EXPECT_EQ(handle(target).events, Events{});
    EXPECT_TRUE(dispatch.notifyOverlaysPenUp(scale, {60, 5}, {60, 5}, 1, 0));
    EXPECT_EQ(handle(target).events, Events{"up@20"});

    // Another overlay, seen straight, still hears the press and the double click that the flattened one cannot use.
    const NodePtr plain = createNode("test.Handle");
    const NodePtr mix = createNode("test.Mix");
    ASSERT_TRUE(mix->connectInput(move, 0));
    ASSERT_TRUE(mix->connectInput(plain, 1));
    viewer->disconnectInput(0);
    ASSERT_TRUE(viewer->connectInput(mix, 0));
    pane.nodes = {target, plain};
    handle(target).events.clear();
    handle(plain).takes = true;
    EXPECT_TRUE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {50, 5}, {50, 5}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenUp(scale, {50, 5}, {50, 5}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenDoubleClick(scale, {50, 5}, {50, 5}));
    EXPECT_EQ(handle(plain).events, (Events{"down@20", "up@20", "double@20"}));
    EXPECT_EQ(handle(plain).lastPos, QPointF(50, 5));
    EXPECT_EQ(handle(target).events, Events{"up@20"});
}

TEST_F(Overlays, AnOverlayShownAtAnotherFrameIsSkippedButTheOthersStillHearTheRelease) {
    // "late" sits behind a delay of 5 frames, "plain" is shown straight; the late one comes first in the list.
    MoveEffect::delay = 5;
    const NodePtr late = createNode("test.Handle");
    const NodePtr plain = createNode("test.Handle");
    const NodePtr move = createNode("test.Move");
    const NodePtr mix = createNode("test.Mix");
    ASSERT_TRUE(move->connectInput(late, 0));
    ASSERT_TRUE(mix->connectInput(move, 0));
    ASSERT_TRUE(mix->connectInput(plain, 1));
    ASSERT_TRUE(viewer->connectInput(mix, 0));
    pane.nodes = {late, plain};
    handle(plain).takes = true;
    handle(plain).takesKeys = true;

    EXPECT_TRUE(dispatch.notifyOverlaysPenDown(scale, ePenTypeLeftButton, {5, 5}, {5, 5}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenMotion(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_TRUE(dispatch.notifyOverlaysPenUp(scale, {6, 6}, {6, 6}, 1, 0));
    EXPECT_EQ(handle(plain).events, (Events{"down@20", "move@20", "up@20"}));
    EXPECT_TRUE(handle(late).events.empty());
    EXPECT_EQ(recorder().renders, 1) << "the full-quality render after the draft drag";

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(dispatch.notifyOverlaysKeyUp(scale, &release));
    EXPECT_EQ(handle(plain).events.back(), "keyup@20");
    EXPECT_TRUE(handle(late).events.empty());

    // Focus reaches both, each at its own frame measured from the viewer's.
    pane.nodes = {late, plain};
    dispatch.notifyOverlaysFocusGained(scale);
    EXPECT_EQ(handle(late).events, (Events{"focus@15"}));
    EXPECT_EQ(handle(plain).events.back(), "focus@20");
}

TEST_F(Overlays, AModifierKeyReachesEveryOverlayAndStillRunsTheShortcuts) {
    const NodePtr a = createNode("test.Handle"), b = createNode("test.Handle");
    pane.nodes = {a, b};
    handle(a).takesKeys = handle(b).takesKeys = true;
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(dispatch.notifyOverlaysKeyDown(scale, &shift));
    EXPECT_EQ(handle(a).events, (Events{"key@20"}));
    EXPECT_EQ(handle(b).events, (Events{"key@20"}));
    EXPECT_EQ(recorder().queuedRedraws, 1);

    // "a", the last to take the modifier, hears the next key first, and a plain key stops at its consumer.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
    EXPECT_TRUE(dispatch.notifyOverlaysKeyDown(scale, &letter));
    EXPECT_EQ(handle(a).events, (Events{"key@20", "key@20"}));
    EXPECT_EQ(handle(b).events.size(), 1u);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(dispatch.notifyOverlaysKeyRepeat(scale, &repeat));
    EXPECT_EQ(handle(a).events.back(), "repeat@20");
    EXPECT_EQ(handle(b).events.size(), 1u);
}

TEST_F(Overlays, AHeldKeyStaysDownForAnOverlayThatTakesItsRepeats) {
    // A held key as the pane hands it on: a press, then each repeat as a release and a press at once, each press
    // offered as a repeat first and as a press when no overlay takes it; then the release.
    const auto holdD = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        dispatch.notifyOverlaysKeyDown(scale, &press);
        for (int i = 0; i < 2; ++i) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QString(), true);
            dispatch.notifyOverlaysKeyUp(scale, &up);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QString(), true);
            if (!dispatch.notifyOverlaysKeyRepeat(scale, &again)) dispatch.notifyOverlaysKeyDown(scale, &again);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier);
        dispatch.notifyOverlaysKeyUp(scale, &release);
    };
    const NodePtr node = createNode("test.Handle");
    pane.nodes = {node};
    for (const bool takes : {true, false}) {
        handle(node).events.clear();
        handle(node).takesKeys = takes;
        holdD();
        const Events expected =
            takes ? Events{"key@20", "repeat@20", "repeat@20", "keyup@20"}
                  : Events{"key@20", "repeat@20", "keyup@20", "key@20", "repeat@20", "keyup@20", "key@20", "keyup@20"};
        EXPECT_EQ(handle(node).events, expected) << (takes ? "taking repeats" : "taking no key");
    }
}

}  // namespace
}  // namespace Ombrix::Test
