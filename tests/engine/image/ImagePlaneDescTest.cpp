/*
 * Checks how a plane description, made of an ID, labels and channel names, is compared, shown in
 * menus and translated to and from OpenFX strings. A text form of all its fields serves as the
 * yardstick, so one comparison covers ID, labels and channels. Strings that cannot be decoded are
 * expected to yield the description whose fields all read "none". The last test goes both ways,
 * from plane to string and back.
 */
#include "engine/image/ImagePlaneDesc.h"

#include <gtest/gtest.h>

namespace Ombrix {
namespace {

using Plane = ImagePlaneDesc;
const std::string kPrefix = "OmbrixOfxImageComponentsPlaneName_";

// Empty channel names still add a separator, so they stay visible in the result.
std::string describe(const Plane& plane) {
    std::string text = plane.getPlaneID() + '|' + plane.getPlaneLabel() + '|' + plane.getChannelsLabel();
    for (const std::string& channel : plane.getChannels()) text += '|' + channel;
    return text;
}

TEST(ImagePlaneDesc, ColourPlanesDifferButShareOnePlaceInTheOrder) {
    const Plane &rgb = Plane::getRGBComponents(), &rgba = Plane::getRGBAComponents();
    EXPECT_NE(rgb, rgba);
    // Neither sorts before the other, so an ordered container that uses this operator treats them
    // as the same key although they are unequal.
    EXPECT_FALSE(rgb < rgba || rgba < rgb);
    for (int count = 1; count <= 4; ++count) {
        EXPECT_TRUE(Plane::mapNCompsToColorPlane(count).isColorPlane());
        EXPECT_EQ(Plane::mapNCompsToColorPlane(count).getNumComponents(), count);
    }
    // No colour plane has more than four channels; a larger count gives the default plane.
    EXPECT_EQ(Plane::mapNCompsToColorPlane(5), Plane());
}

TEST(ImagePlaneDesc, NamesItsMenuOptions) {
    const Plane& rgba = Plane::getRGBAComponents();
    EXPECT_EQ(rgba.getPlaneOption().label, "Color.RGBA");
    EXPECT_EQ(rgba.getChannelOption(3).id, "uk.co.thefoundry.OfxImagePlaneColour.A");
    EXPECT_EQ(rgba.getChannelOption(3).label, "Color.A");
    // An index on either side of the range gives an option with empty strings.
    EXPECT_EQ(rgba.getChannelOption(4).id + rgba.getChannelOption(-1).label, "");
    // Without a plane ID the option is the bare channel name, with no leading dot.
    EXPECT_EQ(Plane("", "", "", {"Z"}).getChannelOption(0).id, "Z");
}

TEST(ImagePlaneDesc, DecodesPlaneStrings) {
    const std::string none = "none|none|none";
    // Text before the prefix is skipped. A missing plane label falls back to the ID, and a missing
    // channels label to the joined names, as in AB. An empty channel name is kept, but no channels
    // at all, or five of them, make the string invalid. The colour plane's string does not give
    // the channel count, so it is rejected too.
    const std::pair<std::string, std::string> cases[] = {
        {kPrefix + "depth_PlaneLabel_Depth_ChannelsLabel_Zed_Channel_Z", "depth|Depth|Zed|Z"},
        {"junk" + kPrefix + "P_Channel_A_Channel_B", "P|P|AB|A|B"},
        {kPrefix + "P_ChannelsLabel_L_Channel__Channel_Y", "P|P|L||Y"},
        {kPrefix + "P_Channel_1_Channel_2_Channel_3_Channel_4_Channel_5", none},
        {kPrefix + "P_PlaneLabel_L", none},
        {"uk.co.thefoundry.OfxImagePlaneColour", none},
        {"uk.co.thefoundry.OfxImagePlaneForwardMotionVector",
         "uk.co.thefoundry.OfxImagePlaneForwardMotionVector|Forward|Motion|U|V"},
    };
    for (const auto& [text, plane] : cases) EXPECT_EQ(describe(Plane::mapOFXPlaneStringToPlane(text)), plane) << text;
}

TEST(ImagePlaneDesc, TranslatesToAndFromOpenFXStrings) {
    const std::string custom = kPrefix + "depth_PlaneLabel_depth_ChannelsLabel_Z_Channel_Z";
    // Colour planes share one plane string and differ only in the components string. The disparity
    // components string stands for two planes, left and right, which is why the decoder fills a
    // pair; for the other rows the second plane stays at its default.
    const struct {
        Plane plane, paired;
        std::string planeString, componentsString;
    } cases[] = {
        {Plane::getXYComponents(), {}, "uk.co.thefoundry.OfxImagePlaneColour", "OmbrixOfxImageComponentXY"},
        {Plane::getAlphaComponents(), {}, "uk.co.thefoundry.OfxImagePlaneColour", "OfxImageComponentAlpha"},
        {Plane::getDisparityLeftComponents(), Plane::getDisparityRightComponents(),
         "uk.co.thefoundry.OfxImagePlaneStereoDisparityLeft", "uk.co.thefoundry.OfxImageComponentStereoDisparity"},
        {Plane("depth", "", "", {"Z"}), {}, custom, custom},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Plane::mapPlaneToOFXPlaneString(c.plane), c.planeString);
        EXPECT_EQ(Plane::mapPlaneToOFXComponentsTypeString(c.plane), c.componentsString);
        Plane plane, paired;
        Plane::mapOFXComponentsTypeStringToPlanes(c.componentsString, &plane, &paired);
        // The labels of the depth plane were passed as empty, yet they match after decoding
        // because the ID and the channel name stand in for them.
        EXPECT_EQ(describe(plane), describe(c.plane));
        EXPECT_EQ(describe(paired), describe(c.paired));
    }
}

}  // namespace
}  // namespace Ombrix
