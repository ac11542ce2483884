#pragma once

#include <gtest/gtest.h>

#include "engine/app/CreateNodeArgs.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/render/MergeOperators.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// A stand-in for the plug-ins that the items' internal nodes are made of, under their identifiers. It passes its
/// first input through.
class StandInEffect : public TestEffect {
public:
    StandInEffect(const NodePtr& node, std::string id, int nInputs, int maskInput)
        : TestEffect(node, "StandIn", nInputs), _id(std::move(id)), _maskInput(maskInput) {}

    std::string getPluginID() const override { return _id; }
    bool isInputMask(int inputNb) const override { return inputNb == _maskInput; }

    void initializeKnobs() override {
        TestEffect::initializeKnobs();
        if (_id == "kelvo.openfx.timeOffset" || _id == "kelvo.openfx.FrameHold") {
            const char* name = _id == "kelvo.openfx.timeOffset" ? "timeOffset" : "firstFrame";
            KnobFactory::createKnob<KnobInt>(this, name)->setName(name);
        }
        if (_id == "kelvo.cimg.CImgBlur") KnobFactory::createKnob<KnobDouble>(this, "size", 2)->setName("size");
        if (_id != "kelvo.openfx.MergePlugin") return;
        const auto operation = KnobFactory::createKnob<KnobChoice>(this, "Operation");
        operation->setName("operation");
        std::vector<ChoiceOption> operators;
        getMergeOperatorChoices(&operators);
        operation->populateChoices(operators);
        // As the plug-in declares it: a menu that does not animate.
        operation->setAnimationEnabled(false);
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override { return readInput(0, args); }

private:
    std::string _id;
    int _maskInput;
};

/// The node that owns a roto context.
class RotoHostEffect : public TestEffect {
public:
    explicit RotoHostEffect(const NodePtr& node) : TestEffect(node, "RotoHost", 1) {}

    bool isRotoPaintEffect() const override { return true; }
    std::shared_ptr<RotoContextI> createRotoContext() override { return RotoContext::create(getNode()); }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override { return readInput(0, args); }
};

/// The plug-ins that items make their nodes of, with the mask input of each (-1 for none).
inline constexpr std::pair<const char*, int> kStandIns[] = {
    {"kelvo.openfx.RotoPlugin", -1},      {"kelvo.openfx.MergePlugin", 2}, {"kelvo.openfx.ConstantPlugin", -1},
    {"kelvo.openfx.TransformPlugin", -1}, {"kelvo.openfx.timeOffset", -1}, {"kelvo.openfx.FrameHold", -1},
    {"kelvo.cimg.CImgBlur", -1}};
inline constexpr int kStandInCount = sizeof(kStandIns) / sizeof(kStandIns[0]);

template <int I>
EffectInstancePtr buildStandIn(const NodePtr& node) {
    const int mask = kStandIns[I].second;
    return std::make_shared<StandInEffect>(node, kStandIns[I].first, mask >= 0 ? 3 : 1, mask);
}

/// A running engine with a roto node whose items can make their internal nodes.
class RotoModelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerStandIns(std::make_integer_sequence<int, kStandInCount>());
        // The scripting side's accessor of a node's roto context, which this model does not bring.
        runPython(
            "import OmbrixEngine\nif not hasattr(OmbrixEngine.Effect, 'getRotoContext'):\n"
            "    OmbrixEngine.Effect.getRotoContext = lambda self: None\n");
        rotoNode = createNode<RotoHostEffect>();
        context = rotoNode->getRotoContext();
        ASSERT_TRUE(context);
    }

    template <int... I>
    void registerStandIns(std::integer_sequence<int, I...>) {
        (registerBuilder(&buildStandIn<I>), ...);
    }

    void TearDown() override {
        context.reset();
        rotoNode.reset();
        EngineTest::TearDown();
    }

    RotoLayerPtr base() const { return context->getLayers().front(); }

    /// The position of point `index` at `time`, from the copy that renders read.
    static Point position(const BezierPtr& shape, int index, double time, bool gui = false) {
        Point p;
        shape->getControlPointAtIndex(index)->getPositionAtTime(gui, time, ViewIdx(0), &p.x, &p.y);
        return p;
    }
    static Point featherPosition(const BezierPtr& shape, int index, double time) {
        Point p;
        shape->getFeatherPointAtIndex(index)->getPositionAtTime(false, time, ViewIdx(0), &p.x, &p.y);
        return p;
    }
    static Point left(const BezierPtr& shape, int index, double time) {
        Point p;
        shape->getControlPointAtIndex(index)->getLeftBezierPointAtTime(false, time, ViewIdx(0), &p.x, &p.y);
        return p;
    }
    static Point right(const BezierPtr& shape, int index, double time) {
        Point p;
        shape->getControlPointAtIndex(index)->getRightBezierPointAtTime(false, time, ViewIdx(0), &p.x, &p.y);
        return p;
    }

    /// A static, closed square of side 10 from (0, 0) to (10, 10), counter-clockwise, made with auto-keying off.
    BezierPtr staticSquare() {
        context->setAutoKeyingEnabled(false);
        const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
        shape->addControlPoint(10, 0, 0);
        shape->addControlPoint(10, 10, 0);
        shape->addControlPoint(0, 10, 0);
        shape->setCurveFinished(true);
        return shape;
    }

    NodePtr rotoNode;
    RotoContextPtr context;
};

}  // namespace Ombrix::Test
