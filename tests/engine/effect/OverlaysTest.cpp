/*
 * Drives overlay interactions as a viewer would and checks what the effect sees during one and
 * what is left behind, also after an exception or once the node is gone. The calls go through
 * onOverlayPenDown_public, which sets up the interaction around the handler of Handles, and the
 * handler notes the state at that moment. The HostOverlayParams tests need no node: transformSet
 * and positionSet fill a set of parameters by role, and checkHostOverlayValid judges it.
 */
#include <QPointF>
#include <map>

#include "engine/effect/HostOverlayKnobs.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/UndoCommand.h"
#include "tests/support/FakeViewport.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

using Overlays = RenderTest;

/// Records what it sees while the pen goes down, and may fail there.
class Handles : public GainEffect {
public:
    explicit Handles(const NodePtr& node) : GainEffect(node, "Handles") {}

    bool handlesViewerScale = true;
    bool throws = false;
    // The scale handed over as an argument, whereas interactScale is the one the effect reports
    // for the interaction under way. The two differ when the effect cannot handle the viewer's
    // scale.
    RenderScale passedScale;
    RenderScale interactScale;
    bool wasInteracting = false;
    bool cursorSet = false;

    bool hasOverlay() const override { return true; }
    bool canHandleRenderScaleForOverlays() const override { return handlesViewerScale; }
    bool onOverlayPenDown(double, const RenderScale& scale, ViewIdx, const QPointF&, const QPointF&, double, double,
                          PenType) override {
        passedScale = scale;
        interactScale = getOverlayInteractRenderScale();
        wasInteracting = isDoingInteractAction();
        cursorSet = setCurrentCursor(eCursorCross);
        // Throws last, so everything above is recorded in the failing cases too.
        if (throws) throw std::runtime_error("broken handle");
        return true;
    }
};

TEST_F(Overlays, SeeTheViewersScaleBelowOneAndLeaveTheInteractionBehindWhateverHappens) {
    FakeViewport viewport;
    viewport.renderScale = 2;
    for (const bool handlesViewerScale : {true, false}) {
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(handlesViewerScale ? "scaled" : "full size") + (throws ? ", throwing" : ""));
            // A new effect for each combination, so that no record of an earlier pass can satisfy
            // the checks.
            auto& effect = add<Handles>();
            effect.handlesViewerScale = handlesViewerScale;
            effect.throws = throws;
            effect.setCurrentViewportForOverlays_public(&viewport);
            const auto penDown = [&] {
                return effect.onOverlayPenDown_public(1., RenderScale(0.25), ViewIdx(0), {}, {}, 1., 0.,
                                                      ePenTypeLeftButton);
            };
            if (throws) {
                // The exception reaches the caller unchanged; the checks below then ask for the
                // same restored state as after a normal return.
                EXPECT_THROW(penDown(), std::runtime_error);
            } else {
                EXPECT_TRUE(penDown());
            }
            // An effect that cannot handle the scale is handed 1, yet the scale of the interaction
            // remains the viewer's 0.25 in both cases.
            EXPECT_EQ(effect.passedScale, RenderScale(handlesViewerScale ? 0.25 : 1.));
            EXPECT_EQ(effect.interactScale, RenderScale(0.25));
            EXPECT_TRUE(effect.wasInteracting);
            EXPECT_FALSE(effect.isDoingInteractAction());
            // The scale applies only during the interaction, and afterwards the default is back.
            EXPECT_EQ(effect.getOverlayInteractRenderScale(), RenderScale());
            EXPECT_EQ(effect.getRecursionLevel(), 0);
            // The viewport is a local of this test, so no effect may keep its address beyond it.
            effect.setCurrentViewportForOverlays_public(nullptr);
        }
    }
}

TEST_F(Overlays, AnEditOrACursorAfterItsNodeWasDeletedIsDropped) {
    // Counts how often the edit is carried out, through a pointer to a counter in the test.
    class Edit : public UndoCommand {
    public:
        explicit Edit(int* runs) : _runs(runs) {}
        void redo() override { ++*_runs; }
        void undo() override {}

    private:
        int* _runs;
    };
    NodePtr node = add<Handles>().getNode();
    // Holds the effect by itself, so that it outlives its node.
    const auto effect = std::dynamic_pointer_cast<Handles>(node->getEffectInstance());
    const auto penDown = [&] {
        effect->onOverlayPenDown_public(1., RenderScale(1.), ViewIdx(0), {}, {}, 1., 0., ePenTypeLeftButton);
    };
    int runs = 0;
    effect->pushUndoCommand(new Edit(&runs));
    EXPECT_EQ(runs, 1) << "without a GUI the edit is made at once";
    penDown();
    EXPECT_TRUE(effect->cursorSet);

    node->destroyNode(true, false);
    const NodeWPtr watched = std::exchange(node, nullptr);
    // The node must really be gone, not just deactivated, so that the effect has no node to turn
    // to in the calls below.
    ASSERT_TRUE(watched.expired());
    effect->pushUndoCommand(new Edit(&runs));
    // Both ways to hand over a command, as a plain and as a shared pointer, have to drop it; the
    // count stays at 1.
    effect->pushUndoCommand(std::make_shared<Edit>(&runs));
    EXPECT_EQ(runs, 1);
    // A viewer that still holds the effect hands it a late interaction.
    penDown();
    // The first interaction left this flag true. False now proves two things: the handler ran
    // again, and the cursor was refused.
    EXPECT_FALSE(effect->cursorSet);
}

