/*
 * Checks the bundle's FFmpeg reader and writer plug-ins against the ffmpeg and ffprobe
 * command-line tools, which the tests need installed. Reading is tested by rendering frames of a
 * movie that ffmpeg made and comparing them with pictures ffmpeg extracts from it. Writing is
 * tested by rendering frames between beginSequence and endSequence, then probing the movie and
 * reading it back. Rendered pixels are treated as linear, so the sRGB helpers bring both sides to
 * one scale. The last two tests cover failures: a sequence cut short and a movie that does not
 * exist.
 */
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/plugins/bundles/PelkanSupport.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;

const char* kRead = "velkafx.openfx.ReadFFmpeg";
const char* kWrite = "velkafx.openfx.WriteFFmpeg";

// The two curves are inverses and their thresholds match: 0.0031308 * 12.92 is about 0.04045.
// Linear 0.5 gives about 0.735, which is code 187.5 of 255.
float linearToSrgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}
float srgbToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Returns what the command prints to standard output, without trailing white space, so that it can
// be compared with a plain string. Error output is dropped, and a pipe that cannot be opened gives
// an empty string.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// The mean difference, in 8-bit sRGB codes, between a rendered frame and an 8-bit RGB picture of the same size.
double meanCodeDifference(const Rendered& frame, const std::string& png) {
    auto in = OIIO::ImageInput::open(png);
    // A picture that cannot be opened counts as hugely different, so the upper limit on the
    // difference fails instead of passing on no data.
    if (!in) return 1e9;
    const OIIO::ImageSpec spec = in->spec();
    std::vector<unsigned char> codes(size_t(spec.width) * spec.height * spec.nchannels);
    in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, codes.data());
    double sum = 0;
    for (int r = 0; r < spec.height; ++r)
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Picture rows run from the top and the frame's rows from the bottom: with a
                // height of 48, row 0 is compared with y = 47.
                const float ours = linearToSrgb(frame.at(x, spec.height - 1 - r)[c]) * 255;
                // The index steps by the picture's own channel count, so an alpha channel would be
                // skipped; only the first three channels are summed.
                sum += std::fabs(ours - codes[(size_t(r) * spec.width + x) * spec.nchannels + c]);
            }
    return sum / (double(spec.width) * spec.height * 3);
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another.
struct MovieFiles : testing::Test {
    TempDir dir;
};

TEST_F(MovieFiles, AMovieIsReadFrameExactlyInAnyOrder) {
    // Key frames every 10 frames and B-frames, so that a wrong seek shows another frame; each frame a grey ramp
    // shifted by 10 codes from the previous one. Grey, so that the two tools' ways of interpolating chroma agree.
    const std::string movie = dir.file("clip.mp4");
    ASSERT_TRUE(
        run("ffmpeg -y -f lavfi -i nullsrc=size=64x48:rate=24:duration=1 -vf "
            "\"geq=lum='mod(N*10+X*3\\,256)':cb=128:cr=128\" -c:v libx264 -qp 0 -g 10 -bf 2 -pix_fmt yuv420p " +
            movie));
    auto reader = makeReader(kRead, movie);
    ASSERT_TRUE(reader);
    // One second at 24 frames per second makes 24 frames. The reader numbers them from 1, while
    // ffmpeg's select filter counts n from 0, hence the n + 1 in the render below.
    EXPECT_EQ(reader->instance().param("originalFrameRange")->values, (std::vector<double>{1, 24}));
    FakePropertySet prefs;
    ASSERT_EQ(reader->clipPreferences(prefs), kOfxStatOK);
    EXPECT_DOUBLE_EQ(prefs.getDouble(kOfxImageEffectPropFrameRate), 24);
    EXPECT_EQ(prefs.props.at(kOfxImageClipPropFormat).ints, (std::vector<int>{0, 0, 64, 48}));
    // The order jumps back and forth, repeats 9, touches both ends (0 and 23) and steps backwards
    // from 12 to 11.
    for (int n : {20, 3, 9, 9, 0, 23, 12, 11, 13}) {
        const std::string png = dir.file("frame" + std::to_string(n) + ".png");
        ASSERT_TRUE(run("ffmpeg -y -i " + movie + " -vf 'select=eq(n\\," + std::to_string(n) + ")' -vframes 1 " + png));
        const Rendered frame = renderAll(*reader, n + 1);
        ASSERT_EQ(frame.status, kOfxStatOK) << firstError(*reader);
        const double same = meanCodeDifference(frame, png);
        EXPECT_LT(same, 3) << "frame " << n;
        // The neighbour's picture exists only if an earlier round extracted it. As 12 comes before
        // 11 in the list, frame 11 is compared with frame12.png; keep such a pair when changing
        // the list.
        const std::string other = dir.file("frame" + std::to_string(n == 23 ? 22 : n + 1) + ".png");
        if (fs::exists(other)) {
            // The margin grows with the frame's own error: if that is 0.5 codes, the neighbour
            // must differ by more than 2.
            EXPECT_GT(meanCodeDifference(frame, other), 2 * same + 1) << "frame " << n;
        }
    }
}

