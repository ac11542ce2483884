// The roto-paint effect: its identity, inputs and actions. It renders the paint tree of its roto context and copies
// the result into its own planes.
#include "engine/roto/node/RotoPaint.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RectD.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/node/RotoPaintPrivate.h"

namespace Ombrix {

// The mask is the last input. The header's isInputMask() and getNInputs() write the same layout as
// the literals 10 and 11, so the three must change together: otherwise one input would be labelled
// "Mask" while another is treated as the mask.
constexpr int kMaskInput = 10;

// Null when the effect has no node or the node has no context, so callers test the result before
// they use it.
RotoContextPtr rotoContextOf(const EffectInstance& effect) {
    const NodePtr node = effect.getNode();
    return node ? node->getRotoContext() : nullptr;
}

EffectInstancePtr RotoPaint::BuildEffect(const NodePtr& node) { return std::make_shared<RotoPaint>(node, true); }

RotoPaint::RotoPaint(const NodePtr& node, bool isPaintByDefault)
    : RotoPaint(node, isPaintByDefault,
                {kPluginIdRotoPaint, "RotoPaint",
                 "RotoPaint is a vector based free-hand drawing node that helps for tasks such as rotoscoping, "
                 "matting, etc...",
                 kPluginGroupDraw}) {}

RotoPaint::RotoPaint(const NodePtr& node, bool isPaintByDefault, BuiltinIdentity identity)
    : BuiltinEffect(node, std::move(identity)), _imp(std::make_unique<Implementation>(isPaintByDefault)) {}

RotoPaint::~RotoPaint() = default;

bool RotoPaint::isDefaultBehaviourPaintContext() const { return _imp->isPaintByDefault; }

void RotoPaint::getPluginGrouping(std::list<std::string>* grouping) const { grouping->push_back(kPluginGroupDraw); }

// Input 0 is plain "Bg", so the numbering of the others starts at 2: input 1 gives "Bg2" and input
// 9 gives "Bg10".
std::string RotoPaint::getInputLabel(int inputNb) const {
    if (inputNb == 0) return "Bg";
    if (inputNb == kMaskInput) return "Mask";
    return "Bg" + std::to_string(inputNb + 1);
}

// The mask accepts alpha alone. The other inputs get RGBA, RGB and XY first and then alpha,
// appended to whatever `planes` already holds.
void RotoPaint::addAcceptedComponents(int inputNb, PlaneList* planes) {
    if (inputNb != kMaskInput)
        planes->insert(planes->end(), {ImagePlaneDesc::getRGBAComponents(), ImagePlaneDesc::getRGBComponents(),
                                       ImagePlaneDesc::getXYComponents()});
    planes->push_back(ImagePlaneDesc::getAlphaComponents());
}

void RotoPaint::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    depths->push_back(eImageBitDepthFloat);
}

// The four flags are filled in although the answer is false. RotoNode overrides this to leave only
// alpha set.
bool RotoPaint::isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const {
    *r = *g = *b = *a = true;
    return false;
}

// The parameter is looked up by name, and a node that lacks it shows the overlay.
bool RotoPaint::shouldDrawHostOverlay() const {
    const auto show = std::dynamic_pointer_cast<KnobBool>(getKnobByName("showTransformButton"));
    return !show || show->getValue();
}

// The parameters are made before the context is returned, so the caller never receives one without
// them.
std::shared_ptr<RotoContextI> RotoPaint::createRotoContext() {
    const RotoContextPtr context = RotoContext::create(getNode());
    context->createParameters();
    return context;
}

void RotoPaint::setInteract(const std::shared_ptr<RotoPaintInteractI>& interact) { _imp->interact = interact; }

// A reference to the stored pointer itself: copy it to keep the interaction alive across a later
// setInteract().
const std::shared_ptr<RotoPaintInteractI>& RotoPaint::getInteract() const { return _imp->interact; }

int RotoPaint::getMultiStrokeBreakCount() const { return _imp->multiStrokeBreaks; }

