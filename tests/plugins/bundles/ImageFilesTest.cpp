/*
 * Drives the image reader and writer plug-ins inside the test host and checks the pixels,
 * metadata, regions, frame ranges and failures they give for files in a temporary folder. Input
 * files come from oiiotool or from OpenImageIO, which also serve as the independent judge of what
 * was written. A reader is rendered into a Rendered, connectSource hands that to a writer as its
 * source clip, and the writer's render puts the file on disk; a writer's file name, parameters and
 * source must therefore be set before it renders. Host images start at the bottom row and files at
 * the top one, so tests that compare samples directly turn the row number over.
 */
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/plugins/bundles/PelkanSupport.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;

const char* kRead = "velkafx.openfx.ReadOIIO";
const char* kWrite = "velkafx.openfx.WriteOIIO";

// Decodes one sRGB value in the range 0 to 1 and serves as the expected value for the reader.
// Values up to 0.04045 lie on the straight part of the curve, the rest on the power part: code 128
// is 128/255 = 0.502, which gives about 0.216.
float srgbToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Gives a writer that still lacks a source, or null when the plug-in or its instance can't be had.
// A bitDepth of 0 leaves the sample type to the file format (half for EXR, 8 bits for PNG), while
// 1 to 4 ask for 8 bits, 16 bits, half and float.
std::unique_ptr<FakePlugin> makeWriter(const std::string& file, int bitDepth = 0) {
    auto writer = pelkanBundle().plugin(kWrite);
    if (!writer || writer->createInstance(kOfxImageEffectContextWriter) != kOfxStatOK) return nullptr;
    writer->setText("filename", file);
    writer->setParam("bitDepth", {double(bitDepth)});
    return writer;
}

// Reads `in` and writes it to `out` at `bitDepth`; returns the writer's status.
OfxStatus copyFile(const std::string& in, const std::string& out, int bitDepth, std::string* error = nullptr) {
    auto reader = makeReader(kRead, in);
    const Rendered pixels = renderAll(*reader, 1);
    // A failed read ends the copy here with the reader's status and leaves `error` untouched, so a
    // message in `error` can only come from the writer.
    if (pixels.status != kOfxStatOK) return pixels.status;
    FakePropertySet prefs;
    reader->clipPreferences(prefs);
    // The format is the display window as four integers, x1, y1, x2, y2. It travels apart from the
    // pixels' bounds, because the data window may be smaller or lie elsewhere.
    const auto format = prefs.props.at(kOfxImageClipPropFormat).ints;
    auto writer = makeWriter(out, bitDepth);
    // The reader's own statement about alpha goes along with the pixels. The writer needs it to
    // tell an opaque picture, whose alpha it may drop, from a premultiplied one.
    connectSource(*writer, pixels, {format[0], format[1], format[2], format[3]},
                  prefs.getString(kOfxImageEffectPropPreMultiplication).c_str());
    const OfxStatus status = writer->render(1, pixels.bounds);
    // The message is fetched after the render whatever its status, so a caller can look at it
    // without knowing how the write ended.
    if (error) *error = firstError(*writer);
    return status;
}

// A file that can't be opened gives a default spec, with no channels and no size. A missing output
// then fails the caller's comparison instead of ending the run on a null pointer.
OIIO::ImageSpec specOf(const std::string& file) {
    auto in = OIIO::ImageInput::open(file);
    return in ? in->spec() : OIIO::ImageSpec();
}

// GoogleTest builds a fresh fixture for each test, so each one has a TempDir of its own that lives
// as long as the test does.
struct ImageFiles : testing::Test {
    TempDir dir;
    std::string file(const std::string& name) const { return dir.file(name); }
};

