/*
 * Pins the hashes of cache keys, what makes two keys equal, and the file names derived from
 * hashes. Expected key hashes are built by appending the same values by hand in the same order,
 * which shows exactly what goes into them. The hash and equality do not cover the same fields, so
 * both are checked.
 */
#include <gtest/gtest.h>

#include <QString>

#include "engine/cache/CacheFiles.h"
#include "tests/engine/cache/CacheFixtures.h"

namespace Ombrix::Test {
namespace {

// Appends the values from left to right; a different order gives a different hash.
template <typename... Values>
std::uint64_t hashOf(Values... values) {
    Hash64 hash;
    (hash.append(values), ...);
    hash.computeHash();
    return hash.value();
}

TEST(Hash64, IsTheCrcOfItsWidenedWords) {
    EXPECT_EQ(hashOf(), 0u);
    EXPECT_EQ(hashOf(true), 0x6E4D3E593561EE88u);
    EXPECT_EQ(hashOf(1, std::uint64_t{2}), 0x6111DDAD2966B79Du);
    EXPECT_EQ(hashOf(-1), 0x2E5566C50AAFF342u);
    EXPECT_EQ(hashOf(1.), 0x3445948705A4C6D1u);

    Hash64 hash;
    hash.append(5);
    hash.reset();
    Hash64_appendQString(&hash, "abc");
    // Appending alone does not change the value, which stays 0 after the reset until computeHash
    // runs.
    EXPECT_EQ(hash.value(), 0u);
    hash.computeHash();
    EXPECT_EQ(hash.value(), 0x25D5DA3CDC82BD35u);
}

TEST(ImageKey, TimeCountsOnlyWhenFrameVaryingAndTheHolderNever) {
    const Holder holder("Blur1");
    const ImageKey varying(&holder, 7, true, 2.5, ViewIdx(3), 2., false, true);
    const ImageKey still(nullptr, 7, false, 9., ViewIdx(3), 2., false, true);
    EXPECT_EQ(varying.getHash(), hashOf(7, 2.5, 3, 2., 0, 1));
    EXPECT_EQ(still.getHash(), hashOf(7, 3, 2., 0, 1));
    // The left key decides whether time is compared: still ignores 2.5 against 9, while varying
    // does not. The differing holders matter to neither the comparison nor the hashes above.
    EXPECT_TRUE(still == varying);
    EXPECT_FALSE(varying == still);
    EXPECT_FALSE(still == ImageKey(nullptr, 7, false, 9., ViewIdx(3), 2., true, true));
}

TEST(FrameKey, DisplaySettingsCountUnlessTheTextureIsFloat) {
    FrameKey::Fields a;
    a.layer = ImagePlaneDesc("p", "", "", {"c"});
    a.time = 4;
    a.textureRect = {1, 2, 3, 4, 8, 1.};
    a.inputName = "i";
    a.alphaChannelName = "a";
    EXPECT_EQ(FrameKey(nullptr, a).getHash(),
              hashOf(4, 0, 1., 1., 0, 0, 0, 0, 1, 2, 3, 4, 8, 0, 'p', 'c', 'a', 'i', 0));

    FrameKey::Fields b = a;
    b.gain = 2.;
    EXPECT_FALSE(FrameKey(nullptr, a) == FrameKey(nullptr, b));
    a.floatTexture = b.floatTexture = true;
    EXPECT_TRUE(FrameKey(nullptr, a) == FrameKey(nullptr, b));
    b.textureRect.pixelAspectRatio = 2.;
    // The pixel aspect ratio is compared but not hashed, so two different keys can share a hash
    // and a lookup by hash alone would mix them up. With float textures the differing gain no
    // longer counts.
    EXPECT_EQ(FrameKey(nullptr, a).getHash(), FrameKey(nullptr, b).getHash());
    EXPECT_FALSE(FrameKey(nullptr, a) == FrameKey(nullptr, b));
}

TEST(CacheFiles, EntriesAreNamedByTheirHash) {
    // The first two hex digits name the folder and the rest the file, with no padding to 16
    // digits. Index 0 adds no suffix and index n adds n - 1, so 12 ends in _11.
    EXPECT_EQ(entryFileName(0x1a2b3c, 0), "1a/2b3c.oxc");
    EXPECT_EQ(entryFileName(0x1a2b3c, 1), "1a/2b3c_0.oxc");
    EXPECT_EQ(entryFileName(0xF00000000000000F, 12), "f0/0000000000000f_11.oxc");
}

}  // namespace
}  // namespace Ombrix::Test