// The nodes of the paint tree are cleared one by one as well as this effect. Without a context the
// list stays empty and only the effect's own image goes.
void RotoPaint::clearLastRenderedImage() {
    EffectInstance::clearLastRenderedImage();
    NodesList nodes;
    if (const RotoContextPtr context = rotoContextOf(*this)) context->getRotoPaintTreeNodes(&nodes);
    for (const NodePtr& node : nodes) node->clearLastRenderedImage();
}

// Actions

StatusEnum RotoPaint::getPreferredMetadata(NodeMetadata& metadata) {
    // Fixed values: no input is consulted, so the output is declared premultiplied with four
    // components even over an RGB or alpha source.
    metadata.setNComps(-1, 4);
    metadata.setComponentsType(-1, "uk.co.thefoundry.OfxImagePlaneColour");
    metadata.setOutputPremult(eImagePremultiplicationPremultiplied);
    return eStatusOK;
}

// The union of the source's region and the items' region. A source of (0, 0, 100, 100) with items
// at (50, 50, 200, 150) gives (0, 0, 200, 150). When the base class gives no region, its status is
// dropped and the items alone decide, so shapes can be drawn with nothing connected.
StatusEnum RotoPaint::getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                            RectD* rod) {
    if (EffectInstance::getRegionOfDefinition(hash, time, scale, view, rod) != eStatusOK) *rod = RectD(0, 0, 0, 0);
    RectD items(0, 0, 0, 0);
    if (const RotoContextPtr context = rotoContextOf(*this)) context->getMaskRegionOfDefinition(time, view, &items);
    // An empty rectangle on either side would stretch the union to the origin.
    if (rod->isNull()) *rod = items;
    else if (!items.isNull()) rod->merge(items);
    return eStatusOK;
}

NeededFramesMap RotoPaint::getFramesNeeded(double time, ViewIdx view) {
    NeededFramesMap frames;
    // A single frame is a range with equal ends. Input 0 is listed whether or not it is connected.
    frames[0][view] = {{time, time}};
    // The host applies the mask: it needs the mask's image when the mask is in use.
    if (getInput(kMaskInput) && isMaskEnabled(kMaskInput)) frames[kMaskInput][view] = {{time, time}};
    return frames;
}

void RotoPaint::getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD,
                                     const RectD& renderWindow, ViewIdx view, InputRoIMap* regions) {
    // render() draws through the tree's bottom node, so that effect is given the render window
    // too. `emplace` leaves an entry already present unchanged.
    if (const RotoContextPtr context = rotoContextOf(*this))
        if (const NodePtr bottom = context->getRotoPaintBottomMergeNode())
            if (const EffectInstancePtr effect = bottom->getEffectInstance()) regions->emplace(effect, renderWindow);
    EffectInstance::getRegionsOfInterest(time, scale, outputRoD, renderWindow, view, regions);
}

// Passes input 0 through, at the same time and view, in two cases: the mask in use does not touch
// `roi`, or no item is active at `time`. When it answers false, `inputTime` and `inputNb` are left
// unwritten.
bool RotoPaint::isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                           ViewIdx* inputView, int* inputNb) {
    *inputView = view;
    const EffectInstancePtr mask = getInput(kMaskInput);
    if (mask && isMaskEnabled(kMaskInput)) {
        RectD maskRoD;
        mask->getRegionOfDefinition_public(mask->getRenderHash(), time, scale, view, &maskRoD);
        RectI maskPixels;
        // `roi` is in pixels, so the mask's region is converted with the mask's own aspect ratio.
        // At scale 0.5 and ratio 1, a mask spanning x 0 to 100 covers pixels 0 to 50, and a `roi`
        // that starts at x 60 misses it.
        maskRoD.toPixelEnclosing(scale, getAspectRatio(kMaskInput), &maskPixels);
        if (!maskPixels.intersects(roi)) {
            *inputTime = time;
            *inputNb = 0;
            return true;
        }
    }
    const RotoContextPtr context = rotoContextOf(*this);
    bool anyActive = false;
    if (context)
        for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder(false))
            if (item->isActivated(time)) {
                anyActive = true;
                break;
            }
    if (anyActive) return false;
    *inputTime = time;
    *inputNb = 0;
    return true;
}

