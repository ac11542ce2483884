// "kelvo.openfx.TransformPlugin" and "kelvo.openfx.CornerPinPlugin": the source moved by a plane transform.
// Both tell the host their matrix, so that a chain of them resamples once, and both apply the matrix that the host
// attaches to a source image that it brings from above such a chain.
#include <cmath>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/kernels/Resample.h"
#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// The size of the fixed matrix arrays in render and getRegionsOfInterest. sampleTimes never
// returns more times than this, which is what keeps their indices in bounds.
constexpr int kMaxMotionSamples = 64;

// The parameters that both effects share, with one type and option order, since the tracker links them by index.
const std::vector<std::string> kFilterOptions = {"impulse", "box",    "bilinear", "cubic",  "keys",
                                                 "simon",   "rifman", "mitchell", "parzen", "notch"};
// One hint for each entry of kFilterOptions, in the same order.
const std::vector<std::string> kFilterHints = {
    "(nearest neighbor / box) Use original values.",
    "Integrate the source image over the bounding box of the back-transformed pixel.",
    "(tent / triangle) Bilinear interpolation between original values.",
    "(cubic spline) Some smoothing.",
    "(Catmull-Rom / Hermite spline) Some smoothing, plus minor sharpening (*).",
    "Some smoothing, plus medium sharpening (*).",
    "Some smoothing, plus significant sharpening (*).",
    "Some smoothing, plus blurring to hide pixelation (*+).",
    "(cubic B-spline) Greatest smoothing of all filters (+).",
    "Flat smoothing (which tends to hide moire' patterns) (+).",
};
// The index of "cubic" in kFilterOptions. The option index is also cast straight to a Filter, so
// the list and that enum must keep one order.
constexpr int kCubic = 3;
// These follow the order of the "shutterOffset" options below.
enum ShutterOffset { kCentered, kStart, kEnd, kCustom };

// Defines the parameters that the constructor of TransformEffect fetches by name, so a factory
// whose instances derive from it must call this. They join the page after the effect's own, as
// both factories call it last.
void describeSharedParams(fx::EffectDescriptor& desc, const fx::ParamDescriptor& page) {
    std::vector<fx::ParamDescriptor> params;
    params.push_back(desc.defineParam(kOfxParamTypeBoolean, "invert"));
    params.back().label("Invert").hint("Apply the inverse of the transform.").defaultInts({0});
    params.push_back(desc.defineParam(kOfxParamTypeChoice, "filter"));
    params.back()
        .label("Filter")
        .hint(
            "Filtering algorithm - some filters may produce values outside of the initial range (*) or modify the "
            "values even if there is no movement (+).")
        .options(kFilterOptions, kFilterHints)
        .defaultInts({kCubic})
        .animates(false);
    params.push_back(desc.defineParam(kOfxParamTypeBoolean, "clamp"));
    params.back()
        .label("Clamp")
        .hint("Keep each result within the range of the source pixels it is made of.")
        .defaultInts({0})
        .animates(false);
    params.push_back(desc.defineParam(kOfxParamTypeBoolean, "black_outside"));
    params.back()
        .label("Black Outside")
        .hint("Fill the area outside the source image with black")
        .defaultInts({1})
        .animates(false);
    params.push_back(desc.defineParam(kOfxParamTypeDouble, "motionBlur"));
    params.back()
        .label("Motion Blur")
        .hint("Quality of the motion blur: 0 renders none, higher values take more samples of the shutter.")
        .defaultDoubles({0})
        .range(0, 100)
        .displayRange(0, 4);
    params.push_back(desc.defineParam(kOfxParamTypeDouble, "shutter"));
    params.back()
        .label("Shutter")
        .hint("How long the shutter stays open, in frames.")
        .defaultDoubles({0.5})
        .range(0, 2)
        .displayRange(0, 2);
    params.push_back(desc.defineParam(kOfxParamTypeChoice, "shutterOffset"));
    params.back()
        .label("Shutter Offset")
        .hint("When the shutter opens, relative to the frame.")
        .options({"centered", "start", "end", "custom"},
                 {"Centred on the frame.", "Opens at the frame.", "Closes at the frame.",
                  "Opens at the frame plus the custom offset."})
        .defaultInts({kStart})
        .animates(false);
    params.push_back(desc.defineParam(kOfxParamTypeDouble, "shutterCustomOffset"));
    params.back()
        .label("Custom Offset")
        .hint("When the shutter opens, in frames after the frame, for the custom offset.")
        .defaultDoubles({0})
        .displayRange(-1, 1);
    // The page lists the parameters in the order they were pushed above.
    for (const auto& p : params) desc.addToPage(page, p.name());
}

