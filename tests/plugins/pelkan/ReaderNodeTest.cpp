/*
 * Reads small EXR files through the OpenFX node ReadOIIO and checks what the engine gets from it.
 * One test renders files with and without an extra layer and compares premultiplication and
 * pixels. The other asks for the layers of two frames of a sequence, first in turn and then from
 * four threads at once. Both write their files with writeExr into a temporary folder and then
 * point the "filename" knob at them.
 */
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/image/Image.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "tests/support/EngineTest.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

class PelkanNodes : public EngineTest {
protected:
    void SetUp() override {
        // The search path is set only around the base SetUp, so the bundles have to be found
        // during that call. It is removed afterwards so that nothing later in the process sees it.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        EngineTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
    }

    /// A float EXR of 8x6 pixels whose every pixel holds `values`, one per channel of `names`.
    static void writeExr(const std::string& file, const std::vector<std::string>& names,
                         const std::vector<float>& values) {
        OIIO::ImageSpec spec(8, 6, int(names.size()), OIIO::TypeDesc::FLOAT);
        spec.channelnames = names;
        // Counts from 0, so `names` must have its alpha in fourth place, as in "R", "G", "B", "A".
        spec.alpha_channel = 3;
        std::vector<float> pixels;
        // Channels are interleaved: the full set of values for one pixel, then for the next, 48
        // times.
        for (int i = 0; i < 8 * 6; ++i) pixels.insert(pixels.end(), values.begin(), values.end());
        auto out = OIIO::ImageOutput::create(file);
        // Closing is part of the check because a file may be completed only then. ASSERT_TRUE
        // needs a function that returns void, as this one does.
        ASSERT_TRUE(out && out->open(file, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) &&
                    out->close());
    }

    TempDir _dir;
};

TEST_F(PelkanNodes, ColourOfAFileWithLayersIsHandedOnPremultiplied) {
    struct Case {
        const char* name;
        std::vector<std::string> channels;
        std::vector<float> values;
    };
    // Both files hold the same colour, so the added layer is the only thing that could alter the
    // outcome.
    const Case cases[] = {
        {"plain.exr", {"R", "G", "B", "A"}, {0.25f, 0.5f, 0.125f, 0.5f}},
        {"layers.exr",
         {"R", "G", "B", "A", "diffuse.R", "diffuse.G", "diffuse.B"},
         {0.25f, 0.5f, 0.125f, 0.5f, 0.9f, 0.8f, 0.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = _dir.file(c.name);
        writeExr(file, c.channels, c.values);
        const NodePtr read = createNode("velkafx.openfx.ReadOIIO");
        const auto filename = std::dynamic_pointer_cast<KnobStringBase>(read->getKnobByName("filename"));
        ASSERT_TRUE(filename);
        filename->setValue(file);
        EXPECT_EQ(read->getEffectInstance()->getPremult(), eImagePremultiplicationPremultiplied);
        const Rendered out = renderFrame(*read->getEffectInstance(), Frame({0, 0, 8, 6}));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        ASSERT_TRUE(out.image());
        EXPECT_EQ(out.image()->getPremultiplication(), eImagePremultiplicationPremultiplied);
        // Colour has to arrive as stored. With alpha 0.5, a division would turn the red 0.25 into
        // 0.5 and a second multiplication into 0.125; taking the layer for the colour would give
        // 0.9.
        EXPECT_TRUE(hasPixels(out.image(), {0, 0, 8, 6}, [&](int, int, int ch) { return c.values[size_t(ch)]; }));
    }
}

TEST_F(PelkanNodes, RenderThreadsThatAskTheLayersOfOtherFramesEachGetTheirOwn) {
    // The reader keeps the description of one file: threads that ask for the frames of a sequence in turn replace it
    // under each other.
    writeExr(_dir.file("shot.1.exr"), {"R", "G", "B", "A"}, {0.25f, 0.5f, 0.125f, 0.5f});
    writeExr(_dir.file("shot.2.exr"), {"R", "G", "B", "A", "diffuse.R", "diffuse.G", "diffuse.B"},
             {0.25f, 0.5f, 0.125f, 0.5f, 0.9f, 0.8f, 0.7f});
    const NodePtr read = createNode("velkafx.openfx.ReadOIIO");
    const auto filename = std::dynamic_pointer_cast<KnobStringBase>(read->getKnobByName("filename"));
    ASSERT_TRUE(filename);
    // The # stands for the frame number, so frame 1 reads shot.1.exr and frame 2 shot.2.exr.
    filename->setValue(_dir.file("shot.#.exr"));
    const EffectInstancePtr effect = read->getEffectInstance();

    // The results are local to each call, so threads that run this together share only the effect.
    const auto hasDiffuse = [&](double time) {
        NeededComponentsMap planes;
        double passThroughTime = 0;
        ViewIdx passThroughView(0);
        int passThroughInput = -1;
        effect->getComponentsNeededAndProduced(time, ViewIdx(0), &planes, &passThroughTime, &passThroughView,
                                               &passThroughInput);
        // Key -1 holds the planes the node produces, not those it needs from an input. If the
        // entry is missing, [] adds an empty list and the answer is false.
        const PlaneList& produced = planes[-1];
        return std::any_of(produced.begin(), produced.end(),
                           [](const ImagePlaneDesc& plane) { return plane.getPlaneID() == "diffuse"; });
    };
    // Both answers must be right on one thread first; otherwise errors counted below would say
    // nothing about threads.
    ASSERT_FALSE(hasDiffuse(1));
    ASSERT_TRUE(hasDiffuse(2));

    // The threads only count; the result is checked once, after they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Neighbouring threads start on different frames: thread 0 asks for 1, 2, 1 and
                // thread 1 for 2, 1, 2, so the two descriptions keep replacing each other.
                const int frame = 1 + (i + t) % 2;
                if (hasDiffuse(frame) != (frame == 2)) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Ombrix::Test
