/*
 * Supplies what the image and the movie writer share: their parameters, the frame range, the file
 * name and colour space, and the input's pixels as rows ready for a file. Everything is measured
 * against the input's format rectangle, which inputFormat works out and which sets the region of
 * definition, the region of interest and the size of the file. A render calls fetchSource, which
 * fetches the input, copies it to the output image and returns a FrameSource that owns the input
 * image. Rows are then drawn from that object, either piece by piece by the writer or all at once
 * through fetchFrame. Host rectangles run upwards in canonical units, while file rows count from
 * the top in pixels.
 */
#include "plugins/pelkan/Writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ofx/Ofx.h"
#include "plugins/pelkan/Buffers.h"
#include "plugins/pelkan/FileNames.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {
// The values are positions in the option list of "frameRange", so both must keep the same order.
enum FrameRange { kInputRange, kProjectRange, kManualRange };

// Rectangles that merely touch do not overlap: 0 to 10 and 10 to 20 compare 10 < 10. An empty
// rectangle overlaps nothing.
bool overlap(const OfxRectD& a, const OfxRectD& b) {
    return std::max(a.x1, b.x1) < std::min(a.x2, b.x2) && std::max(a.y1, b.y1) < std::min(a.y2, b.y2);
}
}  // namespace

// The names fetched must match those defined in describeParameters. The last step brings the
// visibility of the manual fields in line with the stored choice.
FileWriter::FileWriter(OfxImageEffectHandle handle)
    : ImageEffect(handle),
      source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
      output_(fetchClip(kOfxImageEffectOutputClipName)),
      filename_(fetchParam("filename")),
      frameRange_(fetchParam("frameRange")),
      firstFrame_(fetchParam("firstFrame")),
      lastFrame_(fetchParam("lastFrame")),
      frameIncr_(fetchParam("frameIncr")),
      colourSpace_(fetchParam("ocioOutputSpace")) {
    showManualRange();
}

void FileWriter::describePlugin(fx::EffectDescriptor& desc, const std::string& label,
                                const std::vector<std::string>& extensions, double evaluation) {
    // A frame is written whole, at full size.
    describeFilePlugin(desc, label, "Image/Writers", kOfxImageEffectContextWriter, extensions, evaluation, false);
}

// Parameters appear on the page in the order they are pushed, with a writer's own ones, `extra`,
// right after the file name. Those that merely choose which frames to write do not evaluate on
// change, as they leave the picture as it is.
void FileWriter::describeParameters(fx::EffectDescriptor& desc, const std::vector<fx::ParamDescriptor>& extra) {
    desc.defineClip(kOfxImageEffectSimpleSourceClipName)
        .components({kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha})
        .supportsTiles(false);
    desc.defineClip(kOfxImageEffectOutputClipName)
        .components({kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha})
        .supportsTiles(false);

    auto page = desc.definePage("Controls");
    std::vector<fx::ParamDescriptor> params;
    params.push_back(desc.defineParam(kOfxParamTypeString, "filename")
                         .label("File")
                         .hint("The file to write. A run of # or %0Nd stands for the frame number.")
                         .stringMode(kOfxParamStringIsFilePath)
                         .filePathExists(false)
                         .animates(false)
                         .defaultString(""));
    params.insert(params.end(), extra.begin(), extra.end());
    params.push_back(
        desc.defineParam(kOfxParamTypeChoice, "frameRange")
            .label("Frame Range")
            .hint("The frames to write.")
            .options({"input", "project", "manual"}, {"The frame range of the input", "The frame range of the project",
                                                      "From \"First Frame\" to \"Last Frame\""})
            .defaultInts({kInputRange})
            .animates(false)
            .evaluateOnChange(false));
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "firstFrame")
                         .label("First Frame")
                         .defaultInts({1})
                         .animates(false)
                         .evaluateOnChange(false)
                         .sameLine());
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "lastFrame")
                         .label("Last Frame")
                         .defaultInts({1})
                         .animates(false)
                         .evaluateOnChange(false));
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "frameIncr")
                         .label("Frame Increment")
                         .hint("Write every n-th frame of the range.")
                         .defaultInts({1})
                         .intRange(1, 1 << 30)
                         .animates(false)
                         .evaluateOnChange(false));
    params.push_back(desc.defineParam(kOfxParamTypeChoice, "viewsSelector")
                         .label("Views")
                         .hint("The views to write.")
                         .options({"All", "Main"})
                         .defaultInts({0})
                         .animates(false)
                         .evaluateOnChange(false));
    params.push_back(desc.defineParam(kOfxParamTypeString, "ocioOutputSpace")
                         .label("File Colorspace")
                         .hint("The colour space of the file: linear, sRGB or rec709. Empty: linear for float "
                               "files, sRGB for the others.")
                         .defaultString("")
                         .animates(false));
    for (const auto& p : params) desc.addToPage(page, p.name());
}

