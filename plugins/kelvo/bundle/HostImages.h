// How the host's images and rectangles become the kernels' views and rectangles, for the effects of the bundle.
#pragma once

#include "ofx/Ofx.h"
#include "plugins/kelvo/kernels/Image.h"
#include "plugins/kelvo/kernels/Matrix.h"
#include "plugins/support/ImageEffect.h"

namespace Kelvo {

/// A float image of the host as a kernel view; a null view when there is none or it is not float.
ConstImage constView(const fx::Image* image);
Image view(const fx::Image* image);
/// Throws a Failure naming the effect unless the output image exists and is float.
Image outputView(const fx::Image* image, const char* effect);

Rect toRect(const OfxRectI& r);
bool isEmpty(const OfxRectD& r);
OfxRectD unite(const OfxRectD& a, const OfxRectD& b);
/// The pixels that hold a canonical rectangle at a render scale, and back.
Rect toPixels(const OfxRectD& canonical, OfxPointD scale, double pixelAspectRatio);
OfxRectD toCanonical(const Rect& pixels, OfxPointD scale, double pixelAspectRatio);

/// Polls the effect for an abort between rows.
Abort abortOf(const fx::ImageEffect& effect);

}  // namespace Kelvo