namespace {

/// `src` into `dst` over `window`, converted when their layouts differ.
void copyInto(const AppInstancePtr& app, const Image& src, Image* dst, const RectI& window) {
    if (src.getComponents() == dst->getComponents() && src.getBitDepth() == dst->getBitDepth()) {
        dst->pasteFrom(src, window, false);
        return;
    }
    // Only the part of the window inside the source's bounds is converted. The rest of `dst` keeps
    // what it held, which is why render() clears the window before it lays the source under a
    // partial tree.
    const RectI area = window.intersected(src.getBounds());
    if (area.isNull()) return;
    const ViewerColorSpaceEnum from = app ? app->getDefaultColorSpaceForBitDepth(src.getBitDepth())
                                          : eViewerColorSpaceLinear;
    const ViewerColorSpaceEnum to = app ? app->getDefaultColorSpaceForBitDepth(dst->getBitDepth())
                                        : eViewerColorSpaceLinear;
    src.convertToFormat(area, from, to, 3, false, false, dst);
}

}  // namespace

// Without items this is a copy of the source. Otherwise the tree's bottom node renders the
// requested planes, and each is built in layers: source, tree image, channels left out of
// processing, then premultiplication.
StatusEnum RotoPaint::render(const RenderActionArgs& args) {
    const RotoContextPtr context = rotoContextOf(*this);
    const std::list<RotoDrawableItemPtr> items =
        context ? context->getCurvesByRenderOrder(false) : std::list<RotoDrawableItemPtr>();
    const auto premultKnob = _imp->premultiply.lock();
    const bool premultiply = premultKnob && premultKnob->getValueAtTime(args.time);
    const AppInstancePtr app = getApp();
    const RectI& window = args.roi;

    // Deferred, so that the input is fetched only on the paths that need it. The image may differ
    // in layout from the output, which copyInto() handles.
    auto fetchSource = [&]() {
        GetImageArgs get;
        get.inputNb = 0;
        get.time = args.time;
        get.scale = args.requestedScale;
        get.view = args.view;
        get.mapToClipPrefs = false;
        return getImage(get);
    };
    // Runs once per plane, as its last step: a second call would multiply by alpha twice. Planes
    // other than RGBA are left as they are.
    auto finish = [&](Image& output) {
        if (premultiply && output.getComponents() == ImagePlaneDesc::getRGBAComponents()) output.premultImage(window);
    };

    if (items.empty()) {
        const ImagePtr source = fetchSource();
        for (const auto& [plane, output] : args.outputPlanes) {
            if (source) copyInto(app, *source, output.get(), window);
            else output->fillZero(window);
            finish(*output);
        }
        return eStatusOK;
    }

    // The tree's nodes must have been set for this thread before the render starts. Their absence
    // breaks that order of calls, so it is thrown and not returned as a failed status.
    NodesList treeNodes;
    if (!getThreadLocalRotoPaintTreeNodes(&treeNodes))
        throw std::logic_error("RotoPaint::render(): getThreadLocalRotoPaintTreeNodes() failed");
    // `context` cannot be null here: without one `items` is empty and the branch above has
    // returned.
    const NodePtr bottom = context->getRotoPaintBottomMergeNode();
    const EffectInstancePtr bottomEffect = bottom ? bottom->getEffectInstance() : nullptr;
    if (!bottomEffect) throw std::runtime_error("RotoPaint::render(): the paint tree has no bottom node");
    // Lives until the function ends, so it spans the tree's render and the copies, and is released
    // on every return or exception.
    const RenderingFlagSetter rendering(bottom);

    std::bitset<4> channels;
    // A missing parameter counts as a channel that is processed.
    for (int i = 0; i < 4; ++i) {
        const auto knob = _imp->processChannels[i].lock();
        channels[std::size_t(i)] = !knob || knob->getValue();
    }

    RenderRoIArgs roiArgs;
    roiArgs.time = args.time;
    roiArgs.view = args.view;
    roiArgs.mipMapLevel = Image::getLevelFromScale(args.mappedScale.x);
    roiArgs.roi = window;
    // The tree is asked for the same planes as the output, so its results can be looked up by
    // plane below.
    for (const auto& output : args.outputPlanes) roiArgs.requestedPlanes.push_back(output.first);
    roiArgs.bitDepth = getBitDepth(0);
    roiArgs.caller = this;
    roiArgs.callerRenderTime = args.time;
    roiArgs.byPassCache = args.byPassCache;

    PlaneImagesMap rendered;
    const RenderRoIResultEnum result = bottomEffect->renderRoI(roiArgs, &rendered);
    // An abort is not reported as a failure; the output planes have not been written at this
    // point.
    if (result == eRenderRoIResultAborted) return eStatusOK;
    if (result == eRenderRoIResultFailed) return eStatusFailed;
    if (rendered.empty()) {
        for (const auto& output : args.outputPlanes) output.second->fillZero(window);
        return eStatusOK;
    }

    // The tree's image holds what lies inside its region of definition; the pixels of its bounds beyond are not its.
    RectD treeRoD;
    // Stays empty when the tree's region is null or cannot be had; `valid` is then empty too, and
    // the planes show the source.
    RectI drawn;
    const StatusEnum rodStatus = bottomEffect->getRegionOfDefinition_public(
        bottomEffect->getRenderHash(), args.time, args.mappedScale, args.view, &treeRoD);
    if (rodStatus != eStatusFailed && !treeRoD.isNull()) {
        treeRoD.toPixelEnclosing(roiArgs.mipMapLevel, bottomEffect->getAspectRatio(-1), &drawn);
    }

    const ImagePremultiplicationEnum outputPremult = getPremult();
    bool fetched = false;
    ImagePtr source;
    for (const auto& [plane, output] : args.outputPlanes) {
        const auto found = rendered.find(plane);
        if (found == rendered.end()) continue;
        const ImagePtr& image = found->second;
        // A flag, not a test of `source`: a null source would otherwise be asked for again for
        // each plane.
        if (!fetched) {
            source = fetchSource();
            fetched = true;
        }
        // In x, a window of 0 to 100, a drawn area of 20 to 60 and image bounds of 0 to 80 give 20
        // to 60. The rest of the window is filled from the source first, so the tree's pixels must
        // be copied after it.
        const RectI valid = window.intersected(drawn).intersected(image->getBounds());
        if (valid != window) {
            // What the tree did not draw shows the source, or nothing.
            output->fillZero(window);
            if (source) copyInto(app, *source, output.get(), window);
        }
        if (!valid.isNull()) copyInto(app, *image, output.get(), valid);
        // Must follow the tree's copy, which writes every channel, and precede finish(), so that
        // premultiplication sees the final colour and alpha.
        output->copyUnProcessedChannels(window, outputPremult,
                                        source ? source->getPremultiplication() : eImagePremultiplicationOpaque,
                                        channels, source, false);
        finish(*output);
    }
    return eStatusOK;
}

// The shapes-only node

EffectInstancePtr RotoNode::BuildEffect(const NodePtr& node) { return std::make_shared<RotoNode>(node); }

// The false is what isDefaultBehaviourPaintContext() returns for this node; rendering is inherited
// unchanged.
RotoNode::RotoNode(const NodePtr& node)
    : RotoPaint(node, false, {kPluginIdRoto, "Roto", "Create masks and shapes", kPluginGroupDraw}) {}

bool RotoNode::isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const {
    *r = *g = *b = false;
    *a = true;
    return false;
}

}  // namespace Ombrix
