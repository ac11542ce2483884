/*
 * Writes a clip's description into host property sets and wraps the images fetched from clips, so
 * that their properties are read and checked once, on construction. A fetch asks the host for an
 * image handle and passes it to Image, which releases it in its destructor, or in its constructor
 * when that throws. The component count and bytes per component derived there are what the
 * header's address arithmetic relies on. Clip's readers fall back to a neutral value for many
 * properties a host may leave out.
 */
#include "plugins/support/Clips.h"

#include <cstring>

#include "ofx/Extensions.h"
#include "ofx/Properties.h"
#include "ofx/Values.h"
#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"

namespace fx {

ClipDescriptor& ClipDescriptor::label(const std::string& text) {
    props_.setString(kOfxPropLabel, text);
    return *this;
}

ClipDescriptor& ClipDescriptor::components(const std::vector<std::string>& components) {
    props_.setStrings(kOfxImageEffectPropSupportedComponents, components);
    return *this;
}

ClipDescriptor& ClipDescriptor::optional(bool on) {
    props_.setInt(kOfxImageClipPropOptional, on);
    return *this;
}

ClipDescriptor& ClipDescriptor::isMask(bool on) {
    props_.setInt(kOfxImageClipPropIsMask, on);
    return *this;
}

ClipDescriptor& ClipDescriptor::supportsTiles(bool on) {
    props_.setInt(kOfxImageEffectPropSupportsTiles, on);
    return *this;
}

ClipDescriptor& ClipDescriptor::temporalAccess(bool on) {
    props_.setInt(kOfxImageEffectPropTemporalClipAccess, on);
    return *this;
}

ClipDescriptor& ClipDescriptor::canTransform(bool on) {
    props_.setInt(kFnOfxImageEffectCanTransform, on);
    return *this;
}

namespace {
// Zero means an unknown layout, which the Image constructor refuses.
int componentCountOf(const std::string& components) {
    if (components == kOfxImageComponentRGBA) return 4;
    if (components == kOfxImageComponentRGB) return 3;
    if (components == kOfxImageComponentAlpha) return 1;
    if (components == kOmbrixOfxImageComponentXY || components == kFnOfxImageComponentMotionVectors ||
        components == kFnOfxImageComponentStereoDisparity)
        return 2;
    // A plane of the host, "OmbrixOfxImageComponentsPlaneName_<plane>…_Channel_<name>_Channel_<name>…".
    const std::string prefix = kOmbrixOfxImageComponentsPlaneNamePrefix, channel = "_Channel_";
    // Each "_Channel_" marks one component: a plane name ending in "_Channel_X_Channel_Y" gives 2,
    // and one without channels gives 0, so its image is refused.
    if (components.compare(0, prefix.size(), prefix) == 0) {
        int n = 0;
        for (size_t at = components.find(channel); at != std::string::npos; at = components.find(channel, at + 1)) ++n;
        return n;
    }
    return 0;
}

int bytesOf(const std::string& depth) {
    if (depth == kOfxBitDepthFloat) return 4;
    if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) return 2;
    if (depth == kOfxBitDepthByte) return 1;
    return 0;
}
}  // namespace

// Takes over the handle even on failure: whichever way this constructor throws, the image has been
// released first, so a caller must not release it again.
Image::Image(OfxPropertySetHandle handle) : props_(handle) {
    try {
        data_ = props_.getPointer(kOfxImagePropData);
        bounds_ = props_.getRectI(kOfxImagePropBounds);
        // A host that gives no region of definition gets the bounds in its place, so the region is
        // set either way.
        rod_ = props_.dimension(kOfxImagePropRegionOfDefinition) == 4 ? props_.getRectI(kOfxImagePropRegionOfDefinition)
                                                                      : bounds_;
        rowBytes_ = props_.getInt(kOfxImagePropRowBytes);
        depth_ = props_.getString(kOfxImageEffectPropPixelDepth);
        components_ = props_.getString(kOfxImageEffectPropComponents);
        premult_ = props_.getStringOr(kOfxImageEffectPropPreMultiplication, kOfxImageAlphaPremultiplied);
        scale_ = {props_.getDoubleOr(kOfxImageEffectPropRenderScale, 1, 0),
                  props_.getDoubleOr(kOfxImageEffectPropRenderScale, 1, 1)};
        par_ = props_.getDoubleOr(kOfxImagePropPixelAspectRatio, 1);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the release has to
        // happen here.
        suites().effect->clipReleaseImage(handle);
        throw;
    }
    componentCount_ = componentCountOf(components_);
    bytesPerComponent_ = bytesOf(depth_);
    // The bytes that the pixels of one row need: bounds 1920 wide in RGBA float give 1920 * 4 * 4
    // = 30720.
    const long minimumRow = long(bounds_.x2 - bounds_.x1) * componentCount_ * bytesPerComponent_;
    // A host shows an image that misses the render window with empty bounds, and may give it no pixels at all.
    const bool empty = bounds_.x2 <= bounds_.x1 || bounds_.y2 <= bounds_.y1;
    // Null data passes only with empty bounds, where pixelAddress() finds no pixel and returns
    // null; row() makes no such check. The row bytes are compared by magnitude because they may be
    // negative, and may exceed the minimum, which allows padded rows. Inverted bounds are refused,
    // zero-sized ones are not.
    if ((!data_ && !empty) || componentCount_ == 0 || bytesPerComponent_ == 0 || bounds_.x2 < bounds_.x1 ||
        bounds_.y2 < bounds_.y1 || std::labs(rowBytes_) < minimumRow) {
        suites().effect->clipReleaseImage(handle);
        throw Failure("The host gave an image with unusable data, bounds, row bytes, depth or components");
    }
}

