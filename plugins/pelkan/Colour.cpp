/*
 * Converts rows of RGBA floats between a file's encoding and linear premultiplied colour. toLinear
 * and fromLinear are inverse curves for one value; decodeRow and encodeRow apply them to
 * unpremultiplied colour and multiply by alpha again where the result needs it. decodeRow8
 * replaces the curve by a table lookup for 8-bit codes.
 */
#include "plugins/pelkan/Colour.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace pelkan {

bool parseColourSpace(const std::string& name, ColourSpace& space) {
    const char* text = name.c_str();
    if (!strcasecmp(text, "linear")) {
        space = ColourSpace::Linear;
    } else if (!strcasecmp(text, "sRGB")) {
        space = ColourSpace::SRGB;
    } else if (!strcasecmp(text, "rec709")) {
        space = ColourSpace::Rec709;
    } else {
        return false;
    }
    return true;
}

const char* colourSpaceName(ColourSpace space) {
    switch (space) {
        case ColourSpace::Linear:
            return "linear";
        case ColourSpace::SRGB:
            return "sRGB";
        case ColourSpace::Rec709:
            return "rec709";
    }
    return "linear";
}

ColourSpace defaultColourSpace(bool floatFile) {
    return floatFile ? ColourSpace::Linear : ColourSpace::SRGB;
}

// The curves are odd functions, so that negative values survive a round trip.
float toLinear(ColourSpace space, float v) {
    const float a = std::fabs(v);
    float r = a;
    switch (space) {
        case ColourSpace::Linear:
            return v;
        case ColourSpace::SRGB:
            // The two pieces meet at the same point as in fromLinear: 0.04045 / 12.92 is about
            // 0.0031308. A limit changed in one function must change in the other, or round trips
            // drift near it.
            r = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
            break;
        case ColourSpace::Rec709:
            r = a < 0.081f ? a / 4.5f : std::pow((a + 0.099f) / 1.099f, 1.0f / 0.45f);
            break;
    }
    return v < 0 ? -r : r;
}

float fromLinear(ColourSpace space, float v) {
    const float a = std::fabs(v);
    float r = a;
    switch (space) {
        case ColourSpace::Linear:
            return v;
        case ColourSpace::SRGB:
            r = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
            break;
        case ColourSpace::Rec709:
            r = a < 0.018f ? a * 4.5f : 1.099f * std::pow(a, 0.45f) - 0.099f;
            break;
    }
    return v < 0 ? -r : r;
}

void decodeRow(float* p, int pixels, ColourSpace space, bool unassociated) {
    if (space == ColourSpace::Linear && !unassociated) return;
    for (int i = 0; i < pixels; ++i, p += 4) {
        const float a = p[3];
        if (space != ColourSpace::Linear) {
            // An associated pixel is decoded from its unpremultiplied colour.
            const bool divide = !unassociated && a != 0 && a != 1;
            for (int c = 0; c < 3; ++c) {
                const float encoded = divide ? p[c] / a : p[c];
                p[c] = toLinear(space, encoded) * (divide ? a : 1);
            }
        }
        if (unassociated)
            for (int c = 0; c < 3; ++c) p[c] *= a;
    }
}

namespace {
struct Table8 {
    float values[256];
    explicit Table8(ColourSpace space) {
        for (int k = 0; k < 256; ++k) values[k] = toLinear(space, k / 255.0f);
    }
};

const Table8& table8(ColourSpace space) {
    // Local statics are initialised once even when several threads arrive together, so the tables
    // need no lock.
    static const Table8 srgb(ColourSpace::SRGB), rec709(ColourSpace::Rec709), linear(ColourSpace::Linear);
    return space == ColourSpace::SRGB ? srgb : space == ColourSpace::Rec709 ? rec709 : linear;
}
}  // namespace

void decodeRow8(float* p, int pixels, ColourSpace space, bool unassociated) {
    if (space == ColourSpace::Linear) return decodeRow(p, pixels, space, unassociated);
    const float* table = table8(space).values;
    for (int i = 0; i < pixels; ++i, p += 4) {
        const float a = p[3];
        // Associated colour under partial alpha is decoded from its quotient, which is no code.
        if (!unassociated && a != 0 && a != 1) {
            decodeRow(p, 1, space, false);
            continue;
        }
        const float scale = unassociated ? a : 1.f;
        for (int c = 0; c < 3; ++c) {
            // Rounds back to the code, since scaling k / 255 up again may land just below k; the
            // bounds keep the index inside the table for samples outside 0 to 1.
            const int code = int(p[c] * 255.f + 0.5f);
            p[c] = table[code < 0 ? 0 : code > 255 ? 255 : code] * scale;
        }
    }
}

void encodeRow(float* p, int pixels, ColourSpace space, bool unassociated) {
    if (space == ColourSpace::Linear && !unassociated) return;
    for (int i = 0; i < pixels; ++i, p += 4) {
        const float a = p[3];
        // Mirrors decodeRow: linear 0.107 at alpha 0.5 is divided to 0.214 and encoded to 0.5,
        // then stored as 0.5 unassociated or 0.25 associated.
        const bool divide = a != 0 && a != 1;
        for (int c = 0; c < 3; ++c) {
            float v = divide ? p[c] / a : p[c];
            v = fromLinear(space, v);
            p[c] = unassociated || !divide ? v : v * a;
        }
    }
}

}  // namespace pelkan
