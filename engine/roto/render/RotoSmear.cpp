/*
 * Drags the pixels of input 0 along the paint stroke attached to the node. The render takes the
 * stroke's points, draws a single brush dot with cairo and lets a Smearer stamp it along the
 * points on each output plane. While a stroke is being painted, the point reached is kept under a
 * mutex so that the next render can go on from there; a render outside painting forgets it. The
 * region of definition and the identity test both rest on the same stroke box.
 */
#include "engine/roto/render/RotoSmear.h"

#include <cmath>
#include <mutex>

#include "engine/app/PluginIds.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/render/PixelRegions.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/Smear.h"
#include "engine/roto/render/StrokeRaster.h"

namespace Ombrix {

namespace {

// Both coordinates of a walk that has not started. Whether a walk exists is decided by hasWalk,
// not by comparing with this value.
constexpr double kNoWalk = -2147483648.0;

/// What the node's stroke covers at `time`; nothing for a node that no stroke drives (yet, or any more).
RectD strokeBox(const NodePtr& node, double time) {
    RectD stroke;
    if (!node) return stroke;
    try {
        node->getPaintStrokeRoD(time, &stroke);
    } catch (const std::exception&) {
        // The call may have written part of the box before it threw, so it is emptied again.
        stroke = RectD();
    }
    return stroke;
}

}  // namespace

// walk and hasWalk belong together and are read or written under stateMutex once the effect is
// built. hasWalk turns true only when a painting render has stamped at least one dot, so a tick
// without dots leaves the next one a first tick.
struct RotoSmear::Implementation {
    std::mutex stateMutex;
    SmearWalk walk;
    bool hasWalk = false;
};

EffectInstancePtr RotoSmear::BuildEffect(const NodePtr& node) {
    return std::make_shared<RotoSmear>(node);
}

RotoSmear::RotoSmear(const NodePtr& node) : EffectInstance(node), _imp(std::make_unique<Implementation>()) {
    setSupportsRenderScaleMaybe(eSupportsYes);
    _imp->walk.position = {kNoWalk, kNoWalk};
}

RotoSmear::~RotoSmear() = default;

void RotoSmear::addAcceptedComponents(int /*inputNb*/, PlaneList* planes) {
    planes->insert(planes->end(), {ImagePlaneDesc::getRGBAComponents(), ImagePlaneDesc::getRGBComponents(),
                                   ImagePlaneDesc::getXYComponents(), ImagePlaneDesc::getAlphaComponents()});
}

void RotoSmear::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    depths->push_back(eImageBitDepthFloat);
}

std::string RotoSmear::getPluginID() const {
    return kPluginIdRotoSmear;
}

void RotoSmear::getPluginGrouping(std::list<std::string>* grouping) const {
    grouping->push_back(kPluginGroupDraw);
}

StatusEnum RotoSmear::getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                            RectD* rod) {
    RectD inputs;
    // An input without a region is no failure here: the result is then the stroke's box alone, and
    // the status stays OK.
    if (EffectInstance::getRegionOfDefinition(hash, time, scale, view, &inputs) != eStatusOK) inputs = RectD();
    *rod = boundingBox(inputs, strokeBox(getNode(), time));
    return eStatusOK;
}

// The stroke box is canonical, so it is converted to pixels at this scale before it is compared
// with the window. An empty stroke or an empty window counts as identity. inputView is written in
// both cases, inputTime and inputNb only when the answer is true.
bool RotoSmear::isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                           ViewIdx* inputView, int* inputNb) {
    *inputView = view;
    const RectD stroke = strokeBox(getNode(), time);
    RectI pixels;
    if (!stroke.isNull()) stroke.toPixelEnclosing(scale, getAspectRatio(-1), &pixels);
    if (!pixels.isNull() && !roi.isNull() && pixels.intersects(roi)) return false;
    *inputTime = time;
    *inputNb = 0;
    return true;
}

