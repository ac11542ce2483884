// Driving the reader and writer plug-ins of Pelkan.ofx.bundle through the fake host.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugins/bundles/FakeHost.h"

namespace Ombrix::Test {

inline FakeBundle& pelkanBundle() {
    static FakeBundle bundle(bundleBinary(OMBRIX_BUNDLE_DIR, "Pelkan"));
    return bundle;
}

/// Runs a command line (the fixtures come from oiiotool and ffmpeg); true when it exits with 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// The text of the first error message the instance posted, or empty.
inline std::string firstError(FakePlugin& p) {
    for (const auto& m : p.instance().messages)
        if (m.type == kOfxMessageError) return m.text;
    return {};
}

/// A reader instance of `id` showing `file`; ASSERT-style failures surface as a null result.
inline std::unique_ptr<FakePlugin> makeReader(const std::string& id, const std::string& file) {
    auto reader = pelkanBundle().plugin(id);
    if (!reader || reader->createInstance(kOfxImageEffectContextReader) != kOfxStatOK) return nullptr;
    if (reader->setText("filename", file) != kOfxStatOK) return nullptr;
    return reader;
}

/// The reader's whole region of definition, rendered at `time`.
struct Rendered {
    OfxStatus status = kOfxStatFailed;
    OfxRectI bounds{0, 0, 0, 0};
    std::vector<float> rgba;
    const float* at(int x, int y) const {
        return rgba.data() + (size_t(y - bounds.y1) * (bounds.x2 - bounds.x1) + (x - bounds.x1)) * 4;
    }
};

inline Rendered renderAll(FakePlugin& p, double time) {
    Rendered r;
    OfxRectD rod;
    if ((r.status = p.regionOfDefinition(time, 1, rod)) != kOfxStatOK) return r;
    r.bounds = {int(rod.x1), int(rod.y1), int(rod.x2), int(rod.y2)};
    r.status = p.render(time, r.bounds);
    if (r.status == kOfxStatOK) r.rgba = p.instance().output->floats;
    return r;
}

/// Connects `pixels` to the writer's source clip, with `format` as the input's format.
inline std::shared_ptr<FakeSource> connectSource(FakePlugin& writer, const Rendered& pixels, const OfxRectI& format,
                                                 const char* premult = kOfxImageAlphaPremultiplied) {
    auto source = std::make_shared<FakeSource>();
    source->bounds = pixels.bounds;
    source->rgba = pixels.rgba;
    source->rod = {double(pixels.bounds.x1), double(pixels.bounds.y1), double(pixels.bounds.x2),
                   double(pixels.bounds.y2)};
    FakeClip* clip = writer.instance().clip(kOfxImageEffectSimpleSourceClipName);
    clip->source = source;
    clip->props.set(kOfxImageClipPropConnected, std::vector<int>{1});
    clip->props.set(kOfxImageClipPropFormat, std::vector<int>{format.x1, format.y1, format.x2, format.y2});
    clip->props.set(kOfxImageEffectPropPreMultiplication, std::vector<std::string>{premult});
    return source;
}

}  // namespace Ombrix::Test
