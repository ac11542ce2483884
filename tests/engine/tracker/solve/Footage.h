#pragma once

// Generated footage whose motion is known exactly, for tracking and solving.

#include <cmath>
#include <vector>

#include "engine/node/NodeMetadata.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// A field of soft blobs of varied brightness over 256 x 192 pixels, translated at frame t by offset(t), a subpixel
/// drift with a wobble. Red, green and blue differ, so that every channel choice sees a pattern.
class MovingBlobs : public TestEffect {
public:
    explicit MovingBlobs(const NodePtr& node) : TestEffect(node, "MovingBlobs", 0) {
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
        unsigned seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return double((seed >> 8) & 0xffff) / 65535.;
        };
        for (int i = 0; i < 90; ++i) blobs.push_back({next() * 300. - 20., next() * 230. - 20., 0.2 + 0.8 * next()});
    }

    struct Blob {
        double x, y, amplitude;
    };
    std::vector<Blob> blobs;

    static double offsetX(double t) { return 0.37 * (t - 1.) + 2. * std::sin(0.3 * t); }
    static double offsetY(double t) { return -0.21 * (t - 1.) + 1.5 * std::cos(0.23 * t); }

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 256, 192);
        return eStatusOK;
    }

    double valueAt(double x, double y, double t, int channel) const {
        const double px = x - offsetX(t), py = y - offsetY(t);
        double v = 0.;
        for (const Blob& b : blobs) {
            const double dx = px - b.x, dy = py - b.y, d2 = dx * dx + dy * dy;
            if (d2 < 400.) v += b.amplitude * std::exp(-d2 / 32.);
        }
        return channel == 3 ? 1. : v * (channel == 0 ? 1. : channel == 1 ? 0.8 : 0.6);
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        return [this, t = args.time](int x, int y, int channel) { return float(valueAt(x + 0.5, y + 0.5, t, channel)); };
    }
};

}  // namespace Ombrix::Test
