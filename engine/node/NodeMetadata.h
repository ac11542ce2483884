#pragma once

#include <string>
#include <vector>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"
#include "engine/node/NodeEnums.h"

namespace Ombrix {

/// What an effect produces on its output and expects on each input. A plain value, without a lock.
///
/// The accessors that take an index read -1 as the output. For an index without record, setters do nothing and
/// getters describe a square-pixel float colour image of four components.
class NodeMetadata {
public:
    /// Sets the number of input records. Those that remain, and the output, keep their values.
    void clearAndResize(int inputsCount);

    bool operator==(const NodeMetadata& other) const;
    bool operator!=(const NodeMetadata& other) const { return !(*this == other); }

    void setOutputPremult(ImagePremultiplicationEnum premult) { _outputPremult = premult; }
    ImagePremultiplicationEnum getOutputPremult() const { return _outputPremult; }

    /// Frames per second.
    void setOutputFrameRate(double fps) { _frameRate = fps; }
    double getOutputFrameRate() const { return _frameRate; }

    void setOutputFielding(ImageFieldingOrderEnum fielding) { _outputFielding = fielding; }
    ImageFieldingOrderEnum getOutputFielding() const { return _outputFielding; }

    /// Whether the output can be rendered between frames.
    void setIsContinuous(bool continuous) { _isContinuous = continuous; }
    bool getIsContinuous() const { return _isContinuous; }

    /// Whether the output changes from one frame to the next.
    void setIsFrameVarying(bool varying) { _isFrameVarying = varying; }
    bool getIsFrameVarying() const { return _isFrameVarying; }

    /// In pixels.
    void setOutputFormat(const RectI& format) { _outputFormat = format; }
    const RectI& getOutputFormat() const { return _outputFormat; }

    void setPixelAspectRatio(int index, double par);
    double getPixelAspectRatio(int index) const;

    void setBitDepth(int index, ImageBitDepthEnum depth);
    ImageBitDepthEnum getBitDepth(int index) const;

    void setNComps(int index, int nComps);
    int getNComps(int index) const;

    /// The identifier of the plane.
    void setComponentsType(int index, const std::string& type);
    std::string getComponentsType(int index) const;

private:
    struct Stream {
        double pixelAspectRatio = 1.;
        int nComps = 0;
        std::string componentsType;
        ImageBitDepthEnum bitDepth = eImageBitDepthFloat;

        bool operator==(const Stream& other) const;
    };

    Stream* writableStream(int index);
    const Stream& stream(int index) const;

    ImagePremultiplicationEnum _outputPremult = eImagePremultiplicationPremultiplied;
    ImageFieldingOrderEnum _outputFielding = eImageFieldingOrderNone;
    double _frameRate = 24.;
    bool _isContinuous = true;
    bool _isFrameVarying = false;
    RectI _outputFormat;
    Stream _output;
    std::vector<Stream> _inputs;
};

}  // namespace Ombrix
