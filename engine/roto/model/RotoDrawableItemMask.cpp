// The mask of a drawable item, as the effects that fetch a roto input get it.

#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/render/MaskRender.h"

namespace Ombrix {

// Describes the wanted mask in a request, then hands it to the mask cache together with the item's
// lock and a callback that evaluates the item on demand. The source region is ignored.
ImagePtr RotoDrawableItem::renderMask(const ImagePlaneDesc& plane, double time, ViewIdx view, ImageBitDepthEnum depth,
                                      unsigned int mipMapLevel, double par, const RectD& /*sourceRoD*/) {
    MaskRequest request;
    request.holder = this;
    const NodePtr merge = getMergeNode();
    const EffectInstancePtr effect = merge ? merge->getEffectInstance() : nullptr;
    // Edits to the item age the merge node through incrementNodesAge(), so its hash tells old
    // masks from new ones. It is 0 before createNodes() has made the merge.
    request.nodeHash = effect ? effect->getRenderHash() : (merge ? merge->getHashValue() : 0);
    request.time = time;
    request.view = view;
    request.plane = plane;
    request.bitDepth = depth;
    request.mipMapLevel = mipMapLevel;
    request.pixelAspectRatio = par;
    const RotoContextPtr context = getContext();
    const NodePtr owner = context ? context->getNode() : nullptr;
    // Without an owning effect, both fields keep the request's defaults.
    if (const EffectInstancePtr rotoEffect = owner ? owner->getEffectInstance() : nullptr) {
        request.premultiplication = rotoEffect->getPremult();
        request.fielding = rotoEffect->getFieldingOrder();
    }
    // The callback captures locals by reference, so it must not outlive this call.
    return renderMaskThroughCache(appPTR->getCaches(), request, getMaskCacheLock(), [&] {
        MaskItem item;
        evaluateMask(time, mipMapLevel, &item);
        return item;
    });
}

}  // namespace Ombrix
