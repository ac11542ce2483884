#pragma once

#include <string>
#include <utility>

#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// An image format: a rectangle of pixels, their aspect ratio and a name, which may be empty.
class Format : public RectI {
public:
    Format() = default;
    Format(const RectI& rect, double par, std::string name = {}) : RectI(rect), _par(par), _name(std::move(name)) {}
    Format(int l, int b, int r, int t, std::string name = {}, double par = 1.)
        : Format(RectI(l, b, r, t), par, std::move(name)) {}

    const std::string& getName() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    double getPixelAspectRatio() const { return _par; }
    void setPixelAspectRatio(double par) { _par = par; }

    bool isValid() const { return !isNull(); }
    RectD toCanonicalFormat() const { return RectD(x1 * _par, y1, x2 * _par, y2); }

    /// Names play no part.
    bool operator==(const Format& other) const { return RectI::operator==(other) && _par == other._par; }
    bool operator!=(const Format& other) const { return !(*this == other); }

private:
    double _par = 1.;
    std::string _name;
};

}  // namespace Ombrix