// Returns false, with `range` untouched, when the project or the input cannot give a range. The
// parameters do not animate, so reading them at time 0 is enough.
bool FileWriter::getTimeDomain(OfxRangeD& range) {
    switch (frameRange_.getInt(0)) {
        case kManualRange:
            // A last frame before the first gives a single frame: 10 and 5 become 10 to 10.
            range = {double(firstFrame_.getInt(0)), double(std::max(firstFrame_.getInt(0), lastFrame_.getInt(0)))};
            return true;
        case kProjectRange:
            if (const auto* timeLine = fx::suites().timeLine) {
                double first = 0, last = 0;
                if (timeLine->getTimeBounds(handle(), &first, &last) == kOfxStatOK) {
                    range = {first, last};
                    return true;
                }
            }
            return false;
        default:
            if (!source_.connected()) return false;
            range = source_.frameRange();
            return true;
    }
}

void FileWriter::changedParam(const fx::ChangeArguments& args, const std::string& name) {
    // A change of time cannot alter a parameter that does not animate, so it is ignored.
    if (args.reason != kOfxChangeTime && name == "frameRange") showManualRange();
}

void FileWriter::showManualRange() {
    const bool manual = frameRange_.getInt(0) == kManualRange;
    firstFrame_.setSecret(!manual);
    lastFrame_.setSecret(!manual);
}

// Rounds to the nearest frame, halves upwards: 12.4 names frame 12 and 12.5 frame 13. The
// parameter is read at that same whole frame.
std::string FileWriter::fileNameAt(double time) const {
    const int frame = int(std::floor(time + 0.5));
    return frameFileName(filename_.getStringAtTime(frame), frame);
}

// An empty name leaves the choice to the kind of file. An unknown one throws, so a typing error
// does not end in a file with the wrong encoding.
ColourSpace FileWriter::colourSpace(bool floatFile) const {
    const std::string name = colourSpace_.getString();
    if (name.empty()) return defaultColourSpace(floatFile);
    ColourSpace space;
    if (!parseColourSpace(name, space)) throw fx::Failure("Unknown colour space \"" + name + "\"");
    return space;
}

// The picture rectangle in pixels. An input without a format falls back on its region of
// definition, rounded outwards to whole pixels. The result can still be empty, which callers must
// check.
OfxRectI FileWriter::inputFormat(double time) const {
    OfxRectI format = source_.format();
    const double par = source_.pixelAspectRatio();
    if (format.x2 <= format.x1 || format.y2 <= format.y1) {
        const OfxRectD rod = source_.regionOfDefinition(time);
        // Canonical x includes the pixel aspect ratio and y does not: at a ratio of 2, x from 0 to
        // 1920 is 960 pixels.
        format = {int(std::floor(rod.x1 / par)), int(std::floor(rod.y1)), int(std::ceil(rod.x2 / par)),
                  int(std::ceil(rod.y2))};
    }
    return format;
}

bool FileWriter::getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) {
    // The file holds the input's format. Rendering all of a larger input would spend time and memory on pixels that
    // the file leaves out, many times over for a zoom into a plate; and an input that covers nothing still has a
    // frame to write.
    if (!source_.connected()) return false;
    const OfxRectI format = inputFormat(args.time);
    if (format.x2 <= format.x1 || format.y2 <= format.y1) return false;
    const double par = source_.pixelAspectRatio();
    // Back from pixels to canonical units, the reverse of the division in inputFormat.
    rod = {format.x1 * par, double(format.y1), format.x2 * par, double(format.y2)};
    return true;
}

