#pragma once

namespace Ombrix::Color {

/// The hue is in turns, from 0 up to 1.
void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v);

/// Any hue wraps round.
void hsv_to_rgb(float h, float s, float v, float* r, float* g, float* b);

}  // namespace Ombrix::Color
