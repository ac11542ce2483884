// The colour spaces that files are read from and written to, and the conversions of rows of RGBA pixels.
#pragma once

#include <string>

namespace pelkan {

enum class ColourSpace { Linear, SRGB, Rec709 };

/// "linear", "sRGB" or "rec709", in any case; none for another text.
bool parseColourSpace(const std::string& name, ColourSpace& space);
const char* colourSpaceName(ColourSpace space);
/// Linear for float files, sRGB for integer ones.
ColourSpace defaultColourSpace(bool floatFile);

float toLinear(ColourSpace space, float encoded);
float fromLinear(ColourSpace space, float linear);

/// RGBA pixels as a file holds them (encoded colour; alpha associated or not) to linear premultiplied, in place.
void decodeRow(float* rgba, int pixels, ColourSpace space, bool unassociatedAlpha);
/// The same for samples that are codes of 8 bits (k / 255), through a table of the curve: much faster, and equal
/// to decodeRow within a unit of the last place.
void decodeRow8(float* rgba, int pixels, ColourSpace space, bool unassociatedAlpha);
/// Linear premultiplied RGBA to what a file stores: encoded colour, alpha unassociated when asked. In place.
void encodeRow(float* rgba, int pixels, ColourSpace space, bool unassociatedAlpha);

}  // namespace pelkan