TEST_F(ImageFiles, AFloatExrReadAndWrittenAs32fIsTheSameBitForBit) {
    const std::string in = file("in.exr"), out = file("out.exr");
    // Negative and super-white values, and a data window that is not the display window.
    ASSERT_TRUE(
        run("oiiotool --pattern noise:type=uniform:min=-1:max=4:seed=3 40x24 4 -d float --origin +5+3 "
            "--fullsize 64x32+0+0 -o " +
            in));
    // Depth 4 keeps 32-bit floats. With the automatic depth an EXR would be written as half and
    // the samples would be rounded.
    ASSERT_EQ(copyFile(in, out, 4), kOfxStatOK);
    // With both thresholds at zero, a single sample that differs is enough to make the comparison
    // fail.
    EXPECT_TRUE(run("oiiotool " + in + " " + out + " --fail 0 --warn 0 --diff"));
    EXPECT_EQ(specOf(out).format, OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(specOf(out).get_string_attribute("compression"), "zip");
}

// The 8-bit codes are decoded to linear floats on the way in and encoded again on the way out, so
// both curves and the final rounding must bring each code back to itself.
TEST_F(ImageFiles, AnOpaque8BitPngReadAndWrittenIsTheSameCodeForCode) {
    const std::string in = file("in.png"), out = file("out.png");
    ASSERT_TRUE(run("oiiotool --pattern noise:type=uniform:min=0:max=1:seed=5 61x37 3 -d uint8 -o " + in));
    ASSERT_EQ(copyFile(in, out, 0), kOfxStatOK);
    EXPECT_TRUE(run("oiiotool " + in + " " + out + " --fail 0 --warn 0 --diff"));
    // The reader delivers RGBA even for a file of three channels. The writer must drop the alpha
    // again, which depends on the reader having declared the picture opaque.
    EXPECT_EQ(specOf(out).nchannels, 3);
    EXPECT_EQ(specOf(out).format, OIIO::TypeDesc::UINT8);
}

TEST_F(ImageFiles, IntegerFilesWithAlphaKeepTheirCodes) {
    // Colour is stored apart from alpha in these; decoding multiplies it in and encoding takes it out again.
    for (const char* name : {"alpha.png", "alpha.tif"}) {
        const std::string in = file(std::string("in-") + name), out = file(name);
        ASSERT_TRUE(run("oiiotool --pattern noise:type=uniform:min=0.05:max=1:seed=7 33x17 4 -d uint8 -o " + in));
        ASSERT_EQ(copyFile(in, out, 1), kOfxStatOK) << name;
        EXPECT_TRUE(run("oiiotool " + in + " " + out + " --fail 0 --warn 0 --diff")) << name;
        EXPECT_EQ(specOf(out).nchannels, 4) << name;
    }
}

TEST_F(ImageFiles, IntegerFilesAreReadAsLinearPremultipliedWithYUp) {
    // Top half: colour 255 under alpha 128; bottom half: colour 128, opaque.
    const std::string png = file("halves.png");
    {
        // The codes are laid out in file order, top row first, so rows 0 and 1 are the
        // half-covered ones.
        std::vector<unsigned char> codes;
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 4; ++x)
                for (unsigned char c : row < 2 ? std::vector<unsigned char>{255, 255, 255, 128}
                                               : std::vector<unsigned char>{128, 128, 128, 255})
                    codes.push_back(c);
        OIIO::ImageSpec spec(4, 4, 4, OIIO::TypeDesc::UINT8);
        // Tells the library that this colour is not multiplied by alpha, so that it stores the
        // codes as given instead of dividing them by alpha first.
        spec.attribute("oiio:UnassociatedAlpha", 1);
        auto out = OIIO::ImageOutput::create(png);
        ASSERT_TRUE(out && out->open(png, spec) && out->write_image(OIIO::TypeDesc::UINT8, codes.data()) &&
                    out->close());
    }
    auto reader = makeReader(kRead, png);
    ASSERT_TRUE(reader);
    const Rendered r = renderAll(*reader, 1);
    ASSERT_EQ(r.status, kOfxStatOK) << firstError(*reader);
    EXPECT_EQ(r.bounds.y2 - r.bounds.y1, 4);
    // The file's first row is the top one: alpha 128/255, colour premultiplied by it.
    const float a = 128.f / 255.f;
    // Colour code 255 decodes to 1 and is then multiplied by alpha, giving 0.502. Multiplying
    // before decoding would give about 0.216 instead, so this pins the order of the two steps.
    EXPECT_NEAR(r.at(0, 3)[3], a, 1e-6);
    EXPECT_NEAR(r.at(0, 3)[0], a, 1e-6);
    // The file's last row is the bottom one: code 128 decodes from sRGB.
    EXPECT_NEAR(r.at(0, 0)[3], 1.f, 1e-6);
    // Alpha is 1 here, so the multiplication changes nothing and the decoded value, about 0.216,
    // is seen by itself.
    EXPECT_NEAR(r.at(0, 0)[1], srgbToLinear(a), 1e-6);
}

TEST_F(ImageFiles, TheDataWindowIsTheRegionOfDefinitionAndTheDisplayWindowTheFormat) {
    const std::string exr = file("window.exr");
    ASSERT_TRUE(
        run("oiiotool --pattern constant:color=0.25,0.5,1,1 16x8 4 -d half --origin +4+2 --fullsize 32x16 "
            "-o " +
            exr));
    auto reader = makeReader(kRead, exr);
    OfxRectD rod;
    ASSERT_EQ(reader->regionOfDefinition(1, 1, rod), kOfxStatOK);
    // Rows 2 to 9 from the top of a 16-row display are rows 6 to 13 from its bottom.
    EXPECT_EQ(rod.x1, 4);
    // The bounds are half open and turned over within the display height: y1 = 16 - (2 + 8) = 6
    // and y2 = 16 - 2 = 14. Likewise x2 is 4 + 16 = 20, one past the last column.
    EXPECT_EQ(rod.y1, 6);
    EXPECT_EQ(rod.x2, 20);
    EXPECT_EQ(rod.y2, 14);
    FakePropertySet prefs;
    ASSERT_EQ(reader->clipPreferences(prefs), kOfxStatOK);
    // The format takes the full 32x16 display window, although the file holds pixels for only 16x8
    // of it.
    EXPECT_EQ(prefs.props.at(kOfxImageClipPropFormat).ints, (std::vector<int>{0, 0, 32, 16}));
    EXPECT_EQ(reader->instance().param("ocioInputSpace")->text, "linear");
    const Rendered r = renderAll(*reader, 1);
    // Pixels are addressed in the coordinates of the display, so (4, 6) is the lower left corner
    // of the data window and (19, 13) the upper right one. Halves hold 1 and 0.25 exactly, which
    // allows comparison without a tolerance.
    EXPECT_EQ(r.at(4, 6)[2], 1.f);
    EXPECT_EQ(r.at(19, 13)[0], 0.25f);
}

TEST_F(ImageFiles, AHalfExrHoldsEachFloatRoundedAsTheLibraryRoundsIt) {
    // Bit patterns spread over every kind of float, after the edges of rounding: ties to even, the largest half and
    // the first float past it, the halfway point to the smallest subnormal, and NaNs, quiet or not, whose payloads
    // lie in the bits a half drops.
    const uint32_t edges[] = {0x45001000, 0x45003000, 0x477fefff, 0x477ff000, 0x33000000, 0x33000001, 0x387fc000,
                              0x38800000, 0x7f800000, 0xff800000, 0x7f800001, 0x7fc00000, 0xffc00001, 0x7fbfffff,
                              0x80000000, 0x00000001};
    // Rows of an odd width: the samples past the last whole block of a row are converted on their own.
    constexpr int kWidth = 127, kHeight = 96;
    Rendered pixels;
    pixels.bounds = {0, 0, kWidth, kHeight};
    pixels.rgba.resize(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.rgba.size(); ++i) {
        // After the chosen edges, the index times an odd constant, modulo 2^32, gives the pattern.
        // Such a product never repeats for different indexes, so the 48768 samples are spread
        // widely without a random generator.
        const uint32_t bits = i < std::size(edges) ? edges[i] : uint32_t(i) * 0x9e3779b1u;
        // The bits are copied rather than converted, since a numeric conversion from integer to
        // float would produce neither the NaNs nor the subnormals wanted here.
        std::memcpy(&pixels.rgba[i], &bits, sizeof bits);
    }
    const std::string out = file("floats.exr");
    auto writer = makeWriter(out);
    connectSource(*writer, pixels, pixels.bounds);
    ASSERT_EQ(writer->render(1, pixels.bounds), kOfxStatOK) << firstError(*writer);

    auto in = OIIO::ImageInput::open(out);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->spec().nchannels, 4);
    std::vector<uint16_t> written(pixels.rgba.size()), expected(pixels.rgba.size());
    // Asking for the type that the file already holds brings the stored halves back as they are,
    // with no second conversion to hide a difference.
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::HALF, written.data()));
    ASSERT_TRUE(OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, pixels.rgba.data(), OIIO::TypeDesc::HALF,
                                           expected.data(), int(expected.size())));
    for (int row = 0; row < kHeight; ++row)
        for (int i = 0; i < kWidth * 4; ++i) {
            // Row 0 of the file is row 95 of the host's image. With 508 samples to a row, its
            // first sample is therefore number 95 * 508 = 48260 of the source.
            const size_t at = size_t(kHeight - 1 - row) * kWidth * 4 + i;  // files run from the top down
            // The halves are compared as integers, because a NaN compared as a number is unequal
            // even to itself and a zero would equal its negative.
            ASSERT_EQ(written[size_t(row) * kWidth * 4 + i], expected[at]) << "sample " << at;
        }
}

