/*
 * Turns an output time into pixels, planes, bounds and clip preferences for the file or sequence
 * named by the "filename" parameter. A render asks sourceAt() for the file and index, then decodes
 * straight into the host's image with renderDirectly() or goes through the cached frame() and
 * copyPixels(); other planes take renderPlane() and planeFrame(). The file description, the recent
 * frames and the last plane are caches shared by the render threads and guarded by cacheMutex_.
 * Failures from probing and decoding are turned into fx::Failure, which the query methods catch in
 * places to give a fallback answer. fileChanged() must set the frame range before it looks for a
 * file, because the lookup reads that range.
 */
#include "plugins/pelkan/Reader.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>

#include "ofx/Ofx.h"
#include "plugins/pelkan/Buffers.h"
#include "plugins/pelkan/FileNames.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {

// The values are the option indexes of the "onMissingFrame" choice, which sourceAt() compares with
// them directly. The order here and the order of the options in describeParameters() must stay the
// same.
enum MissingFrame { kPrevious, kNext, kNearest, kError, kBlack };

// The search for a neighbouring frame gives up after this many names.
constexpr int kMaxSearch = 100000;

// Rectangles are half-open, so x2 and y2 lie just outside. Rectangles that do not meet give all
// zeros rather than an inverted result: x 0..10 with x 20..30 would be 20..10 and comes back as
// 0..0, so a caller can test x2 <= x1 and its loops run zero times.
OfxRectI intersection(const OfxRectI& a, const OfxRectI& b) {
    OfxRectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    if (r.x2 <= r.x1 || r.y2 <= r.y1) return {0, 0, 0, 0};
    return r;
}

/// A plane as this reader names it. A host may name one with its labels as well, between its name and its channels
/// ("..._Z_PlaneLabel_Z_ChannelsLabel_Z_Channel_Z"): it is the same plane ("..._Z_Channel_Z").
std::string withoutLabels(const std::string& plane) {
    // npos is the largest size_t, so the minimum is the first label present, or npos when there is
    // neither. For "A_PlaneLabel_B_ChannelsLabel_C_Channel_R" the cut starts at index 1 and the
    // result is "A_Channel_R". "_ChannelsLabel_" does not match the "_Channel_" search, as an "s"
    // follows "Channel" there.
    const size_t labels = std::min(plane.find("_PlaneLabel_"), plane.find("_ChannelsLabel_"));
    if (labels == std::string::npos) return plane;
    const size_t channels = plane.find("_Channel_", labels);
    if (channels == std::string::npos) return plane;
    return plane.substr(0, labels) + plane.substr(channels);
}

