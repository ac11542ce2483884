/*
 * Gives script tests a node with a known set of parameters and turns raw handles of the scripting
 * API into owned ones. A test makes the node with makeControls, changes it through paramOf or a
 * scripting Effect, and checks the outcome on the engine side through the knob pointers of
 * ControlsEffect. Those pointers are empty until initializeKnobs has run. The effect also counts
 * its evaluate calls, so a test can compare the counter before and after a change.
 */
#pragma once

#include <memory>

#include "engine/effect/BuiltinEffect.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/scripting/Api.h"
#include "tests/support/EngineTest.h"

namespace Ombrix::Test {

/// A plug-in with one parameter of each kind that scripts handle, all declared by the plug-in, and two inputs that
/// share the label "Source".
class ControlsEffect : public BuiltinEffect<OutputEffectInstance> {
public:
    explicit ControlsEffect(const NodePtr& node)
        : BuiltinEffect(node, {"test.Controls", "Controls", "Parameters for script tests."}) {}

    int getNInputs() const override { return 2; }
    std::string getInputLabel(int) const override { return "Source"; }
    bool isInputOptional(int) const override { return true; }
    bool getCreateChannelSelectorKnob() const override { return true; }
    // The area is the same 32 by 16 at whatever time, scale and view is asked for.
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 32, 16);
        return eStatusOK;
    }
    /// Black, so that a writer downstream has pixels to take.
    StatusEnum render(const RenderActionArgs& args) override {
        for (const auto& [plane, image] : args.outputPlanes) image->fillZero(args.roi);
        return eStatusOK;
    }

    /// How many times a change asked for a new render.
    int evaluations = 0;
    // Counts before it forwards, so a call counts whatever its flags are and the base class still
    // gets it.
    void evaluate(bool isSignificant, bool refreshMetadata) override {
        ++evaluations;
        BuiltinEffect::evaluate(isSignificant, refreshMetadata);
    }

    void initializeKnobs() override {
        PageBuilder page(*this, "controls", "Controls");
        count = page.add<KnobInt>("count", "Count", {}, kKnobAnimated);
        // The range of 0 to 10 makes clamping visible: a raw value of 15 reads back as 10.
        count->setMinimum(0);
        count->setMaximum(10);
        offset = page.add<KnobInt>("offset", "Offset", {}, kKnobAnimated, 2);
        size = page.add<KnobDouble>("size", "Size", {}, kKnobAnimated);
        translate = page.add<KnobDouble>("translate", "Translate", {}, kKnobAnimated, 3);
        matrix = page.add<KnobDouble>("matrix", "Matrix", {}, kKnobAnimated, 4);
        tint = page.add<KnobColor>("tint", "Tint", {}, kKnobAnimated, 3);
        fill = page.add<KnobColor>("fill", "Fill", {}, kKnobAnimated, 4);
        mode = page.add<KnobChoice>("mode", "Mode");
        // The order gives the indices that tests rely on: red 0, green 1, blue 2.
        mode->populateChoices({ChoiceOption("red"), ChoiceOption("green"), ChoiceOption("blue")});
        enabled = page.add<KnobBool>("enabled", "Enabled", {}, kKnobAnimated);
        text = page.add<KnobString>("text", "Text");
        // The last argument gives three curves, so curve indices run from 0 to 2.
        curves = page.add<KnobParametric>("curves", "Curves", {}, 0, 3);
        press = page.add<KnobButton>("press", "Press");
        options = page.add<KnobGroup>("options", "Options");
        inner = page.create<KnobInt>("inner", "Inner");
        options->addKnob(inner);
        layers = page.add<KnobLayers>("layers", "Layers");
    }

    KnobIntPtr count, offset, inner;
    KnobDoublePtr size, translate, matrix;
    KnobColorPtr tint, fill;
    KnobChoicePtr mode;
    KnobBoolPtr enabled;
    KnobStringPtr text;
    KnobParametricPtr curves;
    KnobButtonPtr press;
    KnobGroupPtr options;
    KnobLayersPtr layers;
};

class ScriptingTest : public EngineTest {
protected:
    /// A node of ControlsEffect and its effect.
    NodePtr makeControls(const NodeCollectionPtr& group = {}) { return createNode<ControlsEffect>(group); }
    // Dereferences without a check, so the node must hold a ControlsEffect.
    static ControlsEffect& controls(const NodePtr& node) { return *effectOf<ControlsEffect>(node); }

    /// The handle of a node's parameter, of the class that scripts get.
    template <class Wrapper>
    static std::unique_ptr<Wrapper> paramOf(const NodePtr& node, const char* name) {
        // The caller owns the handle, which outlives the temporary Effect it came from. If it is
        // of another class than Wrapper, the cast gives null and the handle is deleted here, since
        // nothing else would free it. A null handle passes through both steps unharmed and gives
        // an empty result.
        Scripting::Param* param = Scripting::Effect(node).getParam(name);
        auto* typed = dynamic_cast<Wrapper*>(param);
        if (!typed) delete param;
        return std::unique_ptr<Wrapper>(typed);
    }

    std::unique_ptr<Scripting::App> scriptApp() const { return std::make_unique<Scripting::App>(app()); }
};

/// Owns the handles that a list holds.
template <class T>
std::vector<std::unique_ptr<T>> owned(const std::list<T*>& list) {
    // Takes over the pointers while the list keeps its copies, so calling this twice on one list
    // would delete the handles twice.
    return std::vector<std::unique_ptr<T>>(list.begin(), list.end());
}

}  // namespace Ombrix::Test