TEST_F(ImageFiles, EveryHalfOfAnExrIsReadAsTheFloatItStandsFor) {
    // Each of the 65536 halves, NaNs with their payloads and subnormals included, in scanlines and in tiles, in rows
    // of an odd width; the library's own widening says which float each one is.
    constexpr int kWidth = 257, kHeight = 64;
    // 257 * 64 * 4 makes 65792 samples, 256 more than there are halves.
    std::vector<uint16_t> halves(size_t(kWidth) * kHeight * 4);
    // The cast wraps at 65536, so all the bit patterns occur and the last 256 samples repeat the
    // first ones.
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = uint16_t(i);
    for (const bool tiled : {false, true}) {
        const std::string exr = file(tiled ? "tiles.exr" : "lines.exr");
        {
            OIIO::ImageSpec spec(kWidth, kHeight, 4, OIIO::TypeDesc::HALF);
            // The width of 257 is eight tiles of 32 and one column more, so the last tile of each
            // row is almost wholly padding that must not reach the image.
            if (tiled) spec.tile_width = spec.tile_height = 32;
            auto out = OIIO::ImageOutput::create(exr);
            ASSERT_TRUE(out && out->open(exr, spec) && out->write_image(OIIO::TypeDesc::HALF, halves.data()) &&
                        out->close());
        }
        std::vector<float> expected(halves.size());
        auto in = OIIO::ImageInput::open(exr);
        ASSERT_TRUE(in && in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, expected.data()));

        // The whole frame goes straight into the output; a part of it comes from the frame decoded on its own.
        auto reader = makeReader(kRead, exr);
        ASSERT_TRUE(reader);
        // The second window leaves out a margin on each side. It is 247 wide and 57 high, so
        // neither its rows nor its offsets agree with those of the file.
        for (const OfxRectI window : {OfxRectI{0, 0, kWidth, kHeight}, OfxRectI{3, 5, kWidth - 7, kHeight - 2}}) {
            ASSERT_EQ(reader->render(1, window), kOfxStatOK) << firstError(*reader);
            const std::vector<float>& got = reader->instance().output->floats;
            const int width = window.x2 - window.x1;
            for (int y = window.y1; y < window.y2; ++y)
                for (int x = window.x1; x < window.x2; ++x) {
                    // The output holds just the window, so its index counts from the window's
                    // corner, while the expected one counts from the whole frame. For pixel (3, 5)
                    // of the second window that is sample 0 here and row 64 - 1 - 5 = 58, column
                    // 3, in the file.
                    const float* a = &got[(size_t(y - window.y1) * width + (x - window.x1)) * 4];
                    const float* e = &expected[(size_t(kHeight - 1 - y) * kWidth + x) * 4];  // files run from the top
                    // The bytes are compared, so NaNs must match in their payloads and zeros in
                    // their signs.
                    ASSERT_EQ(std::memcmp(a, e, 4 * sizeof(float)), 0)
                        << exr << ": pixel " << x << "," << y << " of the window from " << window.x1 << ","
                        << window.y1;
                }
        }
    }
}

// Adds a short sequence with a hole at frame 3. Each frame has a value of its own, so the value
// that comes back tells which file was read.
struct Sequence : ImageFiles {
    void SetUp() override {
        // Frames 1, 2 and 4; each holds its own number / 10.
        for (int f : {1, 2, 4})
            ASSERT_TRUE(run("oiiotool --pattern constant:color=" + std::to_string(f / 10.0) + " 2x2 4 -d float -o " +
                            file("seq.000" + std::to_string(f) + ".exr")));
    }
    // Returns the first sample of the frame shown at `time`, or -1 when the render fails. No frame
    // holds a negative value, so -1 can't be taken for a picture.
    float valueAt(FakePlugin& reader, double time) {
        const Rendered r = renderAll(reader, time);
        return r.status == kOfxStatOK ? r.at(0, 0)[0] : -1;
    }
};

