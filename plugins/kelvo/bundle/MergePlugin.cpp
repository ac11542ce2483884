// "kelvo.openfx.MergePlugin": the A inputs composited onto B, one after the other, by the chosen operator.
#include <vector>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/kernels/Merge.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// Counts B and the mask too, which leaves 62 A inputs.
constexpr int kInputCount = 64;
constexpr int kMaskInput = 2;
// An index into the kernels' list of operators. The defaults of the operation and of the sublabel
// both come from it, so they agree; it has to be changed if that list is reordered.
constexpr int kOverIndex = 28;

/// Input i: 0 "B", 1 "A", 2 "Mask", then "A2", "A3", ...
std::string inputName(int i) {
    if (i == 0) return "B";
    if (i == 1) return "A";
    if (i == kMaskInput) return "Mask";
    // The mask takes index 2, so the numbers lag by one: input 3 is "A2" and input 63 is "A62".
    return "A" + std::to_string(i - 1);
}

// Input 0 is the base, the mask has a fixed index, and the other connected inputs become layers in
// index order. Render gathers them into views and leaves the compositing of each row to
// mergeImageRow.
class Merge : public fx::ImageEffect {
public:
    explicit Merge(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          operation_(fetchParam("operation")),
          mix_(fetchParam("mix")),
          sublabel_(fetchParam(kOmbrixOfxParamStringSublabelName)) {
        // The position in inputs_ is the index that inputName takes, so inputs_[0] is B and
        // inputs_[kMaskInput] the mask. The methods below rely on it.
        for (int i = 0; i < kInputCount; ++i) inputs_.push_back(fetchClip(inputName(i)));
    }

    void render(const fx::RenderArguments& args) override {
        const int op = operation_.getInt(args.time);
        // Checked before anything is fetched, since the index is later cast to MergeOperator, and
        // a cast does not check that an enumerator exists.
        if (op < 0 || op >= kMergeOperatorCount)
            throw fx::Failure("Merge: no operator has the index " + std::to_string(op));
        const double mix = mix_.getDouble(args.time);
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Merge");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);

        std::unique_ptr<fx::Image> b = fetch(inputs_[0], args.time), mask;
        if (inputs_[kMaskInput].connected()) mask = inputs_[kMaskInput].fetchImage(args.time);
        // Keeps the A images alive: the layers hold only views into them, so held must last until
        // the bands are done.
        std::vector<std::unique_ptr<fx::Image>> held;
        std::vector<MergeLayer> layers;
        for (int i = 1; i < kInputCount; ++i) {
            // An A that holds nothing is left out, rather than merged as transparent black. One that holds
            // nothing within this window is merged as transparent black, so that every tile gives what the whole
            // frame gives.
            if (i == kMaskInput || !inputs_[i].connected() || isEmpty(inputs_[i].regionOfDefinition(args.time)))
                continue;
            auto a = inputs_[i].fetchImage(args.time);
            // Pushed even when the fetch gave no image, in which case the layer is a null view.
            layers.push_back({constView(a.get())});
            held.push_back(std::move(a));
        }
        const ConstImage bView = constView(b.get()), maskView = constView(mask.get());
        // Depends on the connection and not on whether an image came. A connected mask without an
        // image is passed on as a null view, while an unconnected one is passed as a null pointer,
        // meaning no mask at all.
        const bool masked = inputs_[kMaskInput].connected();
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Room for two RGBA rows of the window, 8 floats a pixel: a width of 100 takes 800. It
            // belongs to the band, so bands do not disturb each other.
            std::vector<float> scratch(8 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y)
                mergeImageRow(static_cast<MergeOperator>(op), bView, layers.data(), int(layers.size()),
                              masked ? &maskView : nullptr, mix, dst, y, window.x1, window.x2, scratch.data());
        });
    }

    /// B itself when nothing is mixed in or no A is connected.
    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        bool anyA = false;
        // Stops at the first A found. The mask is skipped, as a mask alone gives nothing to
        // composite.
        for (int i = 1; i < kInputCount && !anyA; ++i) anyA = i != kMaskInput && inputs_[i].connected();
        if (anyA && mix_.getDouble(args.time) != 0) return false;
        clip = inputName(0);
        time = args.time;
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // Starting from an empty rectangle is harmless, because unite ignores empty ones. The mask
        // is left out, so a large mask does not enlarge the result.
        rod = {0, 0, 0, 0};
        for (int i = 0; i < kInputCount; ++i)
            if (i != kMaskInput && inputs_[i].connected()) rod = unite(rod, inputs_[i].regionOfDefinition(args.time));
        return true;
    }

    void getRegionsOfInterest(const fx::TimeAndScale&, const OfxRectD& region, fx::RegionsOfInterest& rois) override {
        // Every input, the mask included, is needed just where the output is, as mergeImageRow
        // works on the same row and span in all of them.
        for (const fx::Clip& clip : inputs_) rois.set(clip.name(), region);
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        prefs.setOutputPremultiplication(kOfxImageAlphaPremultiplied);
        // The output is RGBA even if the inputs are RGB or alpha. The mask's name below has to
        // stay the one inputName gives for kMaskInput.
        prefs.setComponents(kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
        prefs.setComponents("Mask", kOfxImageComponentAlpha);
        return true;
    }

    void changedParam(const fx::ChangeArguments& args, const std::string& name) override {
        // Keeps the sublabel in step with the operator chosen. The sublabel is described with
        // evaluateOnChange(false), so writing it does not ask for a new render.
        if (name == "operation") sublabel_.setString(mergeOperatorName(operation_.getInt(args.time)));
    }

private:
    std::unique_ptr<fx::Image> fetch(const fx::Clip& clip, double time) const {
        return clip.connected() ? clip.fetchImage(time) : nullptr;
    }

    fx::Clip output_;
    std::vector<fx::Clip> inputs_;
    fx::Param operation_, mix_, sublabel_;
};

