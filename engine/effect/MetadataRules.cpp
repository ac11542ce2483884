/*
 * Works out the format of a node's inputs and output, where index -1 stands for the output.
 * deriveDefaultMetadata() takes a snapshot of what is connected and fills the metadata from
 * scratch out of it. checkMetadata() then adjusts metadata in place to what the node supports, and
 * gives the node warnings about conversions and mismatches among its inputs. Both read the formats
 * that the connected effects report, so those have to be up to date first.
 */
#include "engine/effect/MetadataRules.h"

#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/image/PixelDepth.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// In frames per second: 23.976 and 24 differ by 0.024 and count as different, 29.97 and 29.975 do
// not.
constexpr double kFrameRateTolerance = 0.01;

/// What arrives on one input, or what stands in for it when nothing is connected.
struct InputStream {
    EffectInstancePtr source;
    bool isOptional = false;
    // These defaults also describe the inputs as a whole when none is connected, see
    // richestInput().
    int nComps = 4;
    ImageBitDepthEnum depth = eImageBitDepthFloat;
    ImagePremultiplicationEnum premult = eImagePremultiplicationPremultiplied;
};

int closestComponentCount(const EffectInstance& effect, int inputNb, int nComps) {
    return effect.getNode()->findClosestSupportedChannelCount(inputNb, nComps);
}

std::vector<InputStream> describeInputs(const EffectInstance& effect) {
    std::vector<InputStream> inputs(effect.getNInputs());
    int mainComps = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        InputStream& input = inputs[i];
        input.source = effect.getInput(i);
        input.isOptional = effect.isInputOptional(i);
        // The first connected, required input that reports a count above zero sets the count for
        // unconnected ones. This needs a pass of its own, because an unconnected input may come
        // before it: with input 0 empty and a required input 1 of 3 components, input 0 is offered
        // 3 as well.
        if (input.source && !input.isOptional && mainComps == 0) mainComps = input.source->getMetadataNComps(-1);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        InputStream& input = inputs[i];
        const int offered = input.source ? input.source->getMetadataNComps(-1) : mainComps;
        // With nothing offered, or no supported count found, the input stays at the default of 4.
        const int accepted = offered > 0 ? closestComponentCount(effect, i, offered) : 0;
        if (accepted > 0) input.nComps = accepted;
        if (!input.source) continue;
        input.depth = input.source->getBitDepth(-1);
        input.premult = input.source->getPremult();
    }
    return inputs;
}

/// The most components and the deepest samples among the connected inputs.
InputStream richestInput(const std::vector<InputStream>& inputs) {
    std::optional<InputStream> richest;
    for (const InputStream& input : inputs) {
        if (!input.source) continue;
        if (!richest) richest = input;
        // Components and depth are maximised separately and may come from different inputs: 4
        // components of 8 bits and 1 component of 32 bits give 4 components of 32 bits. The other
        // members remain those of the first connected input.
        richest->nComps = std::max(richest->nComps, input.nComps);
        // Compares sizes only, so of two depths of equal size the earlier one stays.
        if (getSizeOfForBitDepth(input.depth) > getSizeOfForBitDepth(richest->depth)) richest->depth = input.depth;
    }
    return richest.value_or(InputStream());
}

ImagePremultiplicationEnum outputPremult(const std::vector<InputStream>& inputs, int outputComps) {
    std::optional<ImagePremultiplicationEnum> premult;
    for (const InputStream& input : inputs) {
        // Only inputs with four components that are not opaque count. An unconnected one counts
        // only while no earlier input has had a say.
        const bool hasSay =
            input.nComps == 4 && input.premult != eImagePremultiplicationOpaque && (!premult || input.source);
        // Premultiplied is final once found, so a connected unpremultiplied input followed by a
        // connected premultiplied one gives premultiplied. An empty optional compares unequal,
        // which lets the first value in.
        if (hasSay && premult != eImagePremultiplicationPremultiplied) premult = input.premult;
    }
    const bool hasAlpha = outputComps == 4 || outputComps == 1;
    // No input had a say, so the output's own components decide: 1 or 4 include alpha, other
    // counts are opaque.
    return premult.value_or(hasAlpha ? eImagePremultiplicationPremultiplied : eImagePremultiplicationOpaque);
}