StatusEnum RotoSmear::render(const RenderActionArgs& args) {
    const NodePtr node = getNode();
    const RotoDrawableItemPtr item = node ? node->getAttachedRotoItem() : nullptr;
    const bool painting = isDuringPaintStrokeCreationThreadLocal();
    const ComponentsNeededPtr needed = getComponentsNeededAndProduced_public(getRenderHash(), args.time, args.view);
    const bool sourceNeeded = needed && needed->neededComponents.count(0) > 0;
    const auto fetchSource = [&]() -> ImagePtr {
        if (!sourceNeeded) return nullptr;
        GetImageArgs get;
        get.inputNb = 0;
        get.time = args.time;
        get.scale = args.mappedScale;
        get.view = args.view;
        return getImage(get);
    };
    // Clears the window first, so that pixels the source does not cover are zero and not left over
    // from earlier content. A null source just clears.
    const auto startFromSource = [&](const ImagePtr& source, const ImagePtr& output) {
        output->fillZero(args.roi);
        if (source) output->pasteFrom(*source, args.roi, false);
    };

    if (!item) {
        // Nothing to smear with: the source as it is.
        const ImagePtr source = fetchSource();
        for (const auto& [plane, image] : args.outputPlanes) startFromSource(source, image);
        return eStatusOK;
    }

    const unsigned level = Image::getLevelFromScale(args.requestedScale.x);
    std::list<StrokePoints> strokes;
    int strokeIndex = 0;
    node->getLastPaintStrokePoints(args.time, level, &strokes, &strokeIndex);

    bool firstTick = false;
    SmearWalk stored;
    {
        // The lock covers only the copying of the state, not the drawing. A render outside
        // painting resets the walk, which makes the next painting render start at the stroke's
        // first point.
        std::lock_guard<std::mutex> lock(_imp->stateMutex);
        if (painting) {
            firstTick = !_imp->hasWalk;
            stored = _imp->walk;
        } else {
            _imp->hasWalk = false;
            _imp->walk.position = {kNoWalk, kNoWalk};
        }
    }

    const double time = args.time;
    const double hardness = item->getBrushHardnessKnob()->getValueAtTime(time);
    const double size = item->getBrushSizeKnob()->getValueAtTime(time);
    const double spacing = item->getBrushSpacingKnob()->getValueAtTime(time);
    const double opacity = item->getOpacity(time);
    const double visibleStart = item->getBrushVisiblePortionKnob()->getValueAtTime(time, 0);
    const double visibleEnd = item->getBrushVisiblePortionKnob()->getValueAtTime(time, 1);
    // Stroke points come at the mipmap level, so the dot shrinks with them: size 10 at level 2
    // gives 2.5. The floor of 1 keeps a small brush visible: size 3 at level 3 would be 0.375,
    // which the cast to int below would turn into 0.
    const double dotSize = level == 0 ? size : std::max(size / static_cast<double>(1u << level), 1.);

    CairoImageWrapper dotSurface;
    if (!allocateAndRenderSingleDotStroke(static_cast<int>(dotSize), hardness, opacity, &dotSurface)) {
        return eStatusFailed;
    }
    SmearBrush brush;
    // The brush points straight into the surface's pixels, so dotSurface has to outlive the
    // Smearer.
    brush.dot.data = cairo_image_surface_get_data(dotSurface.surface);
    brush.dot.width = cairo_image_surface_get_width(dotSurface.surface);
    brush.dot.height = cairo_image_surface_get_height(dotSurface.surface);
    brush.dot.stride = cairo_image_surface_get_stride(dotSurface.surface);
    brush.dotSize = dotSize;
    brush.step = smearStep(size, spacing);
    Smearer smearer(brush);

    const double par = args.outputPlanes.empty() ? 1. : args.outputPlanes.front().second->getPixelAspectRatio();
    const auto aborted = [this] { return this->aborted(); };
    bool outputReady = false;
    for (const StrokePoints& stroke : strokes) {
        const std::vector<Point> visible = visibleSmearPoints(stroke, visibleStart, visibleEnd, par);
        const ImagePtr source = strokeIndex == 0 ? fetchSource() : nullptr;
        // A stroke needs two points to have a direction to drag in; a single point stamps nothing.
        const bool walks = !visible.empty() && stroke.size() >= 2;
        const bool fromFirstPoint = !painting || firstTick;
        // reached and dots gather the outcome over all planes of this stroke; stored stays
        // unchanged until the planes are done.
        SmearWalk reached = stored;
        int dots = 0;
        bool initialised = false;
        for (const auto& [plane, image] : args.outputPlanes) {
            if (source) {
                if (fromFirstPoint && !outputReady) {
                    startFromSource(source, image);
                    initialised = true;
                }
            } else if (!outputReady && strokeIndex == 0) {
                // Nothing to smear: the plane is cleared and gets no dots.
                startFromSource(nullptr, image);
                initialised = true;
                continue;
            }
            if (!walks) continue;
            // Every plane walks from the same start, so that all of them show the same smear.
            SmearWalk walk = stored;
            const int stamped =
                smearer.walk(image.get(), image->getComponentsCount(), visible, fromFirstPoint, &walk, aborted);
            // Leaves before the walk is stored, so the state kept for the next tick is the one
            // from before this stroke.
            if (stamped < 0) return eStatusOK;
            // The planes may stamp different numbers of dots; the walk that got furthest is the
            // one carried on.
            if (stamped > dots) {
                dots = stamped;
                reached = walk;
            }
        }
        if (walks) firstTick = false;
        // Set after the plane loop, not inside it: otherwise the first plane would stop the others
        // from being filled from the source. Later strokes then smear over the result of the
        // earlier ones.
        if (initialised) outputReady = true;
        if (dots > 0) {
            // The next stroke in this render starts from this walk, and while painting so does the
            // next render.
            stored = reached;
            if (painting) {
                std::lock_guard<std::mutex> lock(_imp->stateMutex);
                _imp->walk = reached;
                _imp->hasWalk = true;
            }
        }
    }
    if (!outputReady && strokeIndex == 0) {
        const ImagePtr source = fetchSource();
        for (const auto& [plane, image] : args.outputPlanes) startFromSource(source, image);
    }
    return eStatusOK;
}

}  // namespace Ombrix