void FileWriter::getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                                      fx::RegionsOfInterest& rois) {
    // The file holds the input's format rectangle; the output shows the region asked for.
    if (!source_.connected()) return;
    const OfxRectI format = inputFormat(args.time);
    const double par = source_.pixelAspectRatio();
    if (format.x2 <= format.x1 || format.y2 <= format.y1) return;
    // Asks for the union of both rectangles. A region from 0 to 100 in a format 1920 wide still
    // asks for all 1920, because fetchSource reads the whole format whatever the render window is.
    rois.set(kOfxImageEffectSimpleSourceClipName,
             {std::min(region.x1, format.x1 * par), std::min(region.y1, double(format.y1)),
              std::max(region.x2, format.x2 * par), std::max(region.y2, double(format.y2))});
}

// Takes ownership of the image, which may be null for an input that covers nothing; such a frame
// is not opaque. The scan of every pixel comes last in the test, so it runs just for images
// declared opaque.
FrameSource::FrameSource(std::unique_ptr<fx::Image> image, const OfxRectI& format, double pixelAspectRatio)
    : image_(std::move(image)), format_(format), par_(pixelAspectRatio) {
    // An input said to be opaque is written without alpha only when its alpha is indeed 1 everywhere.
    opaque_ = image_ && (image_->components() == kOfxImageComponentRGB ||
                         (image_->premultiplication() == kOfxImageOpaque && alphaIsOneEverywhere()));
}

bool FrameSource::alphaIsOneEverywhere() const {
    const OfxRectI& b = image_->bounds();
    // Pixels that the input does not cover are transparent.
    if (b.x1 > format_.x1 || b.y1 > format_.y1 || b.x2 < format_.x2 || b.y2 < format_.y2) return false;
    const int n = image_->componentCount();
    // Alpha is the sole component of one or the last of four. Other layouts carry none that could
    // differ from 1.
    if (n != 1 && n != 4) return true;
    const int alpha = n - 1;
    for (int y = format_.y1; y < format_.y2; ++y) {
        const float* s = static_cast<const float*>(image_->pixelAddress(format_.x1, y));
        for (int x = format_.x1; x < format_.x2; ++x, s += n)
            if (s[alpha] != 1.f) return false;
    }
    return true;
}

// Writes rows `first` to `last` - 1, counted from the top, as RGBA floats with `first` at the
// start of `rgba`. It changes no member, so bands can run in parallel on separate parts of a
// buffer.
void FrameSource::encodeRows(int first, int last, float* rgba, ColourSpace space, bool unassociatedAlpha) const {
    const int n = image_ ? image_->componentCount() : 0;
    const OfxRectI b = image_ ? image_->bounds() : OfxRectI{0, 0, 0, 0};
    const int w = width();
    for (int row = first; row < last; ++row) {
        // The image counts upwards: with y from 0 to 1080, row 0 is y 1079 and row 1079 is y 0.
        const int y = format_.y2 - 1 - row;
        float* dst = rgba + size_t(row - first) * w * 4;
        // The buffer may hold an earlier frame: what the input does not cover is zero.
        int x1 = std::max(format_.x1, b.x1), x2 = std::min(format_.x2, b.x2);
        // A row without input gets an empty span at the left edge, so the second fill clears all
        // of it. A null image has empty bounds and lands here too, which keeps image_ from being
        // used below.
        if (y < b.y1 || y >= b.y2 || x2 < x1) x1 = x2 = format_.x1;
        // For a format from 0 to 100 and an input from 10 to 60, this clears floats 0 to 39 and
        // the next line those from 240 on.
        std::fill(dst, dst + size_t(x1 - format_.x1) * 4, 0.f);
        std::fill(dst + size_t(x2 - format_.x1) * 4, dst + size_t(w) * 4, 0.f);
        if (x2 > x1) {
            const float* s = static_cast<const float*>(image_->pixelAddress(x1, y));
            float* d = dst + size_t(x1 - format_.x1) * 4;
            for (int x = x1; x < x2; ++x, s += n, d += 4) {
                if (n == 1) {
                    // An input of alpha alone has no colour, so it is written as black with that
                    // alpha.
                    d[0] = d[1] = d[2] = 0;
                    d[3] = s[0];
                } else {
                    d[0] = s[0], d[1] = s[1], d[2] = n > 2 ? s[2] : 0.f;
                    // Inputs without alpha count as opaque where they have pixels.
                    d[3] = n == 4 ? s[3] : 1.f;
                }
            }
        }
        encodeRow(dst, w, space, unassociatedAlpha);
    }
}

