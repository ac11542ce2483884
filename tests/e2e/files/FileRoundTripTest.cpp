// Files read and written by the real renderer through its Read and Write nodes, checked with oiiotool and ffmpeg.

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdlib>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// Renders `script` with the variable out naming the test's folder.
RendererRun runRenderer(const TempDir& dir, const std::string& script) {
    return runScript(dir, "out = '" + dir.path() + "'\n" + script);
}

// Reads `in` with a Read node and writes it with a Write node at `bitDepth` (an index of its "bitDepth").
std::string copyScript(const std::string& in, const std::string& out, int bitDepth) {
    return "r = app1.createReader(out + '/" + in +
           "')\n"
           "w = app1.createWriter(out + '/" +
           out +
           "')\n"
           "w.connectInput(0, r)\n"
           "w.getParam('bitDepth').setValue(" +
           std::to_string(bitDepth) + ")\n";
}

TEST(FileRoundTrip, AFloatExrAt32fIsTheSameBitForBitAndAnOpaquePngCodeForCode) {
    const TempDir dir;
    ASSERT_TRUE(
        shell("oiiotool --pattern noise:type=uniform:min=-1:max=4:seed=3 40x24 4 -d float --origin +5+3 "
            "--fullsize 64x32+0+0 -o " +
            dir.file("in.exr")));
    ASSERT_TRUE(
        shell("oiiotool --pattern noise:type=uniform:min=0:max=1:seed=5 61x37 3 -d uint8 -o " + dir.file("in.png")));
    const RendererRun result =
        runRenderer(dir, copyScript("in.exr", "out.exr", 4) + copyScript("in.png", "out.png", 0));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(shell("oiiotool " + dir.file("in.exr") + " " + dir.file("out.exr") + " --fail 0 --warn 0 --diff"));
    EXPECT_TRUE(shell("oiiotool " + dir.file("in.png") + " " + dir.file("out.png") + " --fail 0 --warn 0 --diff"));
}

// The mean difference, in 8-bit codes, between two RGB pictures of one size; a large number when one is missing.
double meanCodeDifference(const std::string& a, const std::string& b) {
    std::vector<unsigned char> pixels[2];
    int width = 0, height = 0;
    for (int i = 0; i < 2; ++i) {
        auto in = OIIO::ImageInput::open(i == 0 ? a : b);
        if (!in) return 1e9;
        width = in->spec().width;
        height = in->spec().height;
        pixels[i].resize(size_t(width) * height * 3);
        in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, pixels[i].data());
    }
    double sum = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i) sum += std::abs(int(pixels[0][i]) - int(pixels[1][i]));
    return sum / double(pixels[0].size());
}

TEST(FileRoundTrip, AMovieIsWrittenAndReadBackFrameExactlyInAnyOrder) {
    const TempDir dir;
    // Each frame a grey ramp shifted by 10 codes from the one before, so that neighbours differ clearly.
    ASSERT_TRUE(
        shell("ffmpeg -y -f lavfi -i nullsrc=size=64x48:rate=24:duration=0.5 -vf "
            "\"geq=lum='mod(N*10+X*3\\,256)':cb=128:cr=128\" -c:v libx264 -qp 0 -g 5 -bf 2 -pix_fmt yuv420p " +
            dir.file("source.mp4")));
    const std::string write =
        "r = app1.createReader(out + '/source.mp4')\n"
        "w = app1.createWriter(out + '/movie.mov')\n"
        "w.connectInput(0, r)\n"
        "w.getParam('frameRange').setValue(2)\n"
        "w.getParam('firstFrame').setValue(1)\n"
        "w.getParam('lastFrame').setValue(12)\n";
    RendererRun result = runRenderer(dir, write);
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const int order[] = {9, 2, 12, 5, 6, 1};
    std::string read =
        "r = app1.createReader(out + '/movie.mov')\n"
        "w = app1.createWriter(out + '/frame.####.png')\n"
        "w.connectInput(0, r)\n"
        "w.getParam('frameRange').setValue(2)\n"
        "w.getParam('firstFrame').setValue(1)\n"
        "w.getParam('lastFrame').setValue(1)\n";
    for (int frame : order) read += "app1.render(w, " + std::to_string(frame) + ", " + std::to_string(frame) + ")\n";
    result = runRenderer(dir, read);
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // ffmpeg's own decoding of every frame, numbered from 1 like ours.
    ASSERT_TRUE(shell("ffmpeg -y -i " + dir.file("movie.mov") + " -start_number 1 " + dir.file("ffmpeg.%d.png")));
    const auto name = [&](const char* format, int frame) {
        char text[32];
        std::snprintf(text, sizeof text, format, frame);
        return dir.file(text);
    };
    for (int frame : order) {
        const double same = meanCodeDifference(name("frame.%04d.png", frame), name("ffmpeg.%d.png", frame));
        EXPECT_LT(same, 2) << "frame " << frame;
        const int neighbour = frame == 12 ? 11 : frame + 1;
        EXPECT_GT(meanCodeDifference(name("frame.%04d.png", frame), name("ffmpeg.%d.png", neighbour)), 2 * same + 1)
            << "frame " << frame;
    }
}

}  // namespace
}  // namespace Ombrix::Test
