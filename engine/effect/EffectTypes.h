#pragma once

// The arguments and answers of an effect's actions. Input number -1 stands for the effect's own output.

#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/Transform.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/SupportsEnum.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/node/NodeEnums.h"

namespace Ombrix {

/// What a multi-planar effect does with the planes that it does not render.
enum PassThroughEnum {
    ePassThroughBlockNonRenderedPlanes,
    ePassThroughPassNonRenderedPlanes,
    ePassThroughRenderAllRequestedPlanes,
};

enum ViewInvarianceEnum {
    eViewInvarianceAllViewsDiffer,
    eViewInvarianceOnlyPassThroughPlanesDiffer,
    eViewInvarianceAllViewsIdentical,
};

enum RenderRoIResultEnum {
    eRenderRoIResultOk,  ///< Also when there was nothing to produce.
    eRenderRoIResultAborted,
    eRenderRoIResultFailed,
};

/// The identity input of an effect that stands for itself at another time or view.
constexpr int kIdentityOfSelf = -2;

/// Frames, both ends included.
struct TimeRange {
    double min = 0.;
    double max = 0.;
};

struct PickedColour {
    double r = 0.;
    double g = 0.;
    double b = 0.;
    double a = 0.;
};

/// Bit 0 is red, bit 3 alpha.
using ChannelFlags = std::bitset<4>;
using PlaneList = std::list<ImagePlaneDesc>;
using PlaneImagesMap = std::map<ImagePlaneDesc, ImagePtr>;
using InputImagesMap = std::map<int, std::list<ImagePtr>>;
using NeededComponentsMap = std::map<int, PlaneList>;
using NeededComponentsMapPtr = std::shared_ptr<const NeededComponentsMap>;
using ViewRangesMap = std::map<ViewIdx, std::vector<TimeRange>>;
using NeededFramesMap = std::map<int, ViewRangesMap>;
/// Canonical coordinates.
using InputRoIMap = std::map<EffectInstancePtr, RectD>;

/// A chain of transforms above one input, folded into one matrix.
struct InputMatrix {
    /// The image comes from input `fetchFromInputNb` of this effect, the last of the chain.
    EffectInstancePtr fetchFromEffect;
    /// In pixels; the effect nearest to the reader is the leftmost factor.
    std::shared_ptr<Transform::Matrix3x3> transform;
    int fetchFromInputNb = -1;
};
using InputMatrixMap = std::map<int, InputMatrix>;
using InputMatrixMapPtr = std::shared_ptr<const InputMatrixMap>;

/// Which planes an effect reads, writes and lets through at one time and view.
/// An effect's answer about its planes. sameComponents (engine/effect/PlaneLists.h) compares every member.
struct ComponentsNeeded {
    NeededComponentsMap neededComponents;
    ChannelFlags processChannels{0b1111};
    bool processAllLayers = false;
    PlaneList passThroughPlanes;
    int passThroughInputNb = -1;
    double passThroughTime = 0.;
    ViewIdx passThroughView{0};
};
using ComponentsNeededPtr = std::shared_ptr<const ComponentsNeeded>;

/// What an effect keeps for one OpenGL context; effects derive from it.
struct OpenGLContextEffectData {
    virtual ~OpenGLContextEffectData() = default;

    /// The attach kept other threads out of the effect, until the matching detach.
    bool hasTakenLock = false;
};
using OpenGLContextEffectDataPtr = std::shared_ptr<OpenGLContextEffectData>;

struct SequenceRenderArgs {
    double first = 0.;
    double last = 0.;
    double step = 1.;
    bool interactive = false;
    RenderScale scale{1., 1.};
    bool isSequentialRender = false;
    bool isRenderResponseToUserInteraction = false;
    bool draftMode = false;
    ViewIdx view{0};
    bool isOpenGLRender = false;
    OpenGLContextEffectDataPtr glContextData;
};

struct RenderActionArgs {
    double time = 0.;
    ViewIdx view{0};
    /// The scale that the caller wants; pass this one to getImage().
    RenderScale requestedScale{1., 1.};
    /// The scale of `roi` and of the buffers: 1 for an effect without render-scale support.
    RenderScale mappedScale{1., 1.};
    /// The action must write every pixel of it: the buffers are not cleared.
    RectI roi;
    /// One plane per call unless the effect is multi-planar. A buffer has the effect's own components and depth.
    std::list<std::pair<ImagePlaneDesc, ImagePtr>> outputPlanes;
    InputImagesMap inputImages;
    bool isSequentialRender = false;
    bool isRenderResponseToUserInteraction = false;
    bool byPassCache = false;
    bool draftMode = false;
    bool useOpenGL = false;
    OpenGLContextEffectDataPtr glContextData;
    ChannelFlags processChannels;
};

struct RenderRoIArgs {
    double time = 0.;
    ViewIdx view{0};
    /// 0 is full resolution; the render scale follows from it.
    unsigned mipMapLevel = 0;
    /// In pixels at `mipMapLevel`.
    RectI roi;
    /// The region of definition when the caller knows it, else empty.
    RectD preComputedRoD;
    PlaneList requestedPlanes;
    ImageBitDepthEnum bitDepth = eImageBitDepthFloat;
    StorageModeEnum returnStorage = eStorageModeMemory;
    /// Images that the caller already holds. One that answers the request is used before any cache.
    InputImagesMap inputImages;
    /// Not owned; may be null.
    const EffectInstance* caller = nullptr;
    double callerRenderTime = 0.;
    /// Render afresh, here and upstream, whatever the caches hold.
    bool byPassCache = false;
    /// Set by the pipeline under `byPassCache`: the keys that this render has already dropped from the caches.
    std::shared_ptr<std::set<std::uint64_t>> droppedKeys;
    bool calledFromGetImage = false;
    bool allowGPURender = true;
};

struct GetImageArgs {
    int inputNb = 0;
    double time = 0.;
    RenderScale scale{1., 1.};
    ViewIdx view{0};
    /// Canonical. By default, what the effect declared as its region of interest.
    std::optional<RectD> bounds;
    /// By default, the plane in the input's metadata.
    std::optional<ImagePlaneDesc> layer;
    /// Convert to the components and depth in the input's metadata.
    bool mapToClipPrefs = true;
    /// Leave a reduced image as it is for an effect without render-scale support.
    bool dontUpscale = false;
    StorageModeEnum returnStorage = eStorageModeMemory;
};

/// The images of one output plane of a render.
struct PlaneToRender {
    /// What the render fills, at the level at which the effect renders. Other threads may share it through the cache.
    ImagePtr renderMappedImage;
    /// What the render action writes; set for the duration of one rectangle.
    ImagePtr renderBuffer;
    /// The effect asked for this plane in the middle of its render action.
    bool allocatedOnTheFly = false;
};
using PlanesToRenderMap = std::map<ImagePlaneDesc, PlaneToRender>;

}  // namespace Ombrix