/// A sum of frame numbers as a frame, held at the first or last frame an int has.
int toInt(long long value) {
    // Callers add or subtract in long long, where two ints cannot overflow, and narrow here.
    // 2147483647 plus 10 gives 2147483647 instead of wrapping to a negative frame.
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// The names fetched here must be spelled as in describeParameters(), which defines them for the
// host before an instance is made.
FileReader::FileReader(OfxImageEffectHandle handle, bool movie)
    : ImageEffect(handle),
      movie_(movie),
      output_(fetchClip(kOfxImageEffectOutputClipName)),
      filename_(fetchParam("filename")),
      originalFrameRange_(fetchParam("originalFrameRange")),
      firstFrame_(fetchParam("firstFrame")),
      lastFrame_(fetchParam("lastFrame")),
      onMissingFrame_(fetchParam("onMissingFrame")),
      timeOffset_(fetchParam("timeOffset")),
      startingTime_(fetchParam("startingTime")),
      frameRate_(fetchParam("frameRate")),
      customFps_(fetchParam("customFps")),
      showMetadata_(fetchParam("showMetadata")),
      existingInstance_(fetchParam("ParamExistingInstance")),
      colourSpace_(fetchParam("ocioInputSpace")) {
    // The parameter is defined as false, so the first construction sets it and one that finds it
    // already true leaves it alone.
    if (!existingInstance_.getBool(0)) existingInstance_.setBool(true);
}

// Registers the effect for the reader context and names no component as the channel selector. The
// parameters are added separately by describeParameters().
void FileReader::describePlugin(fx::EffectDescriptor& desc, const std::string& label,
                                const std::vector<std::string>& extensions, double evaluation) {
    describeFilePlugin(desc, label, "Image/Readers", kOfxImageEffectContextReader, extensions, evaluation, true);
    desc.properties().setString(kOmbrixOfxImageEffectPropChannelSelector, kOfxImageComponentNone);
}

// Defines the clips and parameters that the constructor and the other methods look up by name. A
// parameter that changes the answer of getClipPreferences() belongs in the list below, or the host
// may keep using an old answer after an edit.
void FileReader::describeParameters(fx::EffectDescriptor& desc) {
    // What the clip preferences answer rests on: the file, and whether the frames of the range differ.
    desc.properties().setStrings(kOfxImageEffectPropClipPreferencesSlaveParam,
                                 {"filename", "firstFrame", "lastFrame", "frameRate", "customFps"});
    desc.defineClip(kOfxImageEffectOutputClipName).components({kOfxImageComponentRGBA}).supportsTiles(true);
    // The host may connect something here to keep the reader in step with another branch; it is not read.
    desc.defineClip("Sync").components({kOfxImageComponentRGBA}).optional(true);

    auto page = desc.definePage("Controls");
    // The descriptors are collected in the order of definition and put on the page in that order
    // at the end, so moving a definition also moves its control.
    std::vector<fx::ParamDescriptor> params;
    params.push_back(desc.defineParam(kOfxParamTypeString, "filename")
                         .label("File")
                         .hint("The file to read. A run of # or %0Nd stands for the frame number.")
                         .stringMode(kOfxParamStringIsFilePath)
                         .filePathExists(true)
                         .animates(false)
                         .defaultString(""));
    params.push_back(desc.defineParam(kOfxParamTypeInteger2D, "originalFrameRange")
                         .label("Original Range")
                         .hint("The first and last frame of the file or sequence on disk.")
                         .defaultInts({1, 1})
                         .animates(false)
                         .enabled(false));
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "firstFrame")
                         .label("First Frame")
                         .hint("The first frame of the file to show.")
                         .defaultInts({1})
                         .animates(false)
                         .sameLine());
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "lastFrame")
                         .label("Last Frame")
                         .hint("The last frame of the file to show.")
                         .defaultInts({1})
                         .animates(false));
    // sourceAt() applies the choice. "Previous", "next" and "nearest" matter for sequences; a
    // missing movie file is either black or an error.
    params.push_back(desc.defineParam(kOfxParamTypeChoice, "onMissingFrame")
                         .label("On Missing Frame")
                         .hint("What a frame whose file is missing shows.")
                         .options({"previous", "next", "nearest", "error", "black"},
                                  {"Load the previous frame that exists", "Load the next frame that exists",
                                   "Load the nearest frame that exists", "Fail the render", "Show transparent black"})
                         .defaultInts({kError})
                         .animates(false));
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "timeOffset")
                         .label("Time Offset")
                         .hint("Output frame minus file frame.")
                         .defaultInts({0})
                         .animates(false)
                         .sameLine());
    params.push_back(desc.defineParam(kOfxParamTypeInteger, "startingTime")
                         .label("Starting Time")
                         .hint("The output frame at which the first frame is shown.")
                         .defaultInts({1})
                         .animates(false));
    params.push_back(desc.defineParam(kOfxParamTypeDouble, "frameRate")
                         .label("Frame Rate")
                         .hint("Frames per second, used when the file gives none or when \"Custom FPS\" is on.")
                         .defaultDoubles({24})
                         .range(0, 1000)
                         .displayRange(0, 60)
                         .animates(false)
                         .sameLine());
    params.push_back(desc.defineParam(kOfxParamTypeBoolean, "customFps")
                         .label("Custom FPS")
                         .hint("Use \"Frame Rate\" instead of the file's own rate.")
                         .defaultInts({0})
                         .animates(false));
    params.push_back(desc.defineParam(kOfxParamTypeString, "availableViews")
                         .label("Available Views")
                         .hint("The views that the file holds.")
                         .stringMode(kOfxParamStringIsLabel)
                         .defaultString("Main")
                         .animates(false)
                         .enabled(false));
    params.push_back(desc.defineParam(kOfxParamTypePushButton, "showMetadata")
                         .label("Image Info...")
                         .hint("Shows what the file says about itself."));
    params.push_back(
        desc.defineParam(kOfxParamTypeBoolean, "ParamExistingInstance").defaultInts({0}).animates(false).secret(true));
    // colourSpace() reads this name when a frame is decoded, and fileChanged() overwrites it with
    // the default for the new file.
    params.push_back(desc.defineParam(kOfxParamTypeString, "ocioInputSpace")
                         .label("File Colorspace")
                         .hint("The colour space of the file: linear, sRGB or rec709. Empty: linear for float "
                               "files, sRGB for the others.")
                         .defaultString("")
                         .animates(false));
    for (const auto& p : params) desc.addToPage(page, p.name());
}