/// What both effects do; each says how its parameters make a canonical matrix.
class TransformEffect : public fx::ImageEffect {
public:
    // Runs before the derived constructors fetch their own parameters. canonicalMatrix reads
    // those, so it must not be called from here.
    explicit TransformEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          invert_(fetchParam("invert")),
          filter_(fetchParam("filter")),
          clamp_(fetchParam("clamp")),
          blackOutside_(fetchParam("black_outside")),
          motionBlur_(fetchParam("motionBlur")),
          shutter_(fetchParam("shutter")),
          shutterOffset_(fetchParam("shutterOffset")),
          shutterCustomOffset_(fetchParam("shutterCustomOffset")) {}

    /// The map from the source to the output in canonical coordinates at `time`, before "invert". False when the
    /// parameters give none (points that coincide).
    virtual bool canonicalMatrix(double time, Matrix3& m) const = 0;

    // Each shutter sample gives a source-to-output matrix, which is inverted because resampling
    // starts from an output pixel and looks up where it comes from. The source image is fetched
    // once, at the frame itself: motion blur comes from the moving matrix, not from moving
    // footage.
    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Transform");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        Matrix3 attached;
        // The test of source comes first, since a disconnected or missing image has no matrix to
        // read.
        const bool hasAttached = source && attachedMatrix(*source, attached);

        Matrix3 inverses[kMaxMotionSamples];
        int count = 0;
        const double par = source_.pixelAspectRatio();
        for (double t : sampleTimes(args.time)) {
            Matrix3 forward;
            // A sample without a matrix is left out, and the remaining ones make the picture.
            if (!pixelMatrix(t, args.renderScale, par, forward)) continue;
            // The attached matrix stands on the right, so it acts first: it brings the raw pixels
            // to where this effect's input would have had them, and then this transform moves
            // them.
            if (hasAttached) forward = forward * attached;
            // The slot at count is written first and kept only if the inversion succeeds. The next
            // sample otherwise overwrites it, so the first count entries are all usable.
            if (invert(forward, inverses[count])) ++count;
        }
        // Filter, clamp and edge handling are read once at the frame and hold for all the shutter
        // samples.
        const ResampleOptions options = resampleOptions(args.time);
        const ConstImage src = constView(source.get());
        const Abort abort = abortOf(*this);
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Work space for one RGBA row, owned by the band so that threads do not share it.
            std::vector<float> scratch(4 * std::size_t(window.width()));
            resampleArea(src, inverses, count, options, dst, {window.x1, y1, window.x2, y2}, scratch.data(), abort);
        });
        // Checked once the bands are done: resampleArea is given the abort test and may stop
        // early, and a partly filled image should not pass for a finished one.
        throwIfAborted();
    }

    // Each shutter sample must leave the source in place, as one moved sample already blurs it.
    // "invert" need not be looked at, because the inverse of the identity is the identity.
    // Parameters that give no matrix are not an identity, so render deals with them.
    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        for (double t : sampleTimes(args.time)) {
            Matrix3 m;
            if (!canonicalMatrix(t, m) || !m.isIdentity()) return false;
        }
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    bool getTransform(const fx::TimeAndScale& args, std::string& clip, double matrix[9]) override {
        // A motion-blurred transform is no single matrix: the host must render it.
        if (sampleTimes(args.time).size() > 1) return false;
        Matrix3 m;
        // A singular matrix, such as one from a scale of 0, cannot be inverted by whoever
        // resamples, so it is not handed out. pixelMatrix has already applied "invert" and the
        // render scale.
        if (!pixelMatrix(args.time, args.renderScale, source_.pixelAspectRatio(), m) || determinant(m) == 0)
            return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        // The nine values go out in the same order in which attachedMatrix reads them back.
        for (int i = 0; i < 9; ++i) matrix[i] = m.m[i];
        return true;
    }

    // The region is the union of the source's bounds as moved by each shutter sample. A source
    // from 0 to 100 in x that moves right by 0 to 10 pixels during the shutter gives 0 to 110.
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        rod = {0, 0, 0, 0};
        if (!source_.connected()) return true;
        const OfxRectD sourceRod = source_.regionOfDefinition(args.time);
        const double par = source_.pixelAspectRatio();
        // In whole pixels at full scale, so that every render scale gets the same region.
        const OfxPointD full{1, 1};
        const Rect pixels = toPixels(sourceRod, full, par);
        for (double t : sampleTimes(args.time)) {
            Matrix3 m;
            // Samples without a matrix add nothing; if none has one, the region stays empty.
            if (!pixelMatrix(t, full, par, m)) continue;
            const Rect moved = transformedBounds(pixels, m);
            // transformedBounds marks bounds it cannot give with the lowest int in x1. The value
            // must be tested before the rectangle is used as a real one.
            if (moved.x1 == std::numeric_limits<int>::min()) {
                // The plane folds over the horizon: bound it by the project and the source.
                const OfxPointD offset = projectOffset(), size = projectSize();
                // This replaces what the earlier samples added and ends the loop, since one
                // unbounded sample is enough to make the union useless.
                rod = unite(sourceRod, {offset.x, offset.y, offset.x + size.x, offset.y + size.y});
                return true;
            }
            rod = unite(rod, toCanonical(moved, full, par));
        }
        // Without black outside the source's edge pixels extend outwards: over the whole frame.
        if (!blackOutside_.getBool(args.time) && !isEmpty(rod)) {
            const OfxPointD offset = projectOffset(), size = projectSize();
            rod = unite(rod, {offset.x, offset.y, offset.x + size.x, offset.y + size.y});
        }
        return true;
    }

    // Goes the same way as render, from the window back through each sample's inverse, so that the
    // source covers what all the samples read. It must use the same sample times and matrices, or
    // render would miss pixels at the edges.
    void getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                              fx::RegionsOfInterest& rois) override {
        const double par = source_.pixelAspectRatio();
        Matrix3 inverses[kMaxMotionSamples];
        int count = 0;
        for (double t : sampleTimes(args.time)) {
            Matrix3 forward;
            // Counts only samples that have both a matrix and an inverse, as render does, so the
            // filled entries stay together at the front.
            if (pixelMatrix(t, args.renderScale, par, forward) && invert(forward, inverses[count])) ++count;
        }
        const Rect window = toPixels(region, args.renderScale, par);
        // The filter matters here because a wide one reads more source pixels around each position
        // than a narrow one.
        const Rect roi = resampleRegionOfInterest(window, inverses, count, filter(args.time));
        rois.set(kOfxImageEffectSimpleSourceClipName, toCanonical(roi, args.renderScale, par));
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        prefs.setOutputPremultiplication(kOfxImageAlphaPremultiplied);
        return true;
    }