RectI outputFormat(const std::vector<InputStream>& inputs, const RectI& projectFormat) {
    // Connected required inputs come before optional ones, whatever their numbers.
    for (const bool optional : {false, true}) {
        for (const InputStream& input : inputs) {
            if (input.source && input.isOptional == optional) return input.source->getOutputFormat();
        }
    }
    return projectFormat;
}

void derivePixelAspectRatios(const EffectInstance& effect, const std::vector<InputStream>& inputs, double projectPar,
                             NodeMetadata& metadata) {
    const auto first = std::find_if(inputs.begin(), inputs.end(), [](const InputStream& in) { return in.source; });
    const double par = first != inputs.end() ? first->source->getAspectRatio(-1) : projectPar;
    // The cast matters: compared with an unsigned size, -1 would turn into a huge number and the
    // loop would not run at all.
    for (int i = -1; i < static_cast<int>(inputs.size()); ++i) metadata.setPixelAspectRatio(i, par);
    // With nothing connected, an effect that handles several ratios keeps its own for the output
    // instead of the project's.
    if (first == inputs.end() && effect.supportsMultipleClipPARs()) {
        metadata.setPixelAspectRatio(-1, effect.getAspectRatio(-1));
    }
}

void deriveClipFormats(const EffectInstance& effect, const std::vector<InputStream>& inputs, NodeMetadata& metadata) {
    const NodePtr node = effect.getNode();
    const InputStream richest = richestInput(inputs);
    const ImageBitDepthEnum outputDepth = node->getClosestSupportedBitDepth(richest.depth);
    for (int i = -1; i < static_cast<int>(inputs.size()); ++i) {
        // The output and the optional inputs take the richest format, while a required input keeps
        // its own component count. With required inputs of 3 and 4 components, the output gets the
        // supported count closest to 4 and the first input stays at 3. Testing for -1 first also
        // keeps that index away from the vector.
        const bool followsOutput = i == -1 || inputs[i].isOptional;
        const bool hasOwnDepth = !followsOutput && effect.supportsMultipleClipDepths();
        metadata.setNComps(i, followsOutput ? closestComponentCount(effect, i, richest.nComps) : inputs[i].nComps);
        metadata.setBitDepth(i, hasOwnDepth ? node->getClosestSupportedBitDepth(inputs[i].depth) : outputDepth);
        metadata.setComponentsType(i, ImagePlaneDesc::getRGBAComponents().getPlaneID());
    }
}

void clampToSupportedFormats(const EffectInstance& effect, const Node& node, NodeMetadata& metadata) {
    // Three components carry no alpha, and a single one is alpha alone, so neither leaves a choice
    // of premultiplication.
    if (metadata.getNComps(-1) == 3) metadata.setOutputPremult(eImagePremultiplicationOpaque);
    if (metadata.getNComps(-1) == 1) metadata.setOutputPremult(eImagePremultiplicationPremultiplied);
    // Starts at the output, because its depth must be settled before the inputs copy it below.
    for (int i = -1; i < node.getNInputs(); ++i) {
        metadata.setBitDepth(i, node.getClosestSupportedBitDepth(metadata.getBitDepth(i)));
        if (i >= 0 && !effect.supportsMultipleClipDepths()) metadata.setBitDepth(i, metadata.getBitDepth(-1));
        // Planes other than colour keep their component count.
        if (ImagePlaneDesc::isColorPlane(metadata.getComponentsType(i))) {
            metadata.setNComps(i, closestComponentCount(effect, i, metadata.getNComps(i)));
        }
    }
}

/// True when an input had a ratio other than the output's.
bool alignPixelAspectRatios(int nInputs, NodeMetadata& metadata) {
    const double outputPar = metadata.getPixelAspectRatio(-1);
    bool differed = false;
    for (int i = 0; i < nInputs; ++i) {
        // The comparison is exact and has to come before the ratio is overwritten.
        differed |= metadata.getPixelAspectRatio(i) != outputPar;
        metadata.setPixelAspectRatio(i, outputPar);
    }
    return differed;
}