Image::~Image() {
    suites().effect->clipReleaseImage(props_.handle());
}

// Use `matrix` only when this returns true: an all-zero matrix has already been copied into it
// when the answer is false.
bool Image::transform(double matrix[9]) const {
    if (props_.dimension(kFnOfxPropMatrix2D) != 9) return false;
    // Calls the suite directly, so that a failed read means "no transform" and not an exception.
    if (suites().property->propGetDoubleN(props_.handle(), kFnOfxPropMatrix2D, 9, matrix) != kOfxStatOK) return false;
    // An all-zero matrix is how a host says "none".
    for (int i = 0; i < 9; ++i)
        if (matrix[i] != 0) return true;
    return false;
}

bool Clip::connected() const {
    return props_.getIntOr(kOfxImageClipPropConnected, 0) != 0;
}

std::string Clip::pixelDepth() const {
    return props_.getString(kOfxImageEffectPropPixelDepth);
}

std::string Clip::components() const {
    return props_.getString(kOfxImageEffectPropComponents);
}

std::string Clip::premultiplication() const {
    return props_.getStringOr(kOfxImageEffectPropPreMultiplication, kOfxImageAlphaPremultiplied);
}

double Clip::pixelAspectRatio() const {
    return props_.getDoubleOr(kOfxImagePropPixelAspectRatio, 1);
}

double Clip::frameRate() const {
    return props_.getDoubleOr(kOfxImageEffectPropFrameRate, 24);
}

// Without the property the range is 0 to 0, a single frame.
OfxRangeD Clip::frameRange() const {
    return {props_.getDoubleOr(kOfxImageEffectPropFrameRange, 0, 0),
            props_.getDoubleOr(kOfxImageEffectPropFrameRange, 0, 1)};
}

OfxRectI Clip::format() const {
    if (props_.dimension(kOfxImageClipPropFormat) != 4) return {0, 0, 0, 0};
    return props_.getRectI(kOfxImageClipPropFormat);
}

OfxRectD Clip::regionOfDefinition(double time) const {
    OfxRectD rod{0, 0, 0, 0};
    // The status goes through check(), unlike in the fetches below, which turn a bad status into
    // null.
    check(suites().effect->clipGetRegionOfDefinition(handle_, time, &rod), "Reading a clip's region of definition");
    return rod;
}

// Prefers the second version of the plane suite because it takes a view. The first has no such
// argument, so `view` has no effect there.
std::unique_ptr<Image> Clip::fetchImagePlane(double time, int view, const std::string& plane,
                                             const OfxRectD* region) const {
    const Suites& s = suites();
    OfxPropertySetHandle image = nullptr;
    // Keeps this value when the host serves neither suite, which leads to the null return below.
    OfxStatus status = kOfxStatErrMissingHostFeature;
    if (s.planes2)
        status = s.planes2->clipGetImagePlane(handle_, time, view, plane.c_str(), region, &image);
    else if (s.planes1)
        status = s.planes1->clipGetImagePlane(handle_, time, plane.c_str(), region, &image);
    if (status != kOfxStatOK || !image) return nullptr;
    // Null is not the only failure: the constructor still throws when the host's image is
    // unusable.
    return std::make_unique<Image>(image);
}

std::unique_ptr<Image> Clip::fetchImage(double time, const OfxRectD* region) const {
    OfxPropertySetHandle image = nullptr;
    if (suites().effect->clipGetImage(handle_, time, region, &image) != kOfxStatOK || !image) return nullptr;
    return std::make_unique<Image>(image);
}

}  // namespace fx