private:
    /// The source-to-output map in pixel coordinates at a render scale, "invert" applied.
    bool pixelMatrix(double time, OfxPointD scale, double par, Matrix3& out) const {
        // Read from right to left, the product takes pixels to canonical coordinates, applies the
        // transform and returns to pixels. A canonical move of 10 in x becomes 5 pixels at a
        // render scale of 0.5 with square pixels, and 2.5 at an aspect ratio of 2.
        Matrix3 m;
        if (!canonicalMatrix(time, m)) return false;
        // The inversion is done in place, so invert has to cope with its input and output being
        // the same matrix. A singular transform gives false, like parameters without a matrix.
        if (invert_.getBool(time) && !invert(m, m)) return false;
        out = canonicalToPixel(par, scale.x, scale.y) * m * pixelToCanonical(par, scale.x, scale.y);
        return true;
    }

    static bool attachedMatrix(const fx::Image& image, Matrix3& m) {
        double values[9];
        // False means that the image came without a matrix, and m is then left untouched.
        if (!image.transform(values)) return false;
        for (int i = 0; i < 9; ++i) m.m[i] = values[i];
        return true;
    }

    /// One time without motion blur; otherwise samples spread evenly over the open shutter.
    std::vector<double> sampleTimes(double time) const {
        // Both values are read at the frame, so the number and spacing of the samples do not
        // change within one shutter.
        const double quality = motionBlur_.getDouble(time), shutter = shutter_.getDouble(time);
        // The negated tests also catch NaN. A shutter that does not open gives the same single
        // sharp sample as no blur at all.
        if (!(quality > 0) || !(shutter > 0)) return {time};
        // The default is a shutter that opens on the frame, so "start" needs no case below. For
        // frame 10 and a shutter of 0.5, "centered" opens at 9.75 and "end" at 9.5.
        double open = time;
        switch (shutterOffset_.getInt(time)) {
            case kCentered:
                open = time - shutter / 2;
                break;
            case kEnd:
                open = time - shutter;
                break;
            case kCustom:
                open = time + shutterCustomOffset_.getDouble(time);
                break;
            default:
                break;
        }
        // About ten samples per frame of open shutter for each unit of quality, plus one to close
        // the interval: quality 1 and shutter 0.5 give 5 + 1 = 6. Quality 100 with shutter 2 would
        // give 2001 and is cut to 64. At least 2 are needed, as the spacing divides by n - 1.
        const int n = std::clamp(int(std::ceil(quality * 10 * shutter)) + 1, 2, kMaxMotionSamples);
        std::vector<double> times(n);
        // The first sample lies on the opening and the last on the closing of the shutter. Six
        // samples over 0.5 frames from 10 fall at 10, 10.1 and so on to 10.5.
        for (int i = 0; i < n; ++i) times[i] = open + shutter * i / (n - 1);
        return times;
    }

    Filter filter(double time) const {
        // The clamp keeps an index from outside the option list from becoming a Filter value that
        // does not exist.
        return static_cast<Filter>(std::clamp(filter_.getInt(time), 0, kFilterCount - 1));
    }

    ResampleOptions resampleOptions(double time) const {
        // The order must follow the members of ResampleOptions, since two of the three are plain
        // booleans and a swap would still compile.
        return {filter(time), clamp_.getBool(time), blackOutside_.getBool(time)};
    }

    fx::Clip source_, output_;
    fx::Param invert_, filter_, clamp_, blackOutside_, motionBlur_, shutter_, shutterOffset_, shutterCustomOffset_;
};

