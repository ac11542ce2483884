#pragma once

#include <memory>

#include "engine/base/gl/Texture.h"

namespace Ombrix {

/// An RGBA float texture of the current context, with unspecified contents.
/// Throws std::bad_alloc when `bounds` are more than the context can hold.
std::unique_ptr<Texture> makeFloatTexture(const RectI& bounds, unsigned target);

}  // namespace Ombrix
