// "kelvo.openfx.ZururidER": follows a pattern from a reference frame into another frame by block matching. Its
// output is its source. Pressing "trackNext" or "trackPrevious" at a frame matches the pattern box around
// centre + offset at the reference frame inside the search box around centre + offset at that frame, and keys
// "center" and "correlation" there; when nothing matches it keys nothing. Boxes are relative to centre + offset,
// in canonical coordinates.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/support/Error.h"

namespace Kelvo {
namespace {

// The values are the option indices of the "score" choice, so their order must stay that of the
// options list in describeInContext.
enum Score { eScoreSSD = 0, eScoreSAD = 1 };

/// The channels compared: red, green and blue, or the one channel of an alpha or single-channel image.
int comparedChannels(const fx::Image& image) {
    // An RGBA image gives 3, so alpha never takes part in the score; an image with one component
    // gives 1.
    return std::min(3, image.componentCount());
}

/// The sum over the pattern of the differences with the target at a whole-pixel shift; infinite when the shifted
/// pattern leaves the target.
double blockScore(const fx::Image& reference, const OfxRectI& pattern, const fx::Image& target, int dx, int dy,
                  Score score) {
    // The count from the reference also bounds the reads of the target, so the two must agree. A
    // mismatch scores infinity at every shift, and match then keys nothing.
    const int channels = comparedChannels(reference);
    if (comparedChannels(target) != channels) return std::numeric_limits<double>::infinity();
    double sum = 0.;
    for (int y = pattern.y1; y < pattern.y2; ++y) {
        for (int x = pattern.x1; x < pattern.x2; ++x) {
            // Both addresses are asked for pixel by pixel, because either image may hold less than
            // the region requested. One missing pixel rules out the whole shift; a sum over fewer
            // pixels would look better than it is.
            const auto* a = static_cast<const float*>(reference.pixelAddress(x, y));
            const auto* b = static_cast<const float*>(target.pixelAddress(x + dx, y + dy));
            if (!a || !b) return std::numeric_limits<double>::infinity();
            for (int c = 0; c < channels; ++c) {
                const double d = double(a[c]) - double(b[c]);
                // SSD squares the difference, so a few large errors weigh more than in SAD.
                // Differences of 0.1 and 0.3 add 0.01 + 0.09 = 0.10 with SSD and 0.4 with SAD.
                sum += score == eScoreSAD ? std::abs(d) : d * d;
            }
        }
    }
    // The sum is not divided by the number of pixels, so scores compare only between shifts of one
    // pattern box. 0 is an exact match.
    return sum;
}

/// The vertex of the parabola through three samples, relative to the middle one, within half a pixel.
double parabolaVertex(double before, double at, double after) {
    // Samples 4, 1, 2 give a curvature of 4 - 2 + 2 = 4 and a vertex at 0.5 * (4 - 2) / 4 = 0.25,
    // towards the lower neighbour.
    const double curvature = before - 2. * at + after;
    // The negated test also catches NaN. A flat or downward curve has no minimum to refine, and an
    // infinite neighbour would make the division infinity by infinity, so these cases keep the
    // whole-pixel position.
    if (!(curvature > 0.) || !std::isfinite(before) || !std::isfinite(after)) return 0.;
    // When the middle sample is the least of the three, the vertex already lies within half a
    // pixel. The clamp holds that bound against rounding.
    return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

// The work happens in changedParam, which passes a button press on to match; the image path only
// hands the source through. Results live in the keys of "center" and "correlation", and a later
// press reads the centre keyed by an earlier one, which is how a track goes on from frame to
// frame.
class PatternMatch : public fx::ImageEffect {
public:
    // The names fetched here must be those that PatternMatchFactory::describeInContext defines.
    explicit PatternMatch(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          center_(fetchParam("center")),
          offset_(fetchParam("offset")),
          patternBottomLeft_(fetchParam("patternBoxBtmLeft")),
          patternTopRight_(fetchParam("patternBoxTopRight")),
          searchBottomLeft_(fetchParam("searchBoxBtmLeft")),
          searchTopRight_(fetchParam("searchBoxTopRight")),
          refFrame_(fetchParam("refFrame")),
          enableRefFrame_(fetchParam("enableRefFrame")),
          score_(fetchParam("score")),
          correlation_(fetchParam("correlation")) {}

    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Pattern match");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        const ConstImage src = constView(source.get());
        // One row of RGBA floats, reused for each line. A negative width would turn into a huge
        // size once cast to size_t, hence the max with 0.
        std::vector<float> row(4 * std::size_t(std::max(0, window.width())));
        for (int y = window.y1; y < window.y2; ++y) {
            loadRGBA(src, y, window.x1, window.x2, row.data());
            storeRGBA(dst, y, window.x1, window.width(), row.data());
        }
    }

    // The answer does not depend on any parameter, since tracking changes keys and not pixels.
    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        rod = source_.connected() ? source_.regionOfDefinition(args.time) : OfxRectD{0, 0, 0, 0};
        return true;
    }

    void changedParam(const fx::ChangeArguments& args, const std::string& name) override {
        // Other parameters are ignored here, including "center" and "correlation", so the keys
        // that match sets cannot start another match.
        if (name != "trackNext" && name != "trackPrevious") return;
        const double frame = args.time;
        // Without the fixed reference frame, "trackNext" at frame 10 matches against frame 9 and
        // "trackPrevious" against frame 11: the frame tracked just before in that direction. With
        // it, both buttons do the same.
        const double reference = enableRefFrame_.getBool(frame) ? refFrame_.getInt(frame)
                                                                : frame + (name == "trackNext" ? -1 : 1);
        match(reference, frame);
    }

private:
    /// Matches the pattern of `reference` into `frame`; keys nothing when there is no match.
    void match(double reference, double frame) {
        // At the reference frame itself there is nothing to find, and a match would only key the
        // centre over its own value.
        if (!source_.connected() || reference == frame) return;
        // An aspect ratio that is zero or negative counts as square pixels, since x is divided by
        // it below.
        const double par = source_.pixelAspectRatio() > 0 ? source_.pixelAspectRatio() : 1.;
        const OfxPointD refCentre = center_.getDouble2D(reference), refOffset = offset_.getDouble2D(reference);
        const OfxPointD centre = center_.getDouble2D(frame), offset = offset_.getDouble2D(frame);
        // The pattern box is read at the reference frame and the search box at the tracked one, so
        // that an animated box has the size set for the frame it is used on.
        const OfxPointD pbl = patternBottomLeft_.getDouble2D(reference), ptr = patternTopRight_.getDouble2D(reference);
        const OfxPointD sbl = searchBottomLeft_.getDouble2D(frame), str = searchTopRight_.getDouble2D(frame);

        // The pattern as whole pixels of the reference image.
        const double px = refCentre.x + refOffset.x, py = refCentre.y + refOffset.y;
        // Only x is divided by the pixel aspect ratio, as canonical y equals pixel y at full
        // scale. Rounding outwards keeps partly covered pixels: with a ratio of 2, a centre x of
        // 100 and a box from -15 to 15, the columns run from floor(42.5) = 42 to ceil(57.5) = 58,
        // the end excluded.
        const OfxRectI pattern{int(std::floor((px + pbl.x) / par)), int(std::floor(py + pbl.y)),
                               int(std::ceil((px + ptr.x) / par)), int(std::ceil(py + ptr.y))};
        const double sx = centre.x + offset.x, sy = centre.y + offset.y;
        const OfxRectI search{int(std::floor((sx + sbl.x) / par)), int(std::floor(sy + sbl.y)),
                              int(std::ceil((sx + str.x) / par)), int(std::ceil(sy + str.y))};
        // Corners dragged past each other give an empty or inverted box, which is no match rather
        // than an error.
        if (pattern.x2 <= pattern.x1 || pattern.y2 <= pattern.y1 || search.x2 <= search.x1 || search.y2 <= search.y1)
            return;

        // The regions go back to canonical coordinates for the fetch, built from the rounded boxes
        // so that the partly covered edge pixels are asked for too.
        const OfxRectD patternRegion{pattern.x1 * par, double(pattern.y1), pattern.x2 * par, double(pattern.y2)};
        const OfxRectD searchRegion{search.x1 * par, double(search.y1), search.x2 * par, double(search.y2)};
        const auto refImage = source_.fetchImage(reference, &patternRegion);
        const auto image = source_.fetchImage(frame, &searchRegion);
        // blockScore reads the pixels as floats, so any other depth must be turned away before it
        // runs.
        if (!refImage || !image || refImage->pixelDepth() != kOfxBitDepthFloat ||
            image->pixelDepth() != kOfxBitDepthFloat) {
            return;
        }

        // Every whole-pixel shift that keeps the pattern inside the search box.
        const Score score = score_.getInt(frame) == eScoreSAD ? eScoreSAD : eScoreSSD;
        const int w = pattern.x2 - pattern.x1, h = pattern.y2 - pattern.y1;
        // With the default boxes, square pixels and the same centre at both frames, the pattern
        // spans -15 to 15 and the search -25 to 25. The shifts then run from -25 + 15 = -10 to 25
        // - 30 + 15 = 10 on each axis, 21 by 21 in all.
        const int minDx = search.x1 - pattern.x1, maxDx = search.x2 - w - pattern.x1;
        const int minDy = search.y1 - pattern.y1, maxDy = search.y2 - h - pattern.y1;
        // A search box smaller than the pattern leaves no shift, and the table size below would
        // come from a count that is not positive.
        if (maxDx < minDx || maxDy < minDy) return;
        const int columns = maxDx - minDx + 1;
        // All scores are kept, row by row in dy, because the sub-pixel step needs the neighbours
        // of the best shift after the scan.
        std::vector<double> scores(std::size_t(columns) * std::size_t(maxDy - minDy + 1));
        double best = std::numeric_limits<double>::infinity();
        int bestDx = 0, bestDy = 0;
        for (int dy = minDy; dy <= maxDy; ++dy) {
            for (int dx = minDx; dx <= maxDx; ++dx) {
                const double s = blockScore(*refImage, pattern, *image, dx, dy, score);
                scores[std::size_t(dy - minDy) * columns + std::size_t(dx - minDx)] = s;
                // The strict comparison lets the first of equal scores win, lowest dy and then
                // lowest dx. It is false for NaN, so such a score is never chosen.
                if (s < best) best = s, bestDx = dx, bestDy = dy;
            }
            // Asked once per row of shifts. Leaving here sets no key, so a cancelled search does
            // not leave a half-searched result behind.
            if (aborted()) return;
        }
        // Every shift was infinite, because the pattern left the images or their channels differ.
        if (!std::isfinite(best)) return;
        const auto at = [&](int dx, int dy) {
            // A neighbour outside the table counts as infinite, which makes parabolaVertex return
            // 0: a best shift on the border of the search box stays on whole pixels.
            if (dx < minDx || dx > maxDx || dy < minDy || dy > maxDy) return std::numeric_limits<double>::infinity();
            return scores[std::size_t(dy - minDy) * columns + std::size_t(dx - minDx)];
        };
        // Each axis is refined alone, through the best score and its two neighbours on that axis.
        const double subX = parabolaVertex(at(bestDx - 1, bestDy), best, at(bestDx + 1, bestDy));
        const double subY = parabolaVertex(at(bestDx, bestDy - 1), best, at(bestDx, bestDy + 1));
        // Shifts are in pixels, so x is multiplied by the aspect ratio to become canonical: 3.25
        // pixels at a ratio of 2 move the centre by 6.5.
        const double moveX = (bestDx + subX) * par, moveY = bestDy + subY;
        // The move is added to the centre at the reference frame, where the pattern was taken. The
        // old centre at this frame only placed the search box.
        center_.setDouble2DAtTime(frame, refCentre.x + moveX, refCentre.y + moveY);
        // This is the score at the whole-pixel shift; the sub-pixel refinement does not change it.
        correlation_.setDoubleAtTime(frame, best);
    }

    fx::Clip source_, output_;
    fx::Param center_, offset_, patternBottomLeft_, patternTopRight_, searchBottomLeft_, searchTopRight_;
    fx::Param refFrame_, enableRefFrame_, score_, correlation_;
};

class PatternMatchFactory : public fx::PluginFactory {
public:
    PatternMatchFactory() : PluginFactory("kelvo.openfx.ZururidER", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "PatternMatch", "Transform",
                       "Follows a pattern from a reference frame by block matching; its output is its source.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        // Needed as match fetches the source at the reference frame as well as the current one.
        // The clip has to declare it too, below.
        desc.setTemporalClipAccess(true);
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false).temporalAccess(true);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        // The names given to these buttons are the strings that changedParam compares with.
        const auto button = [&](const char* name, const char* label, const char* hint) {
            auto param = desc.defineParam(kOfxParamTypePushButton, name);
            param.label(label).hint(hint);
            desc.addToPage(page, param.name());
        };
        button("trackPrevious", "Track Previous", "Matches the pattern into the current frame, tracking backward.");
        button("trackNext", "Track Next", "Matches the pattern into the current frame, tracking forward.");
        const auto point = [&](const char* name, const char* label, std::vector<double> defaults, const char* hint) {
            auto param = desc.defineParam(kOfxParamTypeDouble2D, name);
            // These must animate, since match writes "center" at single frames and reads the boxes
            // at two different times.
            param.label(label).hint(hint).defaultDoubles(defaults).animates(true);
            desc.addToPage(page, param.name());
        };
        point("center", "Center", {0, 0}, "The position of the pattern, in canonical coordinates.");
        point("offset", "Offset", {0, 0}, "Added to the centre to place the boxes.");
        point("patternBoxBtmLeft", "Pattern Bottom Left", {-15, -15}, "Relative to centre plus offset.");
        point("patternBoxTopRight", "Pattern Top Right", {15, 15}, "Relative to centre plus offset.");
        point("searchBoxBtmLeft", "Search Bottom Left", {-25, -25}, "Relative to centre plus offset.");
        point("searchBoxTopRight", "Search Top Right", {25, 25}, "Relative to centre plus offset.");
        auto ref = desc.defineParam(kOfxParamTypeInteger, "refFrame");
        ref.label("Reference Frame").hint("The frame whose pattern is matched.").defaultInts({0}).animates(false);
        desc.addToPage(page, ref.name());
        auto enable = desc.defineParam(kOfxParamTypeBoolean, "enableRefFrame");
        enable.label("Use Reference Frame")
            .hint("Match against the reference frame rather than the neighbouring frame.")
            .defaultInts({0})
            .animates(false);
        desc.addToPage(page, enable.name());
        auto score = desc.defineParam(kOfxParamTypeChoice, "score");
        score.label("Score")
            .hint("How a position is compared with the pattern.")
            .options({"SSD", "SAD"}, {"Sum of squared differences.", "Sum of absolute differences."})
            .defaultInts({0})
            .animates(false);
        desc.addToPage(page, score.name());
        auto correlation = desc.defineParam(kOfxParamTypeDouble, "correlation");
        // The output does not depend on this value, so a new key need not make the host render
        // again.
        correlation.label("Correlation")
            .hint("The score of the match at each tracked frame, summed over the pattern's pixels and channels.")
            .defaultDoubles({0})
            .animates(true)
            .evaluateOnChange(false);
        desc.addToPage(page, correlation.name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<PatternMatch>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makePatternMatchFactory() {
    return std::make_unique<PatternMatchFactory>();
}

}  // namespace Kelvo