// Gives the description of a file, probing it unless the one remembered has the same stamp. A
// single description is kept, so alternating between two files probes again each time. Failed
// probes are not remembered. The caller must not hold cacheMutex_, which is not recursive.
std::shared_ptr<const FileInfo> FileReader::info(const std::string& file) {
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (info_ && infoFile_ == fileStamp(file)) return info_;
    }
    // Probing runs without the lock so that a slow file does not hold up users of the other
    // caches. Two threads may therefore probe the same file at once; each returns its own result
    // and the later one stays in the cache.
    std::shared_ptr<const FileInfo> made;
    try {
        made = std::make_shared<FileInfo>(probe(file));
    } catch (const std::exception& e) {
        throw fx::Failure(e.what());
    }
    std::lock_guard<std::mutex> lock(cacheMutex_);
    infoFile_ = fileStamp(file);
    info_ = made;
    return made;
}

// Maps an output time to the file, and for a movie the index, that supplies its pixels. It gives a
// Black source when the file is missing and black was chosen, and throws fx::Failure when there is
// no name or no usable frame.
FrameSource FileReader::sourceAt(double time) {
    const std::string pattern = filename_.getString();
    if (pattern.empty()) throw fx::Failure("No file name");
    // A last frame below the first is raised to it, since std::clamp below needs its lower bound
    // to be no greater than its upper one.
    const int first = firstFrame_.getInt(time), last = std::max(first, lastFrame_.getInt(time));
    // In double: a far time or offset holds at the end it runs past instead of wrapping to the other.
    const double wanted = std::floor(time + 0.5) - double(timeOffset_.getInt(time));
    // Times outside the range hold its end frames. With the range 1 to 100 and an offset of 10,
    // time 10.5 rounds to 11 and shows frame 1, and time 200 gives 190 and shows frame 100.
    // std::clamp would pass NaN through and converting it to int is undefined, hence the separate
    // test.
    const int frame = std::isnan(wanted) ? first : int(std::clamp(wanted, double(first), double(last)));
    const int missing = onMissingFrame_.getInt(time);

    FrameSource source;
    if (movie_) {
        source.file = pattern;
        // A host that leaves the movie's range to the reader gives the whole line of frames; the movie's own
        // frames are numbered from 1.
        const int start = originalFrameRange_.getInt2D(time).x;
        // The index counts from zero at the start of the original range: frame 1005 of a movie
        // starting at 1001 has index 4. The smallest int marks a range left open, where frame 5
        // also has index 4. The subtraction is in long long because a very low start would
        // overflow an int.
        const long long offset = (long long)frame - (start == std::numeric_limits<int>::min() ? 1 : start);
        source.index = int(std::clamp<long long>(offset, 0, std::numeric_limits<int>::max()));
        if (fileExists(pattern)) return source;
        if (missing == kBlack) return {FrameSource::Black, pattern, 0};
        throw fx::Failure("Missing file: " + pattern);
    }
    source.file = fileOfFrame(frame);
    if (fileExists(source.file)) return source;
    // A host that hands out one name per frame leaves no pattern in the string, so a range of more
    // than one frame counts as a sequence too.
    const bool sequence = hasFramePattern(pattern) || first < last;
    if (sequence && missing != kError && missing != kBlack) {
        // Walks outwards one frame at a time in the directions allowed. If frame 10 is missing and
        // both 9 and 11 exist, "nearest" takes 9, because the lower candidate is tested first at
        // each step.
        for (int step = 1; step < kMaxSearch; ++step) {
            const bool down = missing == kPrevious || missing == kNearest;
            const bool up = missing == kNext || missing == kNearest;
            // Stops once every direction in use has left the range. A direction not in use counts
            // as finished, so "previous" stops as soon as frame - step falls below the first
            // frame.
            if ((!down || (long long)frame - step < first) && (!up || (long long)frame + step > last)) break;
            // The candidates are long long because frame - step or frame + step may pass the ends
            // of an int; they are narrowed after the range test.
            for (long long wide : {(long long)frame - step, (long long)frame + step}) {
                if (wide < first || wide > last) continue;
                const int candidate = int(wide);
                if ((candidate < frame && !down) || (candidate > frame && !up)) continue;
                const std::string file = fileOfFrame(candidate);
                if (fileExists(file)) return {FrameSource::File, file, 0};
            }
        }
    }
    if (missing == kBlack) return {FrameSource::Black, source.file, 0};
    throw fx::Failure("Missing frame: " + source.file);
}

// Finds a file that can stand for the whole input when no particular frame is wanted, such as for
// the format and frame rate. For a sequence it is the first existing file counted from the first
// frame, so a gap at the start costs one file test per missing frame. Nothing found, or no name,
// gives nullopt.
std::optional<std::string> FileReader::anyFile() {
    const std::string pattern = filename_.getString();
    if (pattern.empty()) return std::nullopt;
    const int first = firstFrame_.getInt(0), last = lastFrame_.getInt(0);
    if (movie_ || (!hasFramePattern(pattern) && first >= last))
        return fileExists(pattern) ? std::optional(pattern) : std::nullopt;
    for (int f = first; f <= last && f - first < kMaxSearch; ++f)
        if (const std::string file = fileOfFrame(f); fileExists(file)) return file;
    return std::nullopt;
}

