/*
 * Covers the value type by which scripts describe an image layer: its equality, order and hash,
 * the predefined layers, and the conversion from the engine's plane description. Equality follows
 * the origin of an object and not its content, whereas the hash depends on the channels, so the
 * two are tested separately.
 */
#include <gtest/gtest.h>

#include "engine/image/ImagePlaneDesc.h"
#include "engine/scripting/ImageLayer.h"

namespace Ombrix::Test {
namespace {

using Scripting::ImageLayer;

TEST(ImageLayer, LayersAreEqualOnlyToTheirCopies) {
    const ImageLayer rgba = ImageLayer::getRGBAComponents();
    // Two calls give equal content but separate origins, so they do not compare equal; a copy of
    // either one does.
    EXPECT_FALSE(rgba == ImageLayer::getRGBAComponents());
    const ImageLayer copy = rgba;
    EXPECT_TRUE(copy == rgba);
    EXPECT_FALSE(copy < rgba || rgba < copy);
    const ImageLayer other = ImageLayer::getRGBAComponents();
    // Which of the two comes first is left open; what counts is that unequal layers are ordered
    // one way or the other.
    EXPECT_TRUE(other < rgba || rgba < other);

    const ImageLayer a("mask", "M", {"M"}), b("mask", "M", {"M"});
    EXPECT_FALSE(a == b);
    // Unequal layers may share a hash. The reverse is what matters for hashed containers: equal
    // layers, such as a copy and its source, must have the same one.
    EXPECT_EQ(ImageLayer::getHash(a), ImageLayer::getHash(b));
    EXPECT_EQ(ImageLayer::getHash(rgba), ImageLayer::getHash(copy));
}

TEST(ImageLayer, PredefinedLayersNameTheirPlanes) {
    struct Case {
        ImageLayer layer;
        const char* name;
        const char* prettyName;
        QStringList components;
        bool color;
    };
    // The RGBA, RGB and alpha layers share the name "Color" and differ in channels and display
    // name; these three are the ones that count as the colour plane.
    const Case cases[] = {
        {ImageLayer::getNoneComponents(), "none", "none", {}, false},
        {ImageLayer::getRGBAComponents(), "Color", "RGBA", {"R", "G", "B", "A"}, true},
        {ImageLayer::getRGBComponents(), "Color", "RGB", {"R", "G", "B"}, true},
        {ImageLayer::getAlphaComponents(), "Color", "Alpha", {"A"}, true},
        {ImageLayer::getBackwardMotionComponents(), "Backward", "Motion", {"U", "V"}, false},
        {ImageLayer::getForwardMotionComponents(), "Forward", "Motion", {"U", "V"}, false},
        {ImageLayer::getDisparityLeftComponents(), "DisparityLeft", "Disparity", {"X", "Y"}, false},
        {ImageLayer::getDisparityRightComponents(), "DisparityRight", "Disparity", {"X", "Y"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layer.getLayerName(), c.name);
        EXPECT_EQ(c.layer.getComponentsPrettyName(), c.prettyName) << c.name;
        EXPECT_EQ(c.layer.getComponentsNames(), c.components) << c.name;
        EXPECT_EQ(c.layer.getNumComponents(), c.components.size()) << c.name;
        EXPECT_EQ(c.layer.isColorPlane(), c.color) << c.name;
    }
}

TEST(ImageLayer, TheHashComesFromTheChannelsAlone) {
    const ImageLayer unnamed("first", "", {"x", "y"});
    EXPECT_EQ(unnamed.getComponentsPrettyName(), "");
    const ImageLayer labelled("second", "xy", {"x", "y"});
    // Name and display name differ while the channels are the same, so neither of them enters the
    // hash.
    EXPECT_EQ(ImageLayer::getHash(unnamed), ImageLayer::getHash(labelled));
    // The same channels in another order give another hash.
    EXPECT_NE(ImageLayer::getHash(unnamed), ImageLayer::getHash(ImageLayer("first", "yx", {"y", "x"})));
    EXPECT_FALSE(unnamed.isColorPlane());

    const ImageLayer fromPlane(ImagePlaneDesc("id", "Label", "LC", {"L", "C"}));
    // The layer takes the plane's label as its name, not its identifier.
    EXPECT_EQ(fromPlane.getLayerName(), "Label");
    EXPECT_EQ(fromPlane.getComponentsPrettyName(), "LC");
}

}  // namespace
}  // namespace Ombrix::Test