TEST_F(Sequence, AMissingFrameFollowsOnMissingFrame) {
    auto reader = makeReader(kRead, file("seq.####.exr"));
    // The range runs from the lowest to the highest frame on disk, and the hole at 3 doesn't split
    // it.
    EXPECT_EQ(reader->instance().param("originalFrameRange")->values, (std::vector<double>{1, 4}));
    OfxRangeD domain;
    ASSERT_EQ(reader->timeDomain(domain), kOfxStatOK);
    EXPECT_EQ(domain.min, 1);
    EXPECT_EQ(domain.max, 4);
    // For the missing frame 3, choices 0 and 2 give the value of frame 2, choice 1 that of frame
    // 4, and choice 4 gives 0, which no frame holds. Choice 3 makes the render fail and so is
    // tried after the loop.
    struct Case {
        int choice;
        float frame3;
    } cases[] = {{0, 0.2f}, {1, 0.4f}, {2, 0.2f}, {4, 0.f}};
    for (const Case& c : cases) {
        reader->setParam("onMissingFrame", {double(c.choice)});
        EXPECT_FLOAT_EQ(valueAt(*reader, 3), c.frame3) << "choice " << c.choice;
        // Frame 4 exists, so none of these choices may change what it shows.
        EXPECT_FLOAT_EQ(valueAt(*reader, 4), 0.4f) << "choice " << c.choice;
    }
    reader->setParam("onMissingFrame", {3});
    EXPECT_EQ(valueAt(*reader, 3), -1);
    // The message must name the file of the frame that was sought, not the pattern with its
    // "####".
    EXPECT_NE(firstError(*reader).find(file("seq.0003.exr")), std::string::npos) << firstError(*reader);
}