std::string FileReader::fileOfFrame(int frame) const {
    // A host may hand out the file of the frame asked for rather than the pattern.
    return frameFileName(filename_.getStringAtTime(frame), frame);
}

// Finds the first and last frame of a sequence. A name with a frame pattern goes straight to
// scanSequence(); a name without one may come from a host that substitutes names itself, which
// shows when the names at both ends of its range differ.
std::optional<std::pair<int, int>> FileReader::sequenceRange(const std::string& pattern) const {
    if (!hasFramePattern(pattern)) {
        // Such a host has measured the sequence itself, and its names differ from one end of the range to the other.
        const OfxPointI measured = originalFrameRange_.getInt2D(0);
        if (measured.x < measured.y && filename_.getStringAtTime(measured.x) != filename_.getStringAtTime(measured.y))
            return std::make_pair(measured.x, measured.y);
    }
    return scanSequence(pattern);
}

// The name given by the parameter wins; without one, the choice depends on whether the file holds
// float samples. An unknown name throws, so a typing error fails the render rather than showing
// wrong colours.
ColourSpace FileReader::colourSpace(const FileInfo& info, double) const {
    const std::string name = colourSpace_.getString();
    if (name.empty()) return defaultColourSpace(info.floatSamples);
    ColourSpace space;
    if (!parseColourSpace(name, space)) throw fx::Failure("Unknown colour space \"" + name + "\"");
    return space;
}

// Returns the decoded frame from the cache, or decodes it so that concurrent callers share one
// decode. The thread that adds the entry does the work; the others wait on its future.
std::shared_ptr<const DecodedFrame> FileReader::frame(const FrameSource& source, double time) {
    const auto fileInfo = info(source.file);
    const ColourSpace space = colourSpace(*fileInfo, time);
    // The key holds what the decoded pixels depend on: the file's stamp, the index and the colour
    // space. Changing the colour space therefore decodes again instead of returning pixels
    // converted for the old one.
    const std::string key =
        fileStamp(source.file) + '\n' + std::to_string(source.index) + '\n' + colourSpaceName(space);
    std::promise<std::shared_ptr<const DecodedFrame>> promise;
    std::shared_future<std::shared_ptr<const DecodedFrame>> pending;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        const auto found = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.key == key; });
        if (found != frames_.end()) {
            pending = found->pixels;
        } else {
            // The future goes into the cache before decoding starts and under the same lock as the
            // search, so two threads cannot both find the key absent and both decode.
            pending = promise.get_future().share();
            ours = true;
            frames_.push_back({key, pending});
            forgetOldFrames();
        }
    }
    // Tiles of one frame wait for its single decode; other frames decode meanwhile.
    if (!ours) return pending.get();
    // The lock is released here. Waiting or decoding with it held would stop every other user of
    // the caches for the length of a decode.
    try {
        promise.set_value(decodeFrame(source, *fileInfo, space));
    } catch (...) {
        // Threads already waiting receive this exception, as does this one through get() below.
        // The entry is then removed so that a later request tries the file again instead of
        // meeting the old failure.
        promise.set_exception(std::current_exception());
        std::lock_guard<std::mutex> lock(cacheMutex_);
        frames_.erase(std::remove_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.key == key; }),
                      frames_.end());
    }
    return pending.get();
}

