/*
 * Turns what the host hands over into the types the kernels work on, and back. Images become views
 * that own nothing, so the host's image has to outlive its view; an image that cannot be used
 * gives a null view, which outputView turns into a Failure. Rectangles pass between the host's
 * canonical coordinates and whole pixels.
 */
#include "plugins/kelvo/bundle/HostImages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugins/support/Error.h"

namespace Kelvo {

namespace {

template <class T>
View<T> viewOf(const fx::Image* image) {
    // The size of a component is all that is checked; that four bytes mean float rests on
    // describeEffect, which declares float as the only depth.
    if (!image || image->bytesPerComponent() != 4 || !image->data()) return {};
    const int n = image->componentCount();
    if (n != 1 && n != 3 && n != 4) return {};
    return {static_cast<T*>(image->data()), toRect(image->bounds()), image->rowBytes(), n};
}

}  // namespace

ConstImage constView(const fx::Image* image) {
    return viewOf<const float>(image);
}

Image view(const fx::Image* image) {
    return viewOf<float>(image);
}

Image outputView(const fx::Image* image, const char* effect) {
    if (!image) throw fx::Failure(std::string(effect) + ": the host gave no output image");
    Image v = view(image);
    if (!v.data) throw fx::Failure(std::string(effect) + ": the output image is not float RGBA, RGB or alpha");
    return v;
}

Rect toRect(const OfxRectI& r) {
    return {r.x1, r.y1, r.x2, r.y2};
}

bool isEmpty(const OfxRectD& r) {
    // Written as a negation so that a NaN coordinate, which fails every comparison, also counts as
    // empty.
    return !(r.x2 > r.x1 && r.y2 > r.y1);
}

OfxRectD unite(const OfxRectD& a, const OfxRectD& b) {
    // An empty rectangle must not pull the union towards its corner: {0, 0, 0, 0} with {100, 100,
    // 200, 200} gives the second, not {0, 0, 200, 200}.
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

Rect toPixels(const OfxRectD& c, OfxPointD scale, double par) {
    if (isEmpty(c)) return {};
    // Clamped before the cast, because converting a double outside the range of int is undefined,
    // and regions may be infinite.
    auto clampToInt = [](double v) {
        return static_cast<int>(std::clamp(v, double(kOfxFlagInfiniteMin), double(kOfxFlagInfiniteMax)));
    };
    // Rounded outwards so that partly covered pixels count: at scale 0.5 and aspect 1, x from 10.5
    // to 20.2 becomes 5.25 to 10.1, hence 5 to 11.
    return {clampToInt(std::floor(c.x1 * scale.x / par)), clampToInt(std::floor(c.y1 * scale.y)),
            clampToInt(std::ceil(c.x2 * scale.x / par)), clampToInt(std::ceil(c.y2 * scale.y))};
}

OfxRectD toCanonical(const Rect& p, OfxPointD scale, double par) {
    if (p.empty()) return {0, 0, 0, 0};
    return {p.x1 * par / scale.x, p.y1 / scale.y, p.x2 * par / scale.x, p.y2 / scale.y};
}

Abort abortOf(const fx::ImageEffect& effect) {
    // The callback takes a void pointer, hence the const_cast below; the lambda restores the
    // const. The effect has to outlive the Abort.
    return {[](void* e) { return static_cast<const fx::ImageEffect*>(e)->aborted(); },
            const_cast<fx::ImageEffect*>(&effect)};
}

}  // namespace Kelvo