// Supplies only the matrix built from translation, rotation, scale and skew; sampling, inversion
// and rendering come from the base class.
class Transform : public TransformEffect {
public:
    explicit Transform(OfxImageEffectHandle handle)
        : TransformEffect(handle),
          translate_(fetchParam("translate")),
          rotate_(fetchParam("rotate")),
          scale_(fetchParam("scale")),
          uniform_(fetchParam("uniform")),
          skewX_(fetchParam("skewX")),
          skewY_(fetchParam("skewY")),
          skewOrder_(fetchParam("skewOrder")),
          center_(fetchParam("center")) {}

    bool canonicalMatrix(double time, Matrix3& m) const override {
        const OfxPointD t = translate_.getDouble2D(time), s = scale_.getDouble2D(time), c = center_.getDouble2D(time);
        // With "uniform" on, the vertical scale is ignored rather than overwritten, so turning it
        // off brings the old value back.
        const double sy = uniform_.getBool(time) ? s.x : s.y;
        // The skew order is passed as a flag that is true for option 1, "YX". The rotation is
        // converted from degrees to radians, so 90 becomes about 1.571.
        m = canonicalTransform(t.x, t.y, s.x, sy, skewX_.getDouble(time), skewY_.getDouble(time),
                               skewOrder_.getInt(time) == 1, rotate_.getDouble(time) * M_PI / 180, c.x, c.y);
        // Never false, even for a scale of 0: that matrix has no inverse, which shows only when
        // pixelMatrix or render inverts it or getTransform tests its determinant.
        return true;
    }

private:
    fx::Param translate_, rotate_, scale_, uniform_, skewX_, skewY_, skewOrder_, center_;
};

/// The rows of the corner pin's extra matrix, which the host shows as one 3x3 parameter "transform".
std::string extraMatrixRow(int row) {
    // Rows count from 0 in the code and from 1 in the name, so row 0 is "transform_row1". The
    // constructor and the factory both use this function, which keeps their names equal.
    return "transform_row" + std::to_string(row + 1);
}

// Builds its matrix in two steps: pinMatrix solves for the enabled point pairs, and
// canonicalMatrix then multiplies the free 3x3 matrix onto it. The base class does the rest.
class CornerPin : public TransformEffect {
public:
    explicit CornerPin(OfxImageEffectHandle handle) : TransformEffect(handle) {
        // Array index i belongs to the parameters numbered i + 1.
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i + 1);
            from_[i] = fetchParam("from" + n);
            to_[i] = fetchParam("to" + n);
            enable_[i] = fetchParam("enable" + n);
        }
        for (int row = 0; row < 3; ++row) extra_[row] = fetchParam(extraMatrixRow(row));
    }

    /// The pin, then the extra matrix.
    bool canonicalMatrix(double time, Matrix3& m) const override {
        Matrix3 pin;
        // Points that allow no solution make the whole transform fail, whatever the extra matrix
        // holds.
        if (!pinMatrix(time, pin)) return false;
        Matrix3 extra;
        for (int row = 0; row < 3; ++row) {
            // Each row is read straight into the matrix, which relies on m being stored row by
            // row: row 1 fills m[3] to m[5].
            double* r = &extra.m[3 * row];
            // The suite function takes a variable argument list, so the compiler does not check
            // it: a three-dimensional parameter needs exactly three pointers to double.
            fx::check(fx::suites().parameter->paramGetValueAtTime(extra_[row].handle(), time, r, r + 1, r + 2),
                      "Reading the corner pin's extra matrix");
        }
        // The right-hand matrix acts first, so the extra matrix works on points that are already
        // pinned.
        m = extra * pin;
        return true;
    }