// The caller must hold cacheMutex_. Entries go in order of insertion, not of last use, because a
// cache hit does not move them.
void FileReader::forgetOldFrames() {
    const auto done = [](const DecodingFrame& f) {
        // A zero wait asks whether the decode has finished without blocking. Unfinished entries
        // are passed over, since dropping one would let another tile start the same decode; the
        // list may exceed kKeptFrames while many decodes run.
        return f.pixels.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    while (frames_.size() > kKeptFrames) {
        const auto oldest = std::find_if(frames_.begin(), frames_.end(), done);
        if (oldest == frames_.end()) return;
        // Dropping the entry releases the cache's share alone; a render still copying from the
        // frame holds its own shared_ptr.
        frames_.erase(oldest);
    }
}

// Decodes one file frame and converts its rows in place to the colour space asked for. The result
// is shared as const, so the conversion must be finished before it is returned.
std::shared_ptr<const DecodedFrame> FileReader::decodeFrame(const FrameSource& source, const FileInfo& fileInfo,
                                                            ColourSpace space) {
    // The pixels go back to the pool once no tile and no cache holds the frame.
    std::shared_ptr<DecodedFrame> decoded(new DecodedFrame, [](DecodedFrame* f) {
        giveBack(std::move(f->rgba));
        delete f;
    });
    try {
        *decoded = decode(source.file, source.index, fileInfo);
    } catch (const fx::Aborted&) {
        // Caught ahead of std::exception so that an abort passes on as itself and is not reported
        // as a failed file.
        throw;
    } catch (const std::exception& e) {
        throw fx::Failure(e.what());
    }
    const OfxRectI w = decoded->window;
    const int width = w.x2 - w.x1;
    float* pixels = decoded->rgba.data();
    const bool unassociated = decoded->unassociatedAlpha;
    // The decoder tells through codes8 which row conversion its values need. Both functions take
    // the same arguments, so the choice is made once, outside the row loop.
    const auto decodeOne = decoded->codes8 ? &decodeRow8 : &decodeRow;
    fx::forEachRowBand(this, w.y1, w.y2, [&](int y1, int y2) {
        // The row offset counts four floats per pixel, so decode() must deliver four channels. For
        // a window 100 wide, the second row starts at float 400. Bands cover separate rows and
        // need no lock.
        for (int y = y1; y < y2; ++y) decodeOne(pixels + size_t(y - w.y1) * width * 4, width, space, unassociated);
    });
    // The row conversion has been given this flag, so it is cleared to keep a later reader of the
    // frame from applying it again.
    decoded->unassociatedAlpha = false;
    return decoded;
}

// Copies the decoded pixels into the render window of `out`, zero where there are none; channels past those of
// the decoded pixels are zero too.
static void copyPixels(const fx::ImageEffect& effect, const OfxRectI& renderWindow, const fx::Image& out,
                       const DecodedFrame* pixels) {
    if (out.bytesPerComponent() != 4) throw fx::Failure("The output image is not float");
    const int n = out.componentCount();
    // A null frame means black: no channels are copied and the zero fill below is what remains.
    const int have = pixels ? std::min(n, pixels->channels) : 0;
    const OfxRectI window = intersection(renderWindow, out.bounds());
    // Splits the work in two: `window` is the area to write and `inside` the part of it that has
    // source pixels. The host's image and the decoded frame may each be larger or smaller than the
    // render window.
    const OfxRectI inside = pixels ? intersection(window, pixels->window) : OfxRectI{0, 0, 0, 0};
    fx::forEachRowBand(&effect, window.y1, window.y2, [&](int y1, int y2) {
        for (int y = y1; y < y2; ++y) {
            float* row = static_cast<float*>(out.pixelAddress(window.x1, y));
            const size_t width = size_t(window.x2 - window.x1);
            // The whole row is cleared first, so margins around the file's pixels and channels it
            // lacks need no separate handling.
            std::fill(row, row + width * n, 0.f);
            if (inside.x2 <= inside.x1 || y < inside.y1 || y >= inside.y2) continue;
            const int srcWidth = pixels->window.x2 - pixels->window.x1, m = pixels->channels;
            // Source rows are packed without padding. With a source window of x 10..20 from y 1,
            // pixel x 12 on row 3 lies 2 * 10 + 2 = 22 pixels in, which is float 88 with four
            // channels.
            const float* src = pixels->rgba.data() +
                               (size_t(y - pixels->window.y1) * srcWidth + size_t(inside.x1 - pixels->window.x1)) * m;
            float* dst = row + size_t(inside.x1 - window.x1) * n;
            // Equal channel counts allow a row to be copied as one block. Otherwise the first
            // `have` channels are copied: a one-channel plane in a four-channel image fills
            // channel 0 and leaves the other three zero.
            if (n == m) {
                std::memcpy(dst, src, size_t(inside.x2 - inside.x1) * n * sizeof(float));
                continue;
            }
            for (int x = inside.x1; x < inside.x2; ++x, src += m, dst += n)
                for (int c = 0; c < have; ++c) dst[c] = src[c];
        }
    });
}

// Writes the planes the host asks for, the colour plane last; an empty list means the plain output
// image. The source is found once, before any image is fetched, so a missing frame set to "error"
// fails before anything is written.
void FileReader::render(const fx::RenderArguments& args) {
    const FrameSource source = sourceAt(args.time);
    for (const std::string& plane : args.planes)
        if (plane != kFnOfxImagePlaneColour) renderPlane(args, source, plane);
    const bool colour = args.planes.empty() ||
                        std::find(args.planes.begin(), args.planes.end(), kFnOfxImagePlaneColour) != args.planes.end();
    if (!colour) return;
    auto out = args.planes.empty() ? output_.fetchImage(args.time)
                                   : output_.fetchImagePlane(args.time, args.view, kFnOfxImagePlaneColour);
    if (!out) throw fx::Failure("The host gave no output image");
    // The direct path is tried first because it saves a buffer and a copy. When it declines,
    // copyPixels() rewrites the whole render window, so nothing of a partial attempt remains
    // there.
    if (source.kind == FrameSource::File && renderDirectly(args, source, *out)) return;
    std::shared_ptr<const DecodedFrame> pixels;
    if (source.kind == FrameSource::File) pixels = frame(source, args.time);
    copyPixels(*this, args.renderWindow, *out, pixels.get());
}

// Decodes into the host's image without an intermediate frame, and returns false when the cached
// path must be used instead. Its result does not enter frames_, so a later render of the same
// frame decodes again.
bool FileReader::renderDirectly(const fx::RenderArguments& args, const FrameSource& source, const fx::Image& out) {
    if (out.bytesPerComponent() != 4 || out.componentCount() != 4) return false;
    const auto fileInfo = info(source.file);
    const OfxRectI w = fileInfo->dataWindow;
    const OfxRectI window = intersection(args.renderWindow, out.bounds());
    // The decoder writes the whole data window, so all of it must lie inside both the render
    // window and the image. A tile that covers part of the file goes through frame(), where the
    // tiles share one decode.
    const bool covered = window.x1 <= w.x1 && window.y1 <= w.y1 && window.x2 >= w.x2 && window.y2 >= w.y2;
    if (w.x2 <= w.x1 || w.y2 <= w.y1 || !covered) return false;
    const ColourSpace space = colourSpace(*fileInfo, args.time);
    const std::string key =
        fileStamp(source.file) + '\n' + std::to_string(source.index) + '\n' + colourSpaceName(space);
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        // A frame that is already decoded, or being decoded by another thread, is cheaper to copy
        // than to decode a second time.
        if (std::any_of(frames_.begin(), frames_.end(), [&](const auto& f) { return f.key == key; })) return false;
    }
    bool unassociated = false, codes8 = false;
    // The decoder receives the address of the lowest row of the data window and steps by the
    // image's own row size, which may differ from the width times the pixel size.
    float* bottom = static_cast<float*>(out.pixelAddress(w.x1, w.y1));
    try {
        if (!decodeInto(source.file, w, bottom, out.rowBytes(), unassociated, codes8)) return false;
    } catch (const fx::Aborted&) {
        throw;
    } catch (const std::exception& e) {
        throw fx::Failure(e.what());
    }
    const int width = w.x2 - w.x1;
    const auto decodeOne = codes8 ? &decodeRow8 : &decodeRow;
    fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
        for (int y = y1; y < y2; ++y) {
            float* row = static_cast<float*>(out.pixelAddress(window.x1, y));
            // Rows above and below the file's pixels are zeroed whole. On the others the two side
            // margins are zeroed and the middle is converted in place: with a window of x 0..100
            // and data at 10..90, floats 0..40 and 360..400 are cleared.
            if (y < w.y1 || y >= w.y2) {
                std::fill(row, row + size_t(window.x2 - window.x1) * 4, 0.f);
                continue;
            }
            std::fill(row, row + size_t(w.x1 - window.x1) * 4, 0.f);
            std::fill(row + size_t(w.x2 - window.x1) * 4, row + size_t(window.x2 - window.x1) * 4, 0.f);
            decodeOne(static_cast<float*>(out.pixelAddress(w.x1, y)), width, space, unassociated);
        }
    });
    return true;
}