// The codec is spelled as ffprobe prints it, since the two are compared as text.
struct Written {
    const char* name;
    const char* codec;
};

TEST_F(MovieFiles, AWrittenMovieHoldsEveryFrameInOrder) {
    const int frames = 12;
    for (const Written& w : {Written{"out.mp4", "h264"}, Written{"out.mov", "prores"}}) {
        SCOPED_TRACE(w.name);
        const std::string movie = dir.file(std::string("new/") + w.name);
        auto writer = pelkanBundle().plugin(kWrite);
        ASSERT_EQ(writer->createInstance(kOfxImageEffectContextWriter), kOfxStatOK);
        writer->setText("filename", movie);
        Rendered pixels;
        pixels.bounds = {0, 0, 64, 48};
        auto source = connectSource(*writer, pixels, pixels.bounds, kOfxImageOpaque);
        ASSERT_EQ(writer->beginSequence(1, frames), kOfxStatOK);
        for (int f = 1; f <= frames; ++f) {
            // Frame f is the grey f / 13 in sRGB.
            source->rgba.assign(64 * 48 * 4, srgbToLinear(f / 13.f));
            // The assign above also filled alpha, at indices 3, 7, 11 and so on; it is put back to
            // 1 to match the opaque source.
            for (size_t i = 3; i < source->rgba.size(); i += 4) source->rgba[i] = 1;
            ASSERT_EQ(writer->render(f, pixels.bounds), kOfxStatOK) << firstError(*writer);
        }
        ASSERT_EQ(writer->endSequence(1, frames), kOfxStatOK) << firstError(*writer);
        // The probe prints the codec name and the number of decoded frames on one line, such as
        // "h264,12". It has to follow endSequence, which completes the movie.
        EXPECT_EQ(output("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames,"
                         "codec_name -of csv=p=0 " +
                         movie),
                  std::string(w.codec) + "," + std::to_string(frames));
        // The movie was moved into place: no temporary file is left beside it.
        for (const auto& entry : fs::directory_iterator(fs::path(movie).parent_path())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }

        auto reader = makeReader(kRead, movie);
        ASSERT_TRUE(reader);
        for (int f : {9, 2, 12, 1, 6}) {
            const Rendered r = renderAll(*reader, f);
            ASSERT_EQ(r.status, kOfxStatOK) << firstError(*reader);
            // Neighbouring greys are 1 / 13, about 0.077, apart, so a tolerance of 0.01 absorbs
            // coding loss but not a frame out of place.
            EXPECT_NEAR(linearToSrgb(r.at(32, 24)[1]), f / 13.f, 0.01) << "frame " << f;
        }
    }
}

TEST_F(MovieFiles, AnUnfinishedSequenceLeavesNoMovie) {
    const std::string movie = dir.file("cut.mov");
    auto writer = pelkanBundle().plugin(kWrite);
    ASSERT_EQ(writer->createInstance(kOfxImageEffectContextWriter), kOfxStatOK);
    writer->setText("filename", movie);
    Rendered pixels;
    pixels.bounds = {0, 0, 16, 16};
    // The pixels are filled before connecting, because every frame here uses the same picture.
    pixels.rgba.assign(16 * 16 * 4, 0.5f);
    connectSource(*writer, pixels, pixels.bounds);
    ASSERT_EQ(writer->beginSequence(1, 10), kOfxStatOK);
    for (int f = 1; f <= 4; ++f) ASSERT_EQ(writer->render(f, pixels.bounds), kOfxStatOK);
    // Ten frames were announced and four rendered, so closing the sequence must fail, with a
    // message that holds the movie's path.
    EXPECT_NE(writer->endSequence(1, 10), kOfxStatOK);
    EXPECT_NE(firstError(*writer).find(movie), std::string::npos) << firstError(*writer);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "neither the movie nor a temporary file is left";
}

TEST_F(MovieFiles, AMissingMovieFailsWithAMessageNamingIt) {
    const std::string movie = dir.file("absent.mp4");
    auto reader = makeReader(kRead, movie);
    // The missing file shows up as a failed render; the reader itself must still be created, as it
    // is used here without a check.
    EXPECT_NE(reader->render(1, {0, 0, 8, 8}), kOfxStatOK);
    EXPECT_NE(firstError(*reader).find(movie), std::string::npos) << firstError(*reader);
}

}  // namespace
}  // namespace Ombrix::Test