// Saves a copy when the stored row needs no change: four components, linear, alpha left as it is,
// and the full width covered. Null tells the caller to use encodeRows instead. The pointer leads
// into the image, so it must not outlive this object.
const float* FrameSource::rowAsIs(int row, ColourSpace space, bool unassociatedAlpha) const {
    if (!image_ || space != ColourSpace::Linear || unassociatedAlpha || image_->componentCount() != 4) return nullptr;
    const OfxRectI& b = image_->bounds();
    const int y = format_.y2 - 1 - row;
    if (y < b.y1 || y >= b.y2 || b.x1 > format_.x1 || b.x2 < format_.x2) return nullptr;
    return static_cast<const float*>(image_->pixelAddress(format_.x1, y));
}

// Fetches the input over the whole format and shows it in the output image. Writers call it even
// when they write no file, for that second effect.
FrameSource FileWriter::fetchSource(const fx::RenderArguments& args) {
    const OfxRectI format = inputFormat(args.time);
    const double par = source_.pixelAspectRatio();
    if (format.x2 <= format.x1 || format.y2 <= format.y1) throw fx::Failure("The input has an empty format");
    const OfxRectD region{format.x1 * par, double(format.y1), format.x2 * par, double(format.y2)};
    auto src = source_.fetchImage(args.time, &region);
    // No image is an error only where the input claims to cover part of the format. Otherwise the
    // frame is truly empty and goes on with a null image, which is written as zeros.
    if (!src && overlap(source_.regionOfDefinition(args.time), region))
        throw fx::Failure("The input has no image at frame " + std::to_string(int(std::floor(args.time + 0.5))));
    if (src && src->bytesPerComponent() != 4) throw fx::Failure("The input image is not float");

    // The output shows what is written, before encoding.
    if (auto out = output_.fetchImage(args.time)) {
        const OfxRectI ob = out->bounds();
        const OfxRectI w{std::max(args.renderWindow.x1, ob.x1), std::max(args.renderWindow.y1, ob.y1),
                         std::min(args.renderWindow.x2, ob.x2), std::min(args.renderWindow.y2, ob.y2)};
        const int on = out->componentCount();
        const int n = src ? src->componentCount() : 0;
        if (out->bytesPerComponent() == 4 && w.x2 > w.x1)
            fx::forEachRowBand(this, w.y1, w.y2, [&](int y1, int y2) {
                const OfxRectI sb = src ? src->bounds() : OfxRectI{0, 0, 0, 0};
                for (int y = y1; y < y2; ++y) {
                    float* d = static_cast<float*>(out->pixelAddress(w.x1, y));
                    // With equal components and the input covering the full span, the row is
                    // copied in one piece. Otherwise each pixel is looked up by itself.
                    if (on == n && y >= sb.y1 && y < sb.y2 && sb.x1 <= w.x1 && w.x2 <= sb.x2) {
                        std::memcpy(d, src->pixelAddress(w.x1, y), size_t(w.x2 - w.x1) * n * sizeof(float));
                        continue;
                    }
                    for (int x = w.x1; x < w.x2; ++x, d += on) {
                        const float* s = src ? static_cast<const float*>(src->pixelAddress(x, y)) : nullptr;
                        // Pixels without input become zero. An RGB input shown in an RGBA output
                        // gets alpha 1.
                        for (int c = 0; c < on; ++c) d[c] = s ? (c < n ? s[c] : 1.f) : 0.f;
                    }
                }
            });
    }
    // The image is moved away here, so the copy to the output has to come first.
    return FrameSource(std::move(src), format, par);
}

// Gathers the whole encoded frame for formats that are not written in bands. The pixels come from
// takeBuffer, and the caller can hand them back with giveBack once the file is written.
FramePixels FileWriter::fetchFrame(const fx::RenderArguments& args, ColourSpace space, bool unassociatedAlpha) {
    const FrameSource source = fetchSource(args);
    FramePixels frame;
    frame.width = source.width();
    frame.height = source.height();
    frame.pixelAspectRatio = source.pixelAspectRatio();
    frame.opaque = source.opaque();
    frame.rgba = takeBuffer(size_t(frame.width) * frame.height * 4);
    fx::forEachRowBand(this, 0, frame.height, [&](int r1, int r2) {
        // Each band starts at its own row offset, so the threads do not touch each other's rows.
        // encodeRows fills every float, so old contents of the buffer do not show through.
        source.encodeRows(r1, r2, frame.rgba.data() + size_t(r1) * frame.width * 4, space, unassociatedAlpha);
    });
    return frame;
}

}  // namespace pelkan