TEST_F(Sequence, ANumberTooLargeForAFrameIsNoFrameOfTheSequence) {
    // The first number is above INT_MAX and the second is one below INT_MIN. Cut to 32 bits they
    // would read as 1410065407 and 2147483647, and either would stretch the range far beyond 1 to
    // 4.
    dir.write("seq.9999999999.exr", "not a frame");
    dir.write("seq.-2147483649.exr", "not a frame");
    auto reader = makeReader(kRead, file("seq.####.exr"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->instance().param("originalFrameRange")->values, (std::vector<double>{1, 4}));
}

TEST_F(Sequence, AHostThatResolvesFrameNamesAndRangesItselfIsFollowed) {
    // The instance is set up by hand because the resolver and the range must be in place before
    // the file name is set.
    auto reader = pelkanBundle().plugin(kRead);
    ASSERT_EQ(reader->createInstance(kOfxImageEffectContextReader), kOfxStatOK);
    // Such a host hands over "seq.0003.exr" for frame 3, and puts the sequence's range in before the file name.
    reader->instance().param("filename")->resolveFrame = [](const std::string& text, int frame) {
        // Sixteen characters are enough for any 32-bit int: at most ten digits, a sign and the
        // closing zero.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", frame);
        // A name without "####" is returned unchanged, as it names one file for all frames.
        const size_t at = text.find("####");
        return at == std::string::npos ? text : text.substr(0, at) + digits + text.substr(at + 4);
    };
    reader->setParam("originalFrameRange", {1, 4});
    reader->setText("filename", file("seq.####.exr"));
    EXPECT_EQ(reader->instance().param("firstFrame")->values[0], 1);
    EXPECT_EQ(reader->instance().param("lastFrame")->values[0], 4);
    EXPECT_FLOAT_EQ(valueAt(*reader, 4), 0.4f);
    reader->setParam("onMissingFrame", {1});
    // The host's name for frame 3 points to a file that doesn't exist, yet choice 1 must still
    // find its way to frame 4.
    EXPECT_FLOAT_EQ(valueAt(*reader, 3), 0.4f);
}

TEST_F(Sequence, TheStartingTimeShiftsTheFramesAndTheOffsetFollows) {
    auto reader = makeReader(kRead, file("seq.####.exr"));
    reader->setParam("startingTime", {101});
    // The offset is the starting time less the first frame, 101 - 1 = 100. Time 104 then shows
    // file frame 104 - 100 = 4.
    EXPECT_EQ(reader->instance().param("timeOffset")->values[0], 100);
    EXPECT_FLOAT_EQ(valueAt(*reader, 101), 0.1f);
    EXPECT_FLOAT_EQ(valueAt(*reader, 104), 0.4f);
    // Before the first and after the last frame the ends are held.
    EXPECT_FLOAT_EQ(valueAt(*reader, 50), 0.1f);
    EXPECT_FLOAT_EQ(valueAt(*reader, 500), 0.4f);
}

/// A time or an offset far enough out that the frame it names is past every int holds at the end it runs past, as
/// a near one does, instead of wrapping round to the other end.
TEST_F(Sequence, AFarTimeOrOffsetHoldsAtTheEndItRunsPast) {
    // The frame sought is the time less the offset, so two ints of opposite sign can give a number
    // that only a wider type holds. The last case goes past int by its time alone, with no offset
    // to help.
    auto reader = makeReader(kRead, file("seq.####.exr"));
    const struct Case {
        double time;
        int offset;
        float value;
    } cases[] = {
        {2147483000., -2147483000, 0.4f},   // frame 4294966000, which wrapped reads as -1296
        {-2147483000., 2147483000, 0.1f},   // frame -4294966000, which wrapped reads as 1296
        {1e10, 0, 0.4f},
    };
    for (const Case& c : cases) {
        reader->setParam("timeOffset", {double(c.offset)});
        EXPECT_FLOAT_EQ(valueAt(*reader, c.time), c.value) << c.time << " " << c.offset;
    }
    // The offset and the starting time that follows it, past the last frame there is.
    reader->setParam("timeOffset", {double(INT_MAX)});
    OfxRangeD domain;
    ASSERT_EQ(reader->timeDomain(domain), kOfxStatOK);
    // The sums are made in double, where 1 + INT_MAX is exactly 2147483648. In int the same
    // addition would overflow.
    EXPECT_EQ(domain.min, 1. + INT_MAX);
    EXPECT_EQ(domain.max, 4. + INT_MAX);
    // The starting time would be first frame plus offset, 2147483648, which is one more than an
    // int parameter can hold, so it stays at INT_MAX.
    EXPECT_EQ(reader->instance().param("startingTime")->values[0], INT_MAX);
}

TEST_F(ImageFiles, TheOtherLayersOfAnExrAreOfferedAsPlanes) {
    const std::string exr = file("layers.exr");
    ASSERT_TRUE(
        run("oiiotool --pattern constant:color=0.1,0.2,0.3,1 8x4 4 --pattern constant:color=5,6,7 8x4 3 "
            "--chnames diffuse.R,diffuse.G,diffuse.B --chappend --pattern constant:color=42 8x4 1 --chnames Z "
            "--chappend -d float -o " +
            exr));
    auto reader = makeReader(kRead, exr);
    EXPECT_EQ(reader->contextDescriptor().props.getInt(kFnOfxImageEffectPropMultiPlanar), 1);
    FakePropertySet prefs;
    ASSERT_EQ(reader->clipPreferences(prefs), kOfxStatOK);
    EXPECT_EQ(prefs.getString(kOfxImageEffectPropPreMultiplication), kOfxImageAlphaPremultiplied);
    FakePropertySet out;
    ASSERT_EQ(reader->clipComponents(1, out), kOfxStatOK);
    // A plane's name carries its layer and then its channels one by one. Z has no layer prefix, so
    // there the channel's name serves as the layer's too.
    const std::string diffuse = "OmbrixOfxImageComponentsPlaneName_diffuse_Channel_R_Channel_G_Channel_B";
    const std::string depth = "OmbrixOfxImageComponentsPlaneName_Z_Channel_Z";
    // The order of the list is checked as well: colour comes first, then Z before diffuse,
    // although diffuse was appended to the file before it.
    EXPECT_EQ(out.getStrings(std::string(kFnOfxNeededCompPrefix) + kOfxImageEffectOutputClipName),
              (std::vector<std::string>{kOfxImageComponentRGBA, depth, diffuse}));
    ASSERT_EQ(reader->renderPlanes(1, {0, 0, 8, 4}, {kFnOfxImagePlaneColour, diffuse, depth}), kOfxStatOK)
        << firstError(*reader);
    // Index 2 is the blue of the first pixel. Had the diffuse layer been taken for colour, this
    // would be 7.
    EXPECT_EQ(reader->instance().output->floats[2], 0.3f);
    std::vector<float> diffusePixels;
    // A plane has as many samples per pixel as it has channels, with no padding to RGBA: 32 pixels
    // give 96 floats for diffuse and 32 for Z.
    for (int i = 0; i < 8 * 4; ++i) diffusePixels.insert(diffusePixels.end(), {5, 6, 7});
    EXPECT_EQ(reader->instance().planeOutputs.at(diffuse)->floats, diffusePixels);
    EXPECT_EQ(reader->instance().planeOutputs.at(depth)->floats, std::vector<float>(32, 42));

    // The host may name the planes with their labels too: they are the same planes.
    const std::string labelledDiffuse =
        "OmbrixOfxImageComponentsPlaneName_diffuse_PlaneLabel_diffuse_ChannelsLabel_RGB_Channel_R_Channel_G_Channel_B";
    const std::string labelledDepth = "OmbrixOfxImageComponentsPlaneName_Z_PlaneLabel_Z_ChannelsLabel_Z_Channel_Z";
    ASSERT_EQ(reader->renderPlanes(1, {0, 0, 8, 4}, {labelledDiffuse, labelledDepth}), kOfxStatOK)
        << firstError(*reader);
    // Outputs are kept under the name the host asked with, so the labelled planes are looked up by
    // their labelled names.
    EXPECT_EQ(reader->instance().planeOutputs.at(labelledDiffuse)->floats, diffusePixels);
    EXPECT_EQ(reader->instance().planeOutputs.at(labelledDepth)->floats, std::vector<float>(32, 42));
}

TEST_F(ImageFiles, TheLayersOfTheOtherPartsOfAnExrAreOfferedAsPlanes) {
    // Parts named after their layer, or channels that carry it; colour comes from the first part alone.
    const std::string exr = file("parts.exr");
    ASSERT_TRUE(
        run("oiiotool --pattern constant:color=0.1,0.2,0.3,1 8x4 4 --attrib oiio:subimagename rgba "
            "--pattern constant:color=5,6,7 8x4 3 --attrib oiio:subimagename specular --siappend "
            "--pattern constant:color=8,9 8x4 2 --chnames mv.x,mv.y --attrib oiio:subimagename motion --siappend "
            "-d float -o " +
            exr));
    auto reader = makeReader(kRead, exr);
    FakePropertySet out;
    ASSERT_EQ(reader->clipComponents(1, out), kOfxStatOK);
    // This part has plain R, G and B channels, so the name of the part becomes the layer.
    const std::string specular = "OmbrixOfxImageComponentsPlaneName_specular_Channel_R_Channel_G_Channel_B";
    // Here the channels carry a prefix of their own, and "mv" takes precedence over the part's
    // name, "motion".
    const std::string motion = "OmbrixOfxImageComponentsPlaneName_mv_Channel_x_Channel_y";
    EXPECT_EQ(out.getStrings(std::string(kFnOfxNeededCompPrefix) + kOfxImageEffectOutputClipName),
              (std::vector<std::string>{kOfxImageComponentRGBA, specular, motion}));
    ASSERT_EQ(reader->renderPlanes(1, {0, 0, 8, 4}, {kFnOfxImagePlaneColour, specular, motion}), kOfxStatOK)
        << firstError(*reader);
    EXPECT_EQ(reader->instance().output->floats[2], 0.3f);
    std::vector<float> specularPixels, motionPixels;
    for (int i = 0; i < 8 * 4; ++i) {
        specularPixels.insert(specularPixels.end(), {5, 6, 7});
        motionPixels.insert(motionPixels.end(), {8, 9});
    }
    EXPECT_EQ(reader->instance().planeOutputs.at(specular)->floats, specularPixels);
    EXPECT_EQ(reader->instance().planeOutputs.at(motion)->floats, motionPixels);
}

TEST_F(ImageFiles, AFileWrittenAgainIsReadAgain) {
    const std::string exr = file("again.exr");
    ASSERT_TRUE(run("oiiotool --pattern constant:color=0.25 4x4 4 -d float -o " + exr));
    auto reader = makeReader(kRead, exr);
    // Rendering before the file is replaced gives the reader the chance to keep something of the
    // old one, which the second render must not show.
    EXPECT_EQ(renderAll(*reader, 1).at(0, 0)[0], 0.25f);
    // The height changes along with the colour, so a reader that refreshed its pixels but kept the
    // old header would be caught by the bounds.
    ASSERT_TRUE(run("oiiotool --pattern constant:color=0.75 4x2 4 -d float -o " + exr));
    const Rendered again = renderAll(*reader, 1);
    EXPECT_EQ(again.bounds.y2, 2);
    EXPECT_EQ(again.at(0, 0)[0], 0.75f);
}

TEST_F(ImageFiles, AMissingOrTruncatedFileFailsWithAMessageNamingIt) {
    const std::string exr = file("cut.exr");
    ASSERT_TRUE(run("oiiotool --pattern noise:type=uniform:seed=1 256x256 4 -d float -o " + exr));
    // Cutting the file in half leaves it in place but without all of its pixels, which is a
    // different failure from the absent file that shares this loop.
    fs::resize_file(exr, fs::file_size(exr) / 2);
    for (const std::string& name : {exr, file("absent.png")}) {
        auto reader = makeReader(kRead, name);
        OfxRectD rod;
        const OfxStatus rodStatus = reader->regionOfDefinition(1, 1, rod);
        const OfxStatus renderStatus = reader->render(1, {0, 0, 256, 256});
        // The region is still answered, so that the host renders the frame and hears why it fails, rather than
        // taking it for an empty image.
        EXPECT_EQ(rodStatus, kOfxStatOK) << name;
        EXPECT_NE(renderStatus, kOfxStatOK) << name;
        EXPECT_NE(firstError(*reader).find(name), std::string::npos) << firstError(*reader);
    }
}

TEST_F(ImageFiles, WritingCreatesTheFolderAndLeavesOnlyTheFinishedFile) {
    const std::string in = file("in.exr");
    ASSERT_TRUE(run("oiiotool --pattern constant:color=0.5,0.25,0.125,1 8x8 4 -d half -o " + in));
    // Frame 7 fills the four places of "####" as 0007. Neither "new" nor "deeper" exists yet, so
    // the writer has to make both.
    const std::string target = file("new/deeper/out.0007.exr");
    auto reader = makeReader(kRead, in);
    const Rendered pixels = renderAll(*reader, 1);
    auto writer = makeWriter(file("new/deeper/out.####.exr"));
    connectSource(*writer, pixels, pixels.bounds);
    ASSERT_EQ(writer->render(7, pixels.bounds), kOfxStatOK) << firstError(*writer);
    std::vector<std::string> names;
    // All entries of the folder are gathered, so a temporary file left behind would make the list
    // differ just as a missing frame would.
    for (const auto& e : fs::directory_iterator(file("new/deeper"))) names.push_back(e.path().string());
    EXPECT_EQ(names, std::vector<std::string>{target});
    EXPECT_EQ(specOf(target).format, OIIO::TypeDesc::HALF) << "auto writes half";
    EXPECT_EQ(specOf(target).get_string_attribute("compression"), "zip");
    // The output clip shows the input.
    EXPECT_EQ(writer->instance().output->floats[0], 0.5f);

    // An aborted frame leaves neither the frame nor a temporary file.
    writer->instance().abortRequested = true;
    // The abort is already requested when frame 8 starts, and the status must say that the frame
    // was not written. Frame 7 has to survive this untouched.
    EXPECT_NE(writer->render(8, pixels.bounds), kOfxStatOK);
    names.clear();
    for (const auto& e : fs::directory_iterator(file("new/deeper"))) names.push_back(e.path().string());
    EXPECT_EQ(names, std::vector<std::string>{target});
}

TEST_F(ImageFiles, TheWriterAsksForItsInputsFormatAndTheReaderForNothingOfSync) {
    auto writer = makeWriter(file("roi.exr"));
    Rendered pixels;
    // The picture reaches 8 pixels past the 64x48 format on each side, so bounds and format can't
    // be mistaken for one another.
    pixels.bounds = {-8, -8, 72, 56};
    pixels.rgba.assign(80 * 64 * 4, 1.f);
    connectSource(*writer, pixels, {0, 0, 64, 48});
    FakePropertySet rois;
    // A small window inside the format still asks for the whole format, since the file needs all
    // of it.
    ASSERT_EQ(writer->regionsOfInterest(1, {10, 10, 20, 20}, rois), kOfxStatOK);
    EXPECT_EQ(rois.getDoubles(std::string(kOfxImageClipPropRoIPrefix) + kOfxImageEffectSimpleSourceClipName),
              (std::vector<double>{0, 0, 64, 48}));
    // The region asked for is the union of window and format: x from min(-4, 0) to max(20, 64), y
    // from min(10, 0) to max(50, 48).
    ASSERT_EQ(writer->regionsOfInterest(1, {-4, 10, 20, 50}, rois), kOfxStatOK);
    EXPECT_EQ(rois.getDoubles(std::string(kOfxImageClipPropRoIPrefix) + kOfxImageEffectSimpleSourceClipName),
              (std::vector<double>{-4, 0, 64, 50}));

    // No render has written this file, so the reader must answer for its regions without having an
    // image to open.
    auto reader = makeReader(kRead, file("roi.exr"));
    ASSERT_EQ(reader->regionsOfInterest(1, {0, 0, 64, 48}, rois), kOfxStatOK);
    // An empty rectangle tells the host that nothing of this clip is needed.
    EXPECT_EQ(rois.getDoubles(std::string(kOfxImageClipPropRoIPrefix) + "Sync"), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(ImageFiles, TheWriterCoversItsInputsFormatWhateverTheInputCovers) {
    // An input far larger than its format: the host need render no more of it than the file holds.
    auto writer = makeWriter(file("large.exr"));
    Rendered pixels;
    pixels.bounds = {-8, -8, 72, 56};
    connectSource(*writer, pixels, {0, 0, 64, 48});
    OfxRectD rod;
    ASSERT_EQ(writer->regionOfDefinition(1, 1, rod), kOfxStatOK);
    // The answer is the format itself, neither the larger bounds of the input nor a union with
    // them.
    EXPECT_EQ((std::vector<double>{rod.x1, rod.y1, rod.x2, rod.y2}), (std::vector<double>{0, 0, 64, 48}));

    // An input that covers nothing, moved out of the frame or scaled to nothing, gives a transparent frame.
    const std::string out = file("empty.exr");
    writer = makeWriter(out);
    auto source = connectSource(*writer, Rendered{}, {0, 0, 8, 4});
    // The source has no image, and its region lies wholly outside the 8x4 format. Nothing of it
    // could show, so the lack of an image is no error here.
    source->rod = {100, 100, 120, 110};
    ASSERT_EQ(writer->regionOfDefinition(1, 1, rod), kOfxStatOK);
    EXPECT_EQ((std::vector<double>{rod.x1, rod.y1, rod.x2, rod.y2}), (std::vector<double>{0, 0, 8, 4}));
    ASSERT_EQ(writer->render(1, {0, 0, 8, 4}), kOfxStatOK) << firstError(*writer);
    EXPECT_EQ(specOf(out).width, 8);
    EXPECT_TRUE(run("oiiotool --pattern constant:color=0,0,0,0 8x4 4 " + out + " --fail 0 --diff"));

    // One that should show something within the format but brings no image fails, as its render did.
    const std::string lost = file("lost.exr");
    writer = makeWriter(lost);
    source = connectSource(*writer, Rendered{}, {0, 0, 8, 4});
    // The same empty source now claims to cover the format, which turns the missing image into a
    // failure.
    source->rod = {0, 0, 8, 4};
    EXPECT_NE(writer->render(1, {0, 0, 8, 4}), kOfxStatOK);
    // A failed render must not leave a file that could pass for a finished frame.
    EXPECT_FALSE(fs::exists(lost));
}

TEST_F(ImageFiles, TheWritersFrameRangeIsTheInputsTheProjectsOrItsOwn) {
    auto writer = makeWriter(file("range.####.exr"));
    Rendered pixels;
    pixels.bounds = {0, 0, 4, 4};
    connectSource(*writer, pixels, pixels.bounds);
    writer->instance()
        .clip(kOfxImageEffectSimpleSourceClipName)
        ->props.set(kOfxImageEffectPropFrameRange, std::vector<double>{10, 20});
    writer->setParam("firstFrame", {3});
    writer->setParam("lastFrame", {7});
    // Choice 0 takes the range set on the source clip above, 1 the project's, which is 1 to 50 in
    // this host, and 2 the writer's own firstFrame and lastFrame. The three differ, so a mix-up
    // shows.
    const struct {
        int choice;
        OfxRangeD range;
    } cases[] = {{0, {10, 20}}, {1, {1, 50}}, {2, {3, 7}}};
    for (const auto& c : cases) {
        writer->setParam("frameRange", {double(c.choice)});
        // The range starts afresh for each case, so an answer left over from the one before can't
        // pass.
        OfxRangeD range{0, 0};
        ASSERT_EQ(writer->timeDomain(range), kOfxStatOK) << c.choice;
        EXPECT_EQ(range.min, c.range.min) << c.choice;
        EXPECT_EQ(range.max, c.range.max) << c.choice;
    }
}

TEST_F(ImageFiles, AlphaIsDroppedOnlyWhenTheInputIsOpaqueIndeed) {
    // Alpha goes only if the clip is declared opaque and its samples are 1 as well. The second
    // case is declared opaque but holds 0.5, the third holds 1 but isn't declared opaque, and both
    // keep four channels.
    struct Case {
        const char* premult;
        float alpha;
        int channels;
    } cases[] = {{kOfxImageOpaque, 1.f, 3}, {kOfxImageOpaque, 0.5f, 4}, {kOfxImageAlphaPremultiplied, 1.f, 4}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = file("alpha" + std::to_string(n++) + ".tif");
        auto writer = makeWriter(out);
        Rendered pixels;
        pixels.bounds = {0, 0, 4, 4};
        // Fills all four channels with half of alpha, which is a premultiplied grey; the loop
        // below then puts alpha itself into each fourth sample.
        pixels.rgba.assign(4 * 4 * 4, c.alpha * 0.5f);
        for (size_t i = 3; i < pixels.rgba.size(); i += 4) pixels.rgba[i] = c.alpha;
        connectSource(*writer, pixels, pixels.bounds, c.premult);
        ASSERT_EQ(writer->render(1, pixels.bounds), kOfxStatOK) << firstError(*writer);
        EXPECT_EQ(specOf(out).nchannels, c.channels) << c.premult << " " << c.alpha;
    }
}

TEST_F(ImageFiles, AFileWithoutAlphaHoldsThePictureOverBlack) {
    // Half-covered grey, premultiplied: 0.25 over black, which sRGB codes as 137; colour taken apart from alpha,
    // encoded and multiplied again would give 94.
    const std::string out = file("over-black.jpg");
    auto writer = makeWriter(out);
    Rendered pixels;
    pixels.bounds = {0, 0, 16, 16};
    for (int i = 0; i < 16 * 16; ++i) pixels.rgba.insert(pixels.rgba.end(), {0.25f, 0.25f, 0.25f, 0.5f});
    connectSource(*writer, pixels, pixels.bounds);
    ASSERT_EQ(writer->render(1, pixels.bounds), kOfxStatOK) << firstError(*writer);
    auto in = OIIO::ImageInput::open(out);
    ASSERT_TRUE(in);
    std::vector<unsigned char> codes(16 * 16 * 3);
    ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, codes.data()));
    // 0.25 encodes to about 0.537, and 0.537 * 255 is close to 137. JPEG is lossy, hence the
    // tolerance of one code.
    for (const unsigned char code : codes) ASSERT_NEAR(code, 137, 1);
}

TEST_F(ImageFiles, AnUnwritableFileFailsWithAMessageNamingIt) {
    const std::string in = file("in.exr");
    ASSERT_TRUE(run("oiiotool --pattern constant:color=1 4x4 4 -d float -o " + in));
    const std::string blocked = dir.write("plain") + "/out.exr";  // a folder that is a file
    std::string error;
    EXPECT_NE(copyFile(in, blocked, 0, &error), kOfxStatOK);
    // The path in the message also shows that it was the writer that failed: had the read gone
    // wrong, copyFile would have returned early with `error` still empty.
    EXPECT_NE(error.find(blocked), std::string::npos) << error;
}

TEST_F(ImageFiles, EachBitDepthWritesItsSampleType) {
    const std::string in = file("in.exr");
    ASSERT_TRUE(run("oiiotool --pattern noise:type=uniform:seed=2 8x8 4 -d float -o " + in));
    // Depths 1 to 4 are each tried with a format that can hold them, and the entries with depth 0
    // show what each file type gets when left to itself.
    struct Case {
        const char* name;
        int depth;
        OIIO::TypeDesc type;
    } cases[] = {{"a.tif", 1, OIIO::TypeDesc::UINT8}, {"b.tif", 2, OIIO::TypeDesc::UINT16},
                 {"c.exr", 3, OIIO::TypeDesc::HALF},  {"d.exr", 4, OIIO::TypeDesc::FLOAT},
                 {"e.png", 0, OIIO::TypeDesc::UINT8}, {"f.dpx", 0, OIIO::TypeDesc::UINT16},
                 {"g.pfm", 0, OIIO::TypeDesc::FLOAT}, {"h.jpg", 0, OIIO::TypeDesc::UINT8}};
    for (const Case& c : cases) {
        ASSERT_EQ(copyFile(in, file(c.name), c.depth), kOfxStatOK) << c.name;
        EXPECT_EQ(specOf(file(c.name)).format, c.type) << c.name;
    }
    // The samples are stored with 10 bits, though the library hands them over as 16-bit integers,
    // so the format checked above can't tell the two apart.
    EXPECT_EQ(specOf(file("f.dpx")).get_int_attribute("oiio:BitsPerSample"), 10);
    // EXR holds no integers: 8 and 16 bits give linear half samples, not sRGB codes stored as halves.
    for (const int depth : {1, 2}) {
        const std::string exr = file("i" + std::to_string(depth) + ".exr");
        ASSERT_EQ(copyFile(in, exr, depth), kOfxStatOK) << depth;
        EXPECT_EQ(specOf(exr).format, OIIO::TypeDesc::HALF) << depth;
        // Halves from 0.5 to 1 lie 2^-11 apart, so rounding moves a sample below 1 by at most
        // about 0.00024, well within 0.001. An sRGB code in its place would be far off: linear 0.5
        // would read as about 0.735.
        EXPECT_TRUE(run("oiiotool " + in + " " + exr + " --fail 0.001 --warn 0.001 --diff")) << depth;
    }
    // The float map holds the colour channels, the right way up.
    EXPECT_TRUE(run("oiiotool " + in + " --ch R,G,B " + file("g.pfm") + " --fail 0 --warn 0 --diff"));
}

TEST_F(ImageFiles, AHalfExrHoldsEverySampleAtItsPlaceRoundedToTheNearestHalf) {
    // More rows than the writer hands over at once, and samples that half floats hold exactly, but for the first
    // pixel of the top row, which must round: 0.1, 1/3 and 2049 (a tie, to the even 2048).
    constexpr int kWidth = 3, kHeight = 300;
    // Each value is a multiple of 1/16 and stays below 33, which fits the 11 significant bits of a
    // half. It depends on column, row and channel, so a sample put in a neighbouring place is
    // noticed.
    const auto exact = [](int x, int y, int c) { return float(y % 64) * 0.5f + float(x) * 0.25f + float(c) * 0.0625f; };
    // These are the halves nearest to the three inputs. From 2048 to 4096 halves are 2 apart, so
    // 2049 lies midway between 2048 and 2050.
    const float rounded[] = {0.0999755859375f, 0.333251953125f, 2048.f};
    // An opaque picture is written with three channels and the other with four, so samples are
    // packed in two different ways and both must be right.
    for (const bool opaque : {true, false}) {
        Rendered pixels;
        pixels.bounds = {0, 0, kWidth, kHeight};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) pixels.rgba.push_back(c == 3 && opaque ? 1.f : exact(x, y, c));
        // The host's last row is the top of the picture and therefore row 0 of the file, which is
        // where the check below looks for the rounded values.
        float* top = pixels.rgba.data() + size_t(kHeight - 1) * kWidth * 4;
        top[0] = 0.1f, top[1] = 1.f / 3, top[2] = 2049.f;

        const std::string out = file(opaque ? "opaque.exr" : "alpha.exr");
        auto writer = makeWriter(out);
        connectSource(*writer, pixels, pixels.bounds, opaque ? kOfxImageOpaque : kOfxImageAlphaPremultiplied);
        ASSERT_EQ(writer->render(1, pixels.bounds), kOfxStatOK) << firstError(*writer);
        // The clip must pass the floats on unrounded: 0.1 stays 0.1 here, although the file holds
        // 0.0999755859375.
        EXPECT_EQ(writer->instance().output->floats, pixels.rgba) << "the output clip shows the input";

        auto in = OIIO::ImageInput::open(out);
        ASSERT_TRUE(in);
        const int channels = in->spec().nchannels;
        ASSERT_EQ(channels, opaque ? 3 : 4);
        EXPECT_EQ(in->spec().format, OIIO::TypeDesc::HALF);
        std::vector<float> read(size_t(kWidth) * kHeight * channels);
        ASSERT_TRUE(in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, read.data()));
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < channels; ++c) {
                    const int y = kHeight - 1 - row;  // files run from the top down
                    // Only the colour of the first pixel in the file differs from the formula.
                    // Next to it, file row 0 is y = 299, and 299 % 64 = 43, so x = 1 in channel 0
                    // must be 43 * 0.5 + 0.25 = 21.75.
                    const float expected = row == 0 && x == 0 && c < 3 ? rounded[c] : exact(x, y, c);
                    ASSERT_EQ(read[(size_t(row) * kWidth + x) * channels + c], expected)
                        << "row " << row << " x " << x << " channel " << c;
                }
    }
}

}  // namespace
}  // namespace Ombrix::Test