private:
    // The enabled pairs are packed to the front of the arrays, and their number decides the kind
    // of map: the more pairs, the more freedom it has. With only pairs 2 and 4 enabled, they land
    // in slots 0 and 1 and n is 2, which gives a similarity.
    bool pinMatrix(double time, Matrix3& m) const {
        Point from[4], to[4];
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            // n does not advance for a disabled pair, so the solvers never see an unset slot.
            if (!enable_[i].getBool(time)) continue;
            const OfxPointD f = from_[i].getDouble2D(time), t = to_[i].getDouble2D(time);
            from[n] = {f.x, f.y}, to[n] = {t.x, t.y};
            ++n;
        }
        switch (n) {
            case 4:
                // Four pairs fix a perspective map. The solvers' result is passed on, so pairs
                // that they cannot solve end up as "no matrix" in the callers.
                return homography({from[0], from[1], from[2], from[3]}, {to[0], to[1], to[2], to[3]}, m);
            case 3:
                return affineFromThree(from, to, m);
            case 2:
                return similarityFromTwo(from, to, m);
            case 1:
                m = translationFromOne(from[0], to[0]);
                return true;
            default:
                // With no pair enabled there is nothing to solve, and the extra matrix is still
                // applied afterwards.
                m = Matrix3();
                return true;
        }
    }

    fx::Param from_[4], to_[4], enable_[4], extra_[3];
};

