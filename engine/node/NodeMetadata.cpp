/*
 * Keeps and compares one stream record for the output and one for each input. The indexed
 * accessors go through two lookups that part ways on an index without record: the one for writing
 * gives null, the one for reading a shared constant.
 */
#include "engine/node/NodeMetadata.h"

#include <cmath>
#include <tuple>

namespace Ombrix {

bool NodeMetadata::Stream::operator==(const Stream& other) const {
    return std::tie(pixelAspectRatio, nComps, componentsType, bitDepth) ==
           std::tie(other.pixelAspectRatio, other.nComps, other.componentsType, other.bitDepth);
}

bool NodeMetadata::operator==(const NodeMetadata& other) const {
    // Ties references, so no string or vector is copied. A field left out of this list would let
    // two values that differ only in it compare equal.
    const auto fields = [](const NodeMetadata& m) {
        return std::tie(m._outputPremult, m._outputFielding, m._frameRate, m._isContinuous, m._isFrameVarying,
                        m._outputFormat, m._output, m._inputs);
    };
    return fields(*this) == fields(other);
}

void NodeMetadata::clearAndResize(int inputsCount) {
    // Added records start with the defaults of Stream, 0 components and an empty type, unlike the
    // 4 components read from an index without record.
    _inputs.resize(inputsCount);
}

NodeMetadata::Stream* NodeMetadata::writableStream(int index) {
    if (index == -1) return &_output;
    // The cast makes a negative index huge, so with two inputs both -2 and 2 give null. The
    // pointer holds only until the inputs are resized.
    return static_cast<std::size_t>(index) < _inputs.size() ? &_inputs[index] : nullptr;
}

const NodeMetadata::Stream& NodeMetadata::stream(int index) const {
    // Static because callers receive a reference to it.
    static const Stream missing{1., 4, "uk.co.thefoundry.OfxImagePlaneColour", eImageBitDepthFloat};
    if (index == -1) return _output;
    return static_cast<std::size_t>(index) < _inputs.size() ? _inputs[index] : missing;
}

void NodeMetadata::setPixelAspectRatio(int index, double par) {
    // A ratio of zero, below zero or not finite would squash the image to nothing downstream: such a ratio
    // (from a plug-in or a file) means square pixels.
    if (!std::isfinite(par) || par <= 0.) par = 1.;
    if (Stream* target = writableStream(index)) target->pixelAspectRatio = par;
}

double NodeMetadata::getPixelAspectRatio(int index) const {
    return stream(index).pixelAspectRatio;
}

void NodeMetadata::setBitDepth(int index, ImageBitDepthEnum depth) {
    if (Stream* target = writableStream(index)) target->bitDepth = depth;
}

ImageBitDepthEnum NodeMetadata::getBitDepth(int index) const {
    return stream(index).bitDepth;
}

void NodeMetadata::setNComps(int index, int nComps) {
    if (Stream* target = writableStream(index)) target->nComps = nComps;
}

int NodeMetadata::getNComps(int index) const {
    return stream(index).nComps;
}

void NodeMetadata::setComponentsType(int index, const std::string& type) {
    if (Stream* target = writableStream(index)) target->componentsType = type;
}

std::string NodeMetadata::getComponentsType(int index) const {
    return stream(index).componentsType;
}

}  // namespace Ombrix
