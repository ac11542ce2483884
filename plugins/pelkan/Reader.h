// What the image and the movie reader share: their parameters, the mapping of output time to a file's frame,
// the answers for missing frames, the caches, and the conversion to linear premultiplied RGBA.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugins/pelkan/Colour.h"
#include "plugins/support/ImageEffect.h"

namespace pelkan {

/// A layer of a file other than its colour: the host's name for it, and the file's channels that it holds.
struct FilePlane {
    std::string components;
    /// The part of the file that holds the channels, and their indices within it.
    int subimage = 0;
    std::vector<int> channels;
};

/// What a file says about its pictures. Rectangles in pixels, y up.
struct FileInfo {
    OfxRectI format{0, 0, 0, 0};
    OfxRectI dataWindow{0, 0, 0, 0};
    double pixelAspectRatio = 1;
    /// Float or half samples: then the default colour space is linear.
    bool floatSamples = false;
    bool hasAlpha = true;
    /// Frames per second, 0 when the file does not say.
    double frameRate = 0;
    /// The frames a movie holds; 1 for an image.
    int frameCount = 1;
    std::string metadata;
    std::vector<FilePlane> planes;
};

/// Decoded pixels: RGBA floats (or `channels` floats for a plane) over `window`, rows from bottom to top.
struct DecodedFrame {
    OfxRectI window{0, 0, 0, 0};
    int channels = 4;
    std::vector<float> rgba;
    /// True when colour is not yet multiplied by alpha.
    bool unassociatedAlpha = false;
    /// True when every sample is a code of 8 bits, k / 255.
    bool codes8 = false;
};

/// The frame of a file that an output time shows.
struct FrameSource {
    enum Kind { File, Black } kind = File;
    std::string file;
    /// Within a movie, counted from 0.
    int index = 0;
};

class FileReader : public fx::ImageEffect {
public:
    FileReader(OfxImageEffectHandle handle, bool movie);

    /// Parameters of every reader, on the page "Controls", and its clips.
    static void describeParameters(fx::EffectDescriptor& desc);
    /// Labels, contexts, depths and the file types this reader opens, highest evaluation first.
    static void describePlugin(fx::EffectDescriptor& desc, const std::string& label,
                               const std::vector<std::string>& extensions, double evaluation);

    void render(const fx::RenderArguments& args) override;
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override;
    bool getClipPreferences(fx::ClipPreferences& prefs) override;
    void getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                              fx::RegionsOfInterest& rois) override;
    bool getTimeDomain(OfxRangeD& range) override;
    bool getClipComponents(const fx::TimeAndScale& args, fx::ClipComponents& components) override;
    void changedParam(const fx::ChangeArguments& args, const std::string& name) override;
    void purgeCaches() override;

    /// The file and frame shown at `time`; throws Failure naming the file when it is missing and the answer to
    /// missing frames is an error.
    FrameSource sourceAt(double time);

protected:
    /// Throws std::runtime_error naming the file when it cannot be opened.
    virtual FileInfo probe(const std::string& file) = 0;
    /// The frame's pixels as the file stores them. Throws std::runtime_error naming the file.
    virtual DecodedFrame decode(const std::string& file, int index, const FileInfo& info) = 0;
    /// Decodes the frame's RGBA pixels as the file stores them straight into rows of four floats: the bottom row of
    /// `window` at `bottomRow`, each row `rowBytes` above the one below. Returns false, having written nothing, when
    /// the file's data window is not `window` or its channels need rearranging; throws std::runtime_error naming the
    /// file. Sets `unassociatedAlpha` and `codes8` as decode does.
    virtual bool decodeInto(const std::string& file, const OfxRectI& window, float* bottomRow, long rowBytes,
                            bool& unassociatedAlpha, bool& codes8);
    /// The channels of one plane, as stored. Only readers that list planes in their FileInfo are asked.
    virtual DecodedFrame decodePlane(const std::string& file, const FilePlane& plane);

private:
    std::shared_ptr<const FileInfo> info(const std::string& file);
    std::shared_ptr<const DecodedFrame> frame(const FrameSource& source, double time);
    std::shared_ptr<const DecodedFrame> planeFrame(const FrameSource& source, const std::string& plane);
    /// Decodes the colour of a frame that no cache holds straight into `out` when the render window covers its
    /// whole data window; false when it must go through the cache.
    bool renderDirectly(const fx::RenderArguments& args, const FrameSource& source, const fx::Image& out);
    void renderPlane(const fx::RenderArguments& args, const FrameSource& source, const std::string& plane);
    /// The file of the first frame that exists, for probing when a frame is black.
    std::optional<std::string> anyFile();
    ColourSpace colourSpace(const FileInfo& info, double time) const;
    std::shared_ptr<const DecodedFrame> decodeFrame(const FrameSource& source, const FileInfo& info,
                                                    ColourSpace space);
    /// Drops the oldest decoded frames beyond the few kept; frames still decoding stay. Under cacheMutex_.
    void forgetOldFrames();
    void fileChanged();
    /// The file that holds frame `frame` of the sequence, or the still image.
    std::string fileOfFrame(int frame) const;
    /// The first and last frame of the sequence that `pattern`, the current file name, belongs to.
    std::optional<std::pair<int, int>> sequenceRange(const std::string& pattern) const;

    bool movie_;
    fx::Clip output_;
    fx::Param filename_, originalFrameRange_, firstFrame_, lastFrame_, onMissingFrame_, timeOffset_, startingTime_,
        frameRate_, customFps_, showMetadata_, existingInstance_, colourSpace_;

    // Keyed by fileStamp, so that a file written again is read again.
    std::mutex cacheMutex_;
    std::string infoFile_;
    std::shared_ptr<const FileInfo> info_;
    /// Frames being decoded, and the last few decoded, keyed by file stamp, index in the file and colour space.
    struct DecodingFrame {
        std::string key;
        std::shared_future<std::shared_ptr<const DecodedFrame>> pixels;
    };
    static constexpr size_t kKeptFrames = 2;
    std::vector<DecodingFrame> frames_;
    std::string planeFile_, planeName_;
    std::shared_ptr<const DecodedFrame> plane_;
};

}  // namespace pelkan