void describeTransformEffect(fx::EffectDescriptor& desc, const std::string& label, const std::string& text) {
    describeEffect(desc, label, "Transform", text, {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    // Tells the host that it may call getTransform. The source clip declares the matching ability
    // in defineTransformClips, which lets images arrive with an attached matrix.
    desc.properties().setInt(kFnOfxImageEffectCanTransform, 1);
}

void defineTransformClips(fx::EffectDescriptor& desc) {
    defineInput(desc, kOfxImageEffectSimpleSourceClipName, true).canTransform(true);
    defineOutput(desc);
}

fx::ParamDescriptor definePoint(fx::EffectDescriptor& desc, const std::string& name, const std::string& label, double x,
                                double y, const std::string& hint) {
    // Only the default is normalised, so it scales with the project: 0.5, 0.5 is the middle and
    // lands at 960, 540 in a 1920 by 1080 project at the origin. The values read later are
    // canonical.
    auto p = desc.defineParam(kOfxParamTypeDouble2D, name);
    p.label(label)
        .hint(hint)
        .doubleType(kOfxParamDoubleTypeXYAbsolute)
        .coordinates(kOfxParamCoordinatesNormalised)
        .defaultDoubles({x, y});
    return p;
}

class TransformFactory : public fx::PluginFactory {
public:
    TransformFactory() : PluginFactory("kelvo.openfx.TransformPlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeTransformEffect(desc, "Transform", "Translates, rotates, scales and skews the source about a centre.");
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineTransformClips(desc);
        auto page = desc.definePage("Controls");
        std::vector<fx::ParamDescriptor> params;
        // The defaults from here on add up to the identity, so a new effect passes its source
        // through until something is moved.
        params.push_back(desc.defineParam(kOfxParamTypeDouble2D, "translate"));
        params.back()
            .label("Translate")
            .hint("Moves the source, in canonical pixels.")
            .doubleType(kOfxParamDoubleTypeXY)
            .defaultDoubles({0, 0});
        params.push_back(desc.defineParam(kOfxParamTypeDouble, "rotate"));
        params.back()
            .label("Rotate")
            .hint("Counter-clockwise, in degrees, about the centre.")
            .doubleType(kOfxParamDoubleTypeAngle)
            .defaultDoubles({0})
            .displayRange(-180, 180);
        params.push_back(desc.defineParam(kOfxParamTypeDouble2D, "scale"));
        params.back().label("Scale").hint("About the centre.").defaultDoubles({1, 1}).displayRange(0.1, 10);
        params.push_back(desc.defineParam(kOfxParamTypeBoolean, "uniform"));
        params.back().label("Uniform").hint("Scale both axes by the horizontal scale.").defaultInts({1}).animates(true);
        params.push_back(desc.defineParam(kOfxParamTypeDouble, "skewX"));
        params.back().label("Skew X").hint("Shifts x in proportion to y.").defaultDoubles({0}).displayRange(-1, 1);
        params.push_back(desc.defineParam(kOfxParamTypeDouble, "skewY"));
        params.back().label("Skew Y").hint("Shifts y in proportion to x.").defaultDoubles({0}).displayRange(-1, 1);
        params.push_back(desc.defineParam(kOfxParamTypeChoice, "skewOrder"));
        // The index matters: canonicalMatrix treats 1 as "YX" and everything else as "XY".
        params.back().label("Skew Order").hint("Which skew applies first.").options({"XY", "YX"}).defaultInts({0});
        params.push_back(definePoint(desc, "center", "Center", 0.5, 0.5, "Rotation, scale and skew are about it."));
        for (const auto& p : params) desc.addToPage(page, p.name());
        describeSharedParams(desc, page);
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Transform>(handle);
    }
};

class CornerPinFactory : public fx::PluginFactory {
public:
    CornerPinFactory() : PluginFactory("kelvo.openfx.CornerPinPlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeTransformEffect(desc, "CornerPin", "Moves four points of the source onto four others.");
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineTransformClips(desc);
        auto page = desc.definePage("Controls");
        // The corners run counter-clockwise from the bottom left, with y pointing up. The names
        // and the two coordinate arrays share the index: 2 is "top right" at 1, 1.
        static const char* kCorners[] = {"bottom left", "bottom right", "top right", "top left"};
        static const double kCornerX[] = {0, 1, 1, 0}, kCornerY[] = {0, 0, 1, 1};
        std::vector<fx::ParamDescriptor> params;
        // Each "to" starts on its "from", so that a new corner pin is the identity.
        for (const bool to : {true, false}) {
            // All the "to" points come before the "from" points on the page, since the targets are
            // pushed in the first pass.
            for (int i = 0; i < 4; ++i) {
                const std::string n = std::to_string(i + 1);
                params.push_back(
                    definePoint(desc, (to ? "to" : "from") + n, (to ? "To " : "From ") + n, kCornerX[i], kCornerY[i],
                                std::string(to ? "Where the " : "The point of the source that goes to the ") +
                                    kCorners[i] + (to ? " corner of the source goes." : " corner.")));
            }
        }
        for (int i = 0; i < 4; ++i) {
            params.push_back(desc.defineParam(kOfxParamTypeBoolean, "enable" + std::to_string(i + 1)));
            params.back().label("Enable " + std::to_string(i + 1)).hint("Use this pair of points.").defaultInts({1});
        }
        for (int row = 0; row < 3; ++row) {
            params.push_back(desc.defineParam(kOfxParamTypeDouble3D, extraMatrixRow(row)));
            // Row i of the identity has its 1 in column i, so the default of row 1 is 0, 1, 0 and
            // the extra matrix starts without effect.
            std::vector<double> identity(3, 0.);
            identity[row] = 1;
            params.back()
                .label("Extra Matrix")
                .hint("Applied after the pin, in canonical coordinates.")
                .defaultDoubles(identity);
            // Gives the host the number of the row, counted from 1, so that it can join the three
            // parameters into one matrix.
            params.back().properties().setInt(kOmbrixOfxParamTypeMatrix3x3, row + 1);
        }
        // Concerns the viewer only. The rendered picture does not depend on it, so a change need
        // not cause a new render.
        params.push_back(desc.defineParam(kOfxParamTypeChoice, "overlayPoints"));
        params.back()
            .label("Overlay Points")
            .hint("Which points the viewer shows.")
            .options({"to", "from"})
            .defaultInts({0})
            .animates(false)
            .evaluateOnChange(false);
        for (const auto& p : params) desc.addToPage(page, p.name());
        describeSharedParams(desc, page);
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<CornerPin>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeTransformFactory() {
    return std::make_unique<TransformFactory>();
}
std::unique_ptr<fx::PluginFactory> makeCornerPinFactory() {
    return std::make_unique<CornerPinFactory>();
}

}  // namespace Kelvo