QString depthWarning(const Node& node, const std::map<int, EffectInstancePtr>& sources, const NodeMetadata& metadata) {
    const auto describe = [](const Node& owner, ImageBitDepthEnum depth) {
        return owner.getLabel_mt_safe() + " (" + Image::getDepthString(depth) + ")";
    };
    std::string conversions;
    // The map is ordered by input number, and so are the lines of the warning.
    for (const auto& [inputNb, source] : sources) {
        const ImageBitDepthEnum from = source->getBitDepth(-1);
        const ImageBitDepthEnum to = metadata.getBitDepth(inputNb);
        // Compares what the source delivers with what this node will read, and lists only
        // conversions that lose precision.
        if (Image::isBitDepthConversionLossy(from, to)) {
            conversions += describe(*source->getNode(), from) + " ----> " + describe(node, to) + '\n';
        }
    }
    if (conversions.empty()) return {};
    return EffectInstance::tr(
               "This nodes converts higher bit depths images from its inputs to work. As a result of this process, "
               "the quality of the images is degraded. The following conversions are done:") +
           '\n' + QString::fromStdString(conversions);
}

QString frameRateWarning(const std::map<int, EffectInstancePtr>& sources) {
    const bool differ = std::any_of(sources.begin(), sources.end(), [&](const auto& entry) {
        // Each rate is compared with that of the first connected input, not with the others: 24,
        // 24.008 and 23.992 give no warning. A single input is compared with itself and passes.
        return std::abs(entry.second->getFrameRate() - sources.begin()->second->getFrameRate()) > kFrameRateTolerance;
    });
    if (!differ) return {};
    return EffectInstance::tr(
        "One or multiple inputs have a frame rate different of the output. It is not handled correctly by this node. "
        "To remove this warning make sure all inputs have the same frame-rate, either by adjusting project settings "
        "or the upstream Read node.");
}

QString pixelAspectWarning() {
    return EffectInstance::tr(
        "One or multiple input have a pixel aspect ratio different of the output. It is not handled correctly by this "
        "node and may yield unwanted results. Please adjust the pixel aspect ratios of the inputs so that they match "
        "by using a Reformat node.");
}

}  // namespace

void deriveDefaultMetadata(const EffectInstance& effect, NodeMetadata& metadata) {
    const std::vector<InputStream> inputs = describeInputs(effect);
    Format projectFormat;
    effect.getApp()->getProject()->getProjectDefaultFormat(&projectFormat);

    double frameRate = effect.getApp()->getProjectFrameRate();
    for (const InputStream& input : inputs) {
        // The fastest stream wins: a project at 24 with inputs at 25 and 30 gives 30, and slower
        // inputs do not lower the project's rate.
        if (input.source) frameRate = std::max(frameRate, input.source->getFrameRate());
    }

    // Must precede the setters, which write into the slots that this makes for the inputs.
    metadata.clearAndResize(inputs.size());
    metadata.setOutputFrameRate(frameRate);
    metadata.setOutputFielding(eImageFieldingOrderNone);
    metadata.setIsFrameVarying(effect.getNode()->hasAnimatedKnob());
    metadata.setIsContinuous(false);
    derivePixelAspectRatios(effect, inputs, projectFormat.getPixelAspectRatio(), metadata);
    deriveClipFormats(effect, inputs, metadata);
    // Reads the output's component count, so it has to follow deriveClipFormats().
    metadata.setOutputPremult(outputPremult(inputs, metadata.getNComps(-1)));
    metadata.setOutputFormat(outputFormat(inputs, projectFormat));
}

void checkMetadata(const EffectInstance& effect, NodeMetadata& metadata) {
    const NodePtr node = effect.getNode();
    clampToSupportedFormats(effect, *node, metadata);
    // An effect that supports several ratios skips the alignment altogether, so its inputs keep
    // their own.
    const bool ratiosDiffered =
        !effect.supportsMultipleClipPARs() && alignPixelAspectRatios(node->getNInputs(), metadata);

    std::map<int, EffectInstancePtr> sources;
    for (int i = 0; i < node->getNInputs(); ++i) {
        if (const EffectInstancePtr source = effect.getInput(i)) sources[i] = source;
    }
    // All three kinds are passed each time, with an empty text where there is nothing to say. The
    // ratio warning also needs two connected inputs, since the alignment counts unconnected ones
    // too.
    node->setStreamWarnings({
        {Node::eStreamWarningBitDepth, depthWarning(*node, sources, metadata)},
        {Node::eStreamWarningFrameRate,
         effect.supportsMultipleClipFrameRates() ? QString() : frameRateWarning(sources)},
        {Node::eStreamWarningPixelAspectRatio, ratiosDiffered && sources.size() > 1 ? pixelAspectWarning() : QString()},
    });
}

}  // namespace Ombrix