class MergeFactory : public fx::PluginFactory {
public:
    MergeFactory() : PluginFactory("kelvo.openfx.MergePlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Merge", "Merge", "Composites the A inputs onto B, in order, by the operator chosen.",
                       {kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        for (int i = 0; i < kInputCount; ++i) {
            // All inputs are optional, B too, so the methods above test the connection before they
            // use a clip.
            auto clip = defineInput(desc, inputName(i), true);
            if (i == kMaskInput) clip.components({kOfxImageComponentAlpha}).isMask(true);
        }
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        std::vector<std::string> names, formulas;
        // An option's position in the menu is the operator's index, which render reads back with
        // getInt and casts. The options must therefore be listed in the kernels' order, with none
        // skipped.
        for (int op = 0; op < kMergeOperatorCount; ++op) {
            names.push_back(mergeOperatorName(op));
            formulas.push_back(mergeOperatorFormula(op));
        }
        auto operation = desc.defineParam(kOfxParamTypeChoice, "operation");
        operation.label("Operation")
            .hint("How each A input is composited onto the result so far, B first.")
            .options(names, formulas)
            .defaultInts({kOverIndex});
        auto mix = desc.defineParam(kOfxParamTypeDouble, "mix");
        mix.label("Mix").hint("0 keeps B, 1 the full composite.").defaultDoubles({1}).range(0, 1).displayRange(0, 1);
        // Secret, so it is not shown as a control; the effect writes it itself in changedParam.
        // Its default names the default operator, which is right until the first change.
        auto sublabel = desc.defineParam(kOfxParamTypeString, kOmbrixOfxParamStringSublabelName);
        sublabel.label("Sublabel")
            .secret(true)
            .animates(false)
            .evaluateOnChange(false)
            .defaultString(mergeOperatorName(kOverIndex));
        for (const auto* p : {&operation, &mix, &sublabel}) desc.addToPage(page, p->name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Merge>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeMergeFactory() {
    return std::make_unique<MergeFactory>();
}

}  // namespace Kelvo
