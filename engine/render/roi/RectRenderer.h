#pragma once

#include "engine/render/HostProcessing.h"
#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// Renders the rectangles of one render into its planes; several threads may each render one at the same time.
///
/// A cached image only ever receives finished pixels, because other renders read it meanwhile: the effect and the host
/// work in a buffer. Only a stroke that paints over itself is the exception.
class RectRenderer {
public:
    /// `instance` is the plan's effect or a clone of it.
    RectRenderer(const RenderPlan& plan, EffectInstance& instance, const PlaneImagesMap& planes,
                 OpenGLContextEffectDataPtr glContextData);

    RenderOutcomeEnum render(const RectToRender& rect) const;

private:
    RenderOutcomeEnum copyIdentity(const RectToRender& rect) const;
    RenderOutcomeEnum renderWithEffect(const RectToRender& rect) const;
    ImagePtr makeRenderBuffer(const ImagePtr& image, const RectI& rect) const;
    RenderActionArgs makeActionArgs(const RectToRender& rect) const;
    RenderOutcomeEnum callRenderAction(const RenderActionArgs& args) const;
    void replaceNaNs(Image& buffer, const RectI& rect) const;
    void finishPlane(const PlaneToRender& plane, const RectToRender& rect) const;
    void cacheExtraPlane(const PlaneToRender& plane, const RectI& rect) const;
    void applyHostProcessing(Image& target, const RectToRender& rect) const;
    ImagePtr inputImageFor(const Image& target, const RectToRender& rect, int inputNb) const;

    const RenderPlan& _plan;
    EffectInstance& _instance;
    const PlaneImagesMap& _planes;
    const OpenGLContextEffectDataPtr _glContextData;
    const HostProcessing _host;
    TimeRange _frameRange;
};

}  // namespace Ombrix