/// A transform set with every required role, as a node fills it; `changes` replaces a role's parameter, or removes it.
std::shared_ptr<HostOverlayKnobs> transformSet(const std::map<int, KnobIPtr>& changes = {}) {
    using T = HostOverlayKnobsTransform;
    std::map<int, KnobIPtr> roles = {
        {T::eTransformKnobTranslate, KnobFactory::createKnob<KnobDouble>(nullptr, "translate", 2)},
        {T::eTransformKnobScale, KnobFactory::createKnob<KnobDouble>(nullptr, "scale", 2)},
        {T::eTransformKnobUniform, KnobFactory::createKnob<KnobBool>(nullptr, "uniform")},
        {T::eTransformKnobRotate, KnobFactory::createKnob<KnobDouble>(nullptr, "rotate")},
        {T::eTransformKnobCenter, KnobFactory::createKnob<KnobDouble>(nullptr, "center", 2)},
        {T::eTransformKnobSkewX, KnobFactory::createKnob<KnobDouble>(nullptr, "skewX")},
        {T::eTransformKnobSkewY, KnobFactory::createKnob<KnobDouble>(nullptr, "skewY")},
        {T::eTransformKnobSkewOrder, KnobFactory::createKnob<KnobChoice>(nullptr, "skewOrder")},
    };
    // Applied over the defaults, so an entry can replace a required role, add an optional one or,
    // with a null knob, blank a role that the loop below then skips.
    for (const auto& [role, knob] : changes) roles[role] = knob;
    auto set = std::make_shared<T>();
    for (const auto& [role, knob] : roles) {
        if (knob) set->addKnob(knob, role);
    }
    return set;
}

// A null position gives an empty set, the case of a missing required role.
std::shared_ptr<HostOverlayKnobs> positionSet(const KnobIPtr& position) {
    auto set = std::make_shared<HostOverlayKnobsPosition>();
    if (position) set->addKnob(position, HostOverlayKnobsPosition::ePositionKnobPosition);
    return set;
}

TEST(HostOverlayParams, AreValidWhenEveryRequiredRoleHasItsTypeAndDimension) {
    using T = HostOverlayKnobsTransform;
    // A role that may be left out must still have the right type when it is there: the set without
    // an invert flag is valid, the one with a double in that role is not. For the required roles
    // the type and the dimension both count, so two integers fail as a position just as one double
    // does.
    const struct {
        const char* what;
        std::shared_ptr<HostOverlayKnobs> set;
        bool isValid;
    } cases[] = {
        {"transform without the optional roles", transformSet(), true},
        {"transform with an interactive flag", transformSet({{T::eTransformKnobInteractive,
                                                              KnobFactory::createKnob<KnobBool>(nullptr, "live")}}),
         true},
        {"transform without its center", transformSet({{T::eTransformKnobCenter, nullptr}}), false},
        {"transform with a one-dimensional scale",
         transformSet({{T::eTransformKnobScale, KnobFactory::createKnob<KnobDouble>(nullptr, "scale")}}), false},
        {"transform with a double as its invert flag",
         transformSet({{T::eTransformKnobInvert, KnobFactory::createKnob<KnobDouble>(nullptr, "invert")}}), false},
        {"position of two doubles", positionSet(KnobFactory::createKnob<KnobDouble>(nullptr, "p", 2)), true},
        {"position of one double", positionSet(KnobFactory::createKnob<KnobDouble>(nullptr, "p")), false},
        {"position of two integers", positionSet(KnobFactory::createKnob<KnobInt>(nullptr, "p", 2)), false},
        {"position without a parameter", positionSet(nullptr), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set->checkHostOverlayValid(), c.isValid) << c.what;
        // Asking must not change the set: the second answer has to agree with the first.
        EXPECT_EQ(c.set->checkHostOverlayValid(), c.isValid) << c.what << ", asked again";
    }
}

TEST(HostOverlayParams, KeepTheFirstParameterOfARole) {
    HostOverlayKnobsPosition set;
    EXPECT_EQ(set.getFirstKnob(), nullptr);
    const KnobIPtr first = KnobFactory::createKnob<KnobDouble>(nullptr, "first", 2);
    const KnobIPtr live = KnobFactory::createKnob<KnobBool>(nullptr, "live");
    // The flag is added before the position, yet getFirstKnob is expected to return the position
    // below, so it does not go by the order of adding.
    set.addKnob(live, HostOverlayKnobsPosition::ePositionKnobInteractive);
    set.addKnob(first, HostOverlayKnobsPosition::ePositionKnobPosition);
    // Has one dimension where a position needs two. Had it replaced the first knob, the set would
    // no longer be valid at the end.
    set.addKnob(KnobFactory::createKnob<KnobDouble>(nullptr, "second"), HostOverlayKnobsPosition::ePositionKnobPosition);
    EXPECT_EQ(set.getKnob(HostOverlayKnobsPosition::ePositionKnobPosition), first);
    EXPECT_EQ(set.getFirstKnob(), first);
    EXPECT_TRUE(set.checkHostOverlayValid());
}

}  // namespace
}  // namespace Ombrix::Test
