/*
 * Passes its input's image on unchanged in content, and lets the user render a frame range through
 * the node ahead of time. The caching itself does not happen here: the class only tells the engine
 * that its output should be kept, and render() supplies the pixels to keep. The range choice
 * steers both the visibility of the manual frame fields and the answer of getFrameRange(). The
 * pre-cache button submits the node itself as a writer. initializeKnobs() has to run before the
 * other methods, because they use the knobs without a null check.
 */
#include "engine/nodes/utility/DiskCacheNode.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/Version.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/types/PageBuilder.h"

namespace Ombrix {

namespace {

/// The options of "frameRange".
enum FrameRangeSource { kInputRange, kProjectRange, kManualRange };

BuiltinIdentity diskCacheIdentity() {
    const QString description = DiskCacheNode::tr(
        "This node caches all images of the connected input node onto the disk with full 32bit floating point raw "
        "data. When an image is found in the cache, %1 will then not request the input branch to render out that "
        "image. The DiskCache node only caches full images and does not split up the images in chunks.  The DiskCache "
        "node is useful if working with a large and complex node tree: this allows to break the tree into smaller "
        "branches and cache any branch that you're no longer working on. The cached images are saved by default in "
        "the same directory that is used for the viewer cache but you can set its location and size in the "
        "preferences. A solid state drive disk is recommended for efficiency of this node. By default all images that "
        "pass into the node are cached but they depend on the zoom-level of the viewer. For convenience you can cache "
        "a specific frame range at scale 100% much like a writer node would do.\nWARNING: The DiskCache node must be "
        "part of the tree when you want to read cached data from it.");
    // The %1 in the translated text is filled in here, so a translation has to keep that marker
    // for the application name to appear.
    return {kPluginIdDiskCache, "DiskCache", description.arg(kApplicationName).toStdString()};
}

}  // namespace

DiskCacheNode::DiskCacheNode(const NodePtr& node) : BuiltinEffect(node, diskCacheIdentity()) {}

void DiskCacheNode::initializeKnobs() {
    PageBuilder page(*this, "Controls", tr("Controls"));
    // The entries must stay in the order of FrameRangeSource, since the knob's value is compared
    // directly with those enumerators. Index 2, for instance, is read as kManualRange.
    _frameRange = page.add<KnobChoice>("frameRange", tr("Frame range"), {}, kKnobNoRender);
    _frameRange->populateChoices(
        {ChoiceOption("Input frame range"), ChoiceOption("Project frame range"), ChoiceOption("Manual")});

    // Both frame fields start hidden and appear once knobChanged() sees the manual choice. The
    // kKnobNoRender trait is shared by all the controls of this node: they decide which frames to
    // render, not what a frame looks like.
    const auto addFrame = [&page](const char* name, const QString& label, int defaultFrame, unsigned traits) {
        KnobIntPtr frame = page.add<KnobInt>(name, label, {}, kKnobNoRender | kKnobHidden | traits);
        frame->disableSlider();
        frame->setDefaultValue(defaultFrame);
        return frame;
    };
    _firstFrame = addFrame("firstFrame", tr("First Frame"), 1, kKnobSameLine);
    _lastFrame = addFrame("LastFrame", tr("Last Frame"), 100, 0);
    _preRender = page.add<KnobButton>(
        "preRender", tr("Pre-cache"),
        tr("Cache the frame range specified by rendering images at zoom-level 100% only."), kKnobNoRender);
}

bool DiskCacheNode::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                                bool /*originatedFromMainThread*/) {
    // Hiding a field does not reset it, so manual frames survive a switch to another range and
    // back.
    if (knob == _frameRange.get()) {
        const bool isManual = _frameRange->getValue() == kManualRange;
        _firstFrame->setSecret(!isManual);
        _lastFrame->setSecret(!isManual);
    } else if (knob == _preRender.get()) {
        AppInstance::RenderWork work;
        // The node acts as its own writer, with a step of 1 so that no frame between the ends is
        // skipped.
        work.writer = this;
        work.frameStep = 1;
        getApp()->startWritersRendering(false, {work});
    } else {
        // False reports that the knob is none of those handled here.
        return false;
    }
    return true;
}

void DiskCacheNode::getFrameRange(double* first, double* last) {
    switch (_frameRange->getValue()) {
        case kInputRange:
            // Without an input, neither *first nor *last is written, so the caller's initial
            // values stand.
            if (const EffectInstancePtr input = getInput(0)) input->getFrameRange_public(input->getHash(), first, last);
            break;
        case kProjectRange:
            getApp()->getFrameRange(first, last);
            break;
        case kManualRange:
            *first = _firstFrame->getValue();
            *last = _lastFrame->getValue();
            break;
    }
}

StatusEnum DiskCacheNode::render(const RenderActionArgs& args) {
    // Only the first output plane is filled, and the list must not be empty.
    const auto& [plane, output] = args.outputPlanes.front();
    GetImageArgs request;
    request.time = args.time;
    request.scale = args.requestedScale;
    request.view = args.view;
    request.layer = plane;
    request.mapToClipPrefs = false;
    // The source has to arrive at the mipmap level of the output, because the copy below works
    // pixel for pixel and does no scaling. The level check after the fetch enforces this.
    request.dontUpscale = true;
    const ImagePtr source = getInput(0) ? getImage(request) : nullptr;
    if (!source) return eStatusFailed;
    if (source->getMipMapLevel() != output->getMipMapLevel())
        throw std::runtime_error("Host gave image with wrong scale");

    // The source may be smaller than the requested area. With a roi spanning x 0 to 100 and a
    // source that ends at 80, the columns from 80 on would keep whatever the buffer held. Clearing
    // must come before the copy, or it would wipe the copied pixels.
    if (!source->getBounds().contains(args.roi)) output->fillZero(args.roi);
    if (source->getComponents() == output->getComponents() && source->getBitDepth() == output->getBitDepth()) {
        // The bitmap is taken into account only if both images have one.
        output->pasteFrom(*source, args.roi, source->usesBitMap() && output->usesBitMap());
    } else {
        const AppInstancePtr app = getApp();
        // Differing components or depth need a conversion, and each side gets the project's
        // default colour space for its own bit depth.
        source->convertToFormat(args.roi, app->getDefaultColorSpaceForBitDepth(source->getBitDepth()),
                                app->getDefaultColorSpaceForBitDepth(output->getBitDepth()), 3, true, false,
                                output.get());
    }
    return eStatusOK;
}

}  // namespace Ombrix
