// What the effects of the bundle share: how they describe themselves, and how host images become kernel views.
#pragma once

#include <memory>
#include <string>

#include "ofx/Ofx.h"
#include "plugins/kelvo/kernels/Image.h"
#include "plugins/kelvo/kernels/Matrix.h"
#include "plugins/support/ImageEffect.h"

namespace Kelvo {

/// Float only, fully safe, tiles and render scales, in the given contexts, grouped under `grouping`.
void describeEffect(fx::EffectDescriptor& desc, const std::string& label, const std::string& grouping,
                    const std::string& description, const std::vector<std::string>& contexts);
/// An input clip of the usual kind: RGBA, RGB or alpha, tiles.
fx::ClipDescriptor defineInput(fx::EffectDescriptor& desc, const std::string& name, bool optional);
fx::ClipDescriptor defineOutput(fx::EffectDescriptor& desc);

/// A float image of the host as a kernel view; a null view when there is none or it is not float.
ConstImage constView(const fx::Image* image);
Image view(const fx::Image* image);
/// Throws a Failure naming the effect unless the output image exists and is float.
Image outputView(const fx::Image* image, const char* effect);

Rect toRect(const OfxRectI& r);
OfxRectI toOfx(const Rect& r);
bool isEmpty(const OfxRectD& r);
OfxRectD unite(const OfxRectD& a, const OfxRectD& b);
/// The pixels that hold a canonical rectangle at a render scale, and back.
Rect toPixels(const OfxRectD& canonical, OfxPointD scale, double pixelAspectRatio);
OfxRectD toCanonical(const Rect& pixels, OfxPointD scale, double pixelAspectRatio);

/// Polls the effect for an abort between rows.
Abort abortOf(const fx::ImageEffect& effect);

}  // namespace Kelvo
