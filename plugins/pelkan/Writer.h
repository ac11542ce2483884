// What the image and the movie writer share: their parameters, their clips, the frame range they report, and
// the fetching of the input's format rectangle as linear premultiplied RGBA.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/pelkan/Colour.h"
#include "plugins/support/ImageEffect.h"

namespace pelkan {

/// Pixels to store: RGBA floats over the format rectangle, rows from top to bottom as files hold them.
struct FramePixels {
    int width = 0, height = 0;
    std::vector<float> rgba;
    bool opaque = false;
    double pixelAspectRatio = 1;
};

/// The input's image of one frame over its format rectangle, read as a file will hold it. Files are written from
/// it band by band, with no frame-sized copy of their own.
class FrameSource {
public:
    FrameSource(std::unique_ptr<fx::Image> image, const OfxRectI& format, double pixelAspectRatio);

    int width() const { return format_.x2 - format_.x1; }
    int height() const { return format_.y2 - format_.y1; }
    double pixelAspectRatio() const { return par_; }
    /// The file may leave alpha out: the input is RGB, or says that it is opaque and its alpha is 1 everywhere.
    bool opaque() const { return opaque_; }

    /// Rows [first, last) of the file, counted from the top, as RGBA floats encoded in `space` with alpha
    /// unassociated when asked, back to back in `rgba`. What the input does not cover is zero, all of it without an
    /// image. Any thread.
    void encodeRows(int first, int last, float* rgba, ColourSpace space, bool unassociatedAlpha) const;
    /// Row `row` of the file, counted from the top, straight from the input when encodeRows would give it unchanged:
    /// RGBA that covers the row, linear, alpha associated. Null otherwise. Any thread.
    const float* rowAsIs(int row, ColourSpace space, bool unassociatedAlpha) const;

private:
    bool alphaIsOneEverywhere() const;

    std::unique_ptr<fx::Image> image_;
    OfxRectI format_;
    double par_ = 1;
    bool opaque_ = false;
};

class FileWriter : public fx::ImageEffect {
public:
    explicit FileWriter(OfxImageEffectHandle handle);

    static void describePlugin(fx::EffectDescriptor& desc, const std::string& label,
                               const std::vector<std::string>& extensions, double evaluation);
    /// The clips and the parameters of every writer, on the page "Controls"; `extra` come after "filename".
    static void describeParameters(fx::EffectDescriptor& desc, const std::vector<fx::ParamDescriptor>& extra);

    bool getTimeDomain(OfxRangeD& range) override;
    /// The input's format: the part of the input that the file holds, whatever the input covers.
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override;
    void getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                              fx::RegionsOfInterest& rois) override;
    void changedParam(const fx::ChangeArguments& args, const std::string& name) override;

protected:
    /// The input's image over its format rectangle at `time`; the render window of the output clip gets the
    /// input's pixels. An input that covers nothing of its format gives a transparent frame. Throws Failure when
    /// the input has no float image.
    FrameSource fetchSource(const fx::RenderArguments& args);
    /// Whether this render writes the file. A render that answers the user outside a sequence, such as a viewer
    /// showing the writer's current frame, only shows the input: it must not overwrite a frame that was written
    /// earlier, nor write one that nobody asked for.
    static bool writesFile(const fx::RenderArguments& args) { return args.sequential || !args.interactive; }
    /// The whole frame of fetchSource, encoded in `space`, alpha unassociated when asked.
    FramePixels fetchFrame(const fx::RenderArguments& args, ColourSpace space, bool unassociatedAlpha);
    /// The colour space to write, given whether the file stores floats.
    ColourSpace colourSpace(bool floatFile) const;
    /// The input's format in pixels; its region of definition when the host gives no format.
    OfxRectI inputFormat(double time) const;
    std::string fileName() const { return filename_.getString(); }
    /// The file of the frame at `time`: the host may resolve the frame's name itself, or hand over the pattern.
    std::string fileNameAt(double time) const;

    /// "First Frame" and "Last Frame" show only with the manual range, whoever chose it and when: a new writer, one
    /// restored from a project, a script.
    void showManualRange();

    fx::Clip source_, output_;
    fx::Param filename_, frameRange_, firstFrame_, lastFrame_, frameIncr_, colourSpace_;
};

}  // namespace pelkan