// The plane is decoded before the output image is fetched, so a failed decode leaves the host's
// image untouched. A black source or an absent plane arrives at copyPixels() as null and gives
// zeros.
void FileReader::renderPlane(const fx::RenderArguments& args, const FrameSource& source, const std::string& plane) {
    std::shared_ptr<const DecodedFrame> pixels;
    if (source.kind == FrameSource::File) pixels = planeFrame(source, plane);
    auto out = output_.fetchImagePlane(args.time, args.view, plane);
    if (!out) throw fx::Failure("The host gave no image for the plane " + plane);
    copyPixels(*this, args.renderWindow, *out, pixels.get());
}

std::shared_ptr<const DecodedFrame> FileReader::planeFrame(const FrameSource& source, const std::string& plane) {
    // This must come before the lock below, because info() takes cacheMutex_ itself and would
    // deadlock.
    const auto fileInfo = info(source.file);
    const std::string name = withoutLabels(plane);
    const auto found = std::find_if(fileInfo->planes.begin(), fileInfo->planes.end(),
                                    [&](const FilePlane& p) { return p.components == name; });
    // A plane that this frame lacks is black, as a sequence's layers may come and go.
    if (found == fileInfo->planes.end()) return nullptr;
    // The lock is held through the decode, so tiles of the same plane wait here and then find it
    // in the cache. decodePlane() must therefore not call anything that takes cacheMutex_. One
    // plane is kept, and asking for another replaces it.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    const std::string stamp = fileStamp(source.file);
    if (plane_ && planeFile_ == stamp && planeName_ == plane) return plane_;
    std::shared_ptr<const DecodedFrame> decoded;
    try {
        decoded = std::make_shared<DecodedFrame>(decodePlane(source.file, *found));
    } catch (const fx::Aborted&) {
        throw;
    } catch (const std::exception& e) {
        throw fx::Failure(e.what());
    }
    planeFile_ = stamp;
    planeName_ = plane;
    plane_ = decoded;
    return plane_;
}

