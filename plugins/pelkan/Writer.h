// What the image and the movie writer share: their parameters, their clips, the frame range they report, and
// the fetching of the input's format rectangle as linear premultiplied RGBA.
#pragma once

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

class FileWriter : public fx::ImageEffect {
public:
    explicit FileWriter(OfxImageEffectHandle handle);

    static void describePlugin(fx::EffectDescriptor& desc, const std::string& label,
                               const std::vector<std::string>& extensions, double evaluation);
    /// The clips and the parameters of every writer, on the page "Controls"; `extra` come after "filename".
    static void describeParameters(fx::EffectDescriptor& desc, const std::vector<fx::ParamDescriptor>& extra);

    bool getTimeDomain(OfxRangeD& range) override;
    void getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                              fx::RegionsOfInterest& rois) override;
    void changedParam(const fx::ChangeArguments& args, const std::string& name) override;

protected:
    /// The input's format rectangle at `time`, encoded in `space`, alpha unassociated when asked; the render
    /// window of the output clip gets the input's pixels. Throws Failure when the input has no image.
    FramePixels fetchFrame(const fx::RenderArguments& args, ColourSpace space, bool unassociatedAlpha);
    /// The colour space to write, given whether the file stores floats.
    ColourSpace colourSpace(bool floatFile) const;
    /// The input's format in pixels; its region of definition when the host gives no format.
    OfxRectI inputFormat(double time) const;
    std::string fileName() const { return filename_.getString(); }
    /// The file of the frame at `time`: the host may resolve the frame's name itself, or hand over the pattern.
    std::string fileNameAt(double time) const;

    fx::Clip source_, output_;
    fx::Param filename_, frameRange_, firstFrame_, lastFrame_, frameIncr_, colourSpace_;
};

}  // namespace pelkan
