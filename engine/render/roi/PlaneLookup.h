#pragma once

#include "engine/image/ImageKey.h"
#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// The caches as one render sees them.
class PlaneLookup {
public:
    struct Result {
        /// Null for a miss. One that is not complete is at the level at which the effect renders.
        ImagePtr image;
        bool isComplete = false;
    };

    /// With `isRepainting`, no image counts as complete. Drops the cached images of a render that bypasses the cache.
    PlaneLookup(const RenderPlan& plan, bool isRepainting);

    /// The key of what this render produces.
    const ImageKey& key() const { return _key; }
    bool shouldCacheOutput() const;
    Result find(const ImagePlaneDesc& plane) const;

private:
    ImageKey makeKey(bool draft) const;
    bool mustRender() const;
    Result findAtLevel(const ImagePlaneDesc& plane, unsigned level, const RectI& window) const;
    Result findWithKey(const ImageKey& key, const ImagePlaneDesc& plane, unsigned level, const RectI& window) const;

    const RenderPlan& _plan;
    const bool _isRepainting;
    const bool _isFrameVarying;
    const ImageKey _key;
};

}  // namespace Ombrix