// The default declines, which sends renderDirectly() back to the cached path. An implementation
// that returns true must have filled the whole data window and set both flags, and it is not told
// the frame index.
bool FileReader::decodeInto(const std::string&, const OfxRectI&, float*, long, bool&, bool&) {
    return false;
}

// Reached when a file's description lists planes but nothing replaces this default; planeFrame()
// calls it for listed planes and returns null for the rest.
DecodedFrame FileReader::decodePlane(const std::string& file, const FilePlane& plane) {
    throw fx::Failure(file + " has no plane " + plane.components);
}

// Offers RGBA first, then the planes in the file's description. For a black frame the planes come
// from any existing file of the input, so the list does not shrink at a gap.
bool FileReader::getClipComponents(const fx::TimeAndScale& args, fx::ClipComponents& components) {
    std::vector<std::string> list{kOfxImageComponentRGBA};
    // A file that cannot be read fails its render, with the message; here it only has no planes.
    try {
        const FrameSource source = sourceAt(args.time);
        const std::optional<std::string> file =
            source.kind == FrameSource::File ? std::optional(source.file) : anyFile();
        // Held here: another thread may replace the cached description while the planes are read.
        if (const std::shared_ptr<const FileInfo> fileInfo = file ? info(*file) : nullptr)
            for (const FilePlane& p : fileInfo->planes) list.push_back(p.components);
    } catch (const fx::Failure&) {
    }
    components.set(kOfxImageEffectOutputClipName, list);
    components.setPassThrough("", args.time, args.view);
    return true;
}

// Uses the data window of the file that supplies this frame, or the format of another existing
// file when the frame is missing or black. With no file at all the project's size and offset are
// used.
bool FileReader::getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) {
    // A reader that has no file yet is asked too; it has nothing to say and nothing to complain about.
    if (filename_.getString().empty()) return false;
    bool missing = false;
    FrameSource source;
    try {
        source = sourceAt(args.time);
    } catch (const fx::Failure&) {
        // A missing frame still has the size of the others; the render fails with the reason, so that the host
        // neither takes the frame for an empty image nor loses the message.
        missing = true;
    }
    const bool ofFile = !missing && source.kind == FrameSource::File;
    std::optional<std::string> file = ofFile ? std::optional(source.file) : anyFile();
    if (!file) {
        const OfxPointD size = projectSize(), offset = projectOffset();
        rod = {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
        return true;
    }
    std::shared_ptr<const FileInfo> fileInfo;
    try {
        fileInfo = info(*file);
    } catch (const fx::Failure&) {
        // A frame whose file cannot be read is no empty image either: it takes the project's size, and its render
        // fails with the reason.
        if (!ofFile) throw;
        const OfxPointD size = projectSize(), offset = projectOffset();
        rod = {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
        return true;
    }
    const OfxRectI& r = ofFile ? fileInfo->dataWindow : fileInfo->format;
    const double par = fileInfo->pixelAspectRatio;
    // The window is in pixels and the region in canonical coordinates, where x is scaled by the
    // pixel aspect ratio and y is not. A width of 720 at a ratio of 2 becomes 1440.
    rod = {r.x1 * par, double(r.y1), r.x2 * par, double(r.y2)};
    return true;
}

void FileReader::getRegionsOfInterest(const fx::TimeAndScale&, const OfxRectD&, fx::RegionsOfInterest& rois) {
    // Nothing of what is connected to "Sync" is read.
    rois.set("Sync", {0, 0, 0, 0});
}

// Answers for the clip as a whole, from one representative file rather than from the frame at some
// time. With no readable file it returns false and leaves the preferences alone.
bool FileReader::getClipPreferences(fx::ClipPreferences& prefs) {
    const std::optional<std::string> file = anyFile();
    if (!file) return false;
    std::shared_ptr<const FileInfo> fileInfo;
    try {
        fileInfo = info(*file);
    } catch (const fx::Failure&) {
        return false;
    }
    prefs.setComponents(kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    prefs.setPixelDepth(kOfxImageEffectOutputClipName, kOfxBitDepthFloat);
    prefs.setPixelAspectRatio(kOfxImageEffectOutputClipName, fileInfo->pixelAspectRatio);
    prefs.setOutputPremultiplication(fileInfo->hasAlpha ? kOfxImageAlphaPremultiplied : kOfxImageOpaque);
    // A file rate of zero or less counts as none. A file at 25 gives 25 with "Custom FPS" off,
    // while a file at 0 gives the "Frame Rate" parameter whatever the switch says.
    const bool custom = customFps_.getBool(0) || fileInfo->frameRate <= 0;
    prefs.setOutputFrameRate(custom ? frameRate_.getDouble(0) : fileInfo->frameRate);
    // A single frame looks the same at any time, so the output is marked as varying only when the
    // range holds more than one.
    prefs.setOutputFrameVarying(lastFrame_.getInt(0) > firstFrame_.getInt(0));
    prefs.setOutputFormat(fileInfo->format);
    return true;
}

// The inverse of the mapping in sourceAt(), which subtracts the offset: a range of 1 to 100 with
// an offset of 10 gives 11 to 110. The sums are in double and cannot overflow.
bool FileReader::getTimeDomain(OfxRangeD& range) {
    const int offset = timeOffset_.getInt(0);
    const int first = firstFrame_.getInt(0);
    range = {double(first) + offset, double(std::max(first, lastFrame_.getInt(0))) + offset};
    return true;
}

// Refreshes the parameters derived from the file after its name changes. The caches go first, so
// that the new values come from a fresh probe even if the name is the same as before. When no
// range can be found, the old values stay.
void FileReader::fileChanged() {
    purgeCaches();
    const std::string pattern = filename_.getString();
    if (pattern.empty()) return;
    std::optional<std::pair<int, int>> range;
    if (movie_) {
        // Movie frames are numbered from 1, and a count of zero or less still gives the one-frame
        // range 1 to 1.
        if (fileExists(pattern)) range = std::make_pair(1, std::max(1, info(pattern)->frameCount));
    } else {
        range = sequenceRange(pattern);
    }
    if (!range) return;
    originalFrameRange_.setInt2D(range->first, range->second);
    firstFrame_.setInt(range->first);
    lastFrame_.setInt(range->second);
    // The user's offset is kept and the starting time follows from it: a sequence starting at 1001
    // with an offset of -1000 starts at 1.
    startingTime_.setInt(toInt((long long)range->first + timeOffset_.getInt(0)));
    // anyFile() reads the first and last frame, so this has to follow the range being set above.
    if (auto file = anyFile()) {
        try {
            const auto fileInfo = info(*file);
            colourSpace_.setString(colourSpaceName(defaultColourSpace(fileInfo->floatSamples)));
            // The rate shown is the file's own, unless the user gives one.
            if (!customFps_.getBool(0) && fileInfo->frameRate > 0) frameRate_.setDouble(fileInfo->frameRate);
        } catch (const fx::Failure& e) {
            // An unreadable file is reported as a warning here and leaves the range in place; the
            // colour space and rate keep their values.
            message(kOfxMessageWarning, e.what());
        }
    }
}

void FileReader::changedParam(const fx::ChangeArguments& args, const std::string& name) {
    if (args.reason == kOfxChangeTime) return;
    if (name == "filename") return fileChanged();
    if (name == "showMetadata") {
        const auto file = anyFile();
        if (!file) return message(kOfxMessageWarning, "No file to show: " + filename_.getString());
        return message(kOfxMessageMessage, *file + "\n" + info(*file)->metadata);
    }
    // The remaining rules apply to the user's edits alone. fileChanged() sets these parameters
    // too, and reacting to such sets would make the reader answer its own changes.
    if (args.reason != kOfxChangeUserEdited) return;
    // The starting time and the offset say the same thing; keep them in step. The other one is set even when it
    // reads as the value wanted already: while a render runs, the host holds sets back and answers the values from
    // before them, and a set made now lands after the ones still held, where a skipped one would let a stale held
    // one have the last word. The host ignores a set of the value that a parameter holds.
    const int first = firstFrame_.getInt(0);
    // Both branches keep starting time = first frame + offset. With a first frame of 1001, a
    // starting time of 1 sets the offset to -1000, and sourceAt() then maps time 1 back to frame
    // 1001. Moving the first frame keeps the offset and shifts the starting time.
    if (name == "startingTime") {
        timeOffset_.setInt(toInt((long long)startingTime_.getInt(0) - first));
    } else if (name == "timeOffset" || name == "firstFrame") {
        startingTime_.setInt(toInt((long long)first + timeOffset_.getInt(0)));
    }
}

// Clears the stamps together with the data they describe. Renders in progress keep their frames
// through their own shared_ptr or future, so this may run while they work.
void FileReader::purgeCaches() {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    info_.reset();
    infoFile_.clear();
    frames_.clear();
    plane_.reset();
    planeFile_.clear();
    planeName_.clear();
}

}  // namespace pelkan
