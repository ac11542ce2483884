/*
 * Builds OfxImage objects over engine images and reads back the properties a plug-in would see:
 * bounds, row size, data pointer, scale and transform. Each test makes a floatImage(), wraps it
 * with sourceOf() and adjusts that source before the OfxImage is constructed from it. The images
 * are reference counted, so they are given up with releaseReference() and not deleted. The last
 * test needs no application: it compares requests with one another.
 */
#include <cstring>

#include "engine/app/Settings.h"
#include "engine/image/Image.h"
#include "engine/ofx/clip/OfxImage.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxImages = OfxTest;

// Four float channels make 16 bytes a pixel. The region of definition stays 100 by 50 at full
// size, while bounds are pixels at the given level.
ImagePtr floatImage(const RectI& bounds, unsigned level = 0) {
    return std::make_shared<Image>(ImagePlaneDesc::getRGBAComponents(), RectD(0, 0, 100, 50), bounds, level, 1.,
                                   eImageBitDepthFloat, eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
}

OfxImageCommon::Source sourceOf(const ImagePtr& image, const RectI& window, bool isSource = true) {
    OfxImageCommon::Source source;
    source.image = image;
    source.isSrcImage = isSource;
    source.renderWindow = window;
    // The component name and the count below describe the same RGBA pixels and have to agree.
    source.components = kOfxImageComponentRGBA;
    source.nComps = 4;
    return source;
}

OfxRectI boundsOf(const OFX::Host::Property::Set& props) {
    return props.getRectI(kOfxImagePropBounds);
}

// The tests use this inside EXPECT_TRUE: the templates behind EXPECT_EQ would not look for it in
// this namespace.
bool operator==(const OfxRectI& a, const OfxRectI& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST_F(OfxImages, AreLentWithoutACopyUnlessThePreferencesAskForOne) {
    const ImagePtr image = floatImage(RectI(0, 0, 100, 50));
    auto* lent = new OfxImage(sourceOf(image, RectI(10, 10, 60, 40)));
    EXPECT_TRUE(boundsOf(*lent) == (OfxRectI{10, 10, 60, 40}));
    // A lent image keeps the stride of the whole row, 100 pixels of 16 bytes, although its window
    // is only 50 wide.
    EXPECT_EQ(lent->getIntProperty(kOfxImagePropRowBytes), 1600);
    EXPECT_EQ(lent->getPointerProperty(kOfxImagePropData), image->pixelAt(10, 10));
    EXPECT_EQ(lent->getStringProperty(kOfxImageEffectPropPixelDepth), kOfxBitDepthFloat);
    EXPECT_EQ(lent->fetchProperty(kFnOfxPropMatrix2D), nullptr) << "no transform to apply";
    lent->releaseReference();

    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("copyInputImageForPluginRender")->setValue(true);
    auto* copied = new OfxImage(sourceOf(image, RectI(10, 10, 60, 40)));
    // The copy is packed to the window: 50 pixels of 16 bytes make 800.
    EXPECT_EQ(copied->getIntProperty(kOfxImagePropRowBytes), 800);
    const auto* data = static_cast<const float*>(copied->getPointerProperty(kOfxImagePropData));
    EXPECT_NE(static_cast<const void*>(data), image->pixelAt(10, 10));
    // Compares the first row of the window, which is 800 bytes long in both layouts.
    EXPECT_EQ(std::memcmp(data, image->pixelAt(10, 10), 800), 0);
    copied->releaseReference();

    // The output is never copied.
    auto* output = new OfxImage(sourceOf(image, RectI(0, 0, 8, 8), false));
    // The preference is still on, so it is isSrcImage being false that keeps this image lent.
    EXPECT_EQ(output->getPointerProperty(kOfxImagePropData), image->pixelAt(0, 0));
    output->releaseReference();
}

TEST_F(OfxImages, ShowOnlyWhatTheWindowAndTheImageShareAtTheirLevel) {
    auto* outside = new OfxImage(sourceOf(floatImage(RectI(0, 0, 100, 50)), RectI(200, 200, 300, 300)));
    // A window that misses the image gives an empty rectangle at the origin, not one with its
    // corners crossed.
    EXPECT_TRUE(boundsOf(*outside) == (OfxRectI{0, 0, 0, 0}));
    outside->releaseReference();

    auto* reduced = new OfxImage(sourceOf(floatImage(RectI(0, 0, 25, 13), 2), RectI(0, 0, 25, 13)));
    // Level 2 halves the size twice, hence 0.25. The 100 by 50 region becomes 25 by 12.5, and the
    // half pixel is rounded up to 13.
    EXPECT_EQ(reduced->getDoubleProperty(kOfxImageEffectPropRenderScale, 0), 0.25);
    EXPECT_TRUE(reduced->getROD() == (OfxRectI{0, 0, 25, 13}));
    reduced->releaseReference();

    OfxImageCommon::Source shifted = sourceOf(floatImage(RectI(0, 0, 10, 10)), RectI(0, 0, 10, 10));
    // A shift by 3 and 4. The property holds the matrix row by row, so they are found at indices 2
    // and 5.
    shifted.transform = std::make_shared<Transform::Matrix3x3>(1, 0, 3, 0, 1, 4, 0, 0, 1);
    auto* transformed = new OfxImage(std::move(shifted));
    EXPECT_EQ(transformed->getDoubleProperty(kFnOfxPropMatrix2D, 2), 3);
    EXPECT_EQ(transformed->getDoubleProperty(kFnOfxPropMatrix2D, 5), 4);
    transformed->releaseReference();
}

TEST_F(OfxImages, LeaveTheirActionsListWhenTheLastReferenceGoes) {
    auto data = std::make_shared<OfxClipInstance::RenderActionData>();
    OfxImageCommon::Source source = sourceOf(floatImage(RectI(0, 0, 4, 4)), RectI(0, 0, 4, 4));
    source.renderData = data;
    auto* image = new OfxImage(std::move(source));
    // The test enters the image in the list itself; the image takes itself out when it goes.
    data->images.push_back(image);
    image->addReference();
    // The image starts with one reference and now has two, so this release leaves it alive and
    // listed. The next one ends it, and image must not be used after that.
    image->releaseReference();
    EXPECT_EQ(data->images.size(), 1u);
    image->releaseReference();
    EXPECT_TRUE(data->images.empty());
}

TEST(OfxImageRequests, AreAnsweredByAnEarlierOneOnlyIfItCoversThem) {
    OfxImageRequest earlier;
    earlier.time = 3;
    earlier.plane = kFnOfxImagePlaneColour;
    earlier.bounds = RectD(0, 0, 10, 10);
    // Lies within the earlier bounds, so each request copied from it below fails for its one
    // changed field and not for its size.
    OfxImageRequest inside = earlier;
    inside.bounds = RectD(2, 2, 8, 8);
    OfxImageRequest larger = earlier;
    larger.bounds = RectD(0, 0, 20, 10);
    OfxImageRequest whole = earlier;
    // No bounds asks for more than any rectangle can cover, so only a request that is itself
    // unbounded answers it.
    whole.bounds.reset();
    OfxImageRequest otherTime = inside;
    otherTime.time = 3.5;
    OfxImageRequest otherLevel = inside;
    otherLevel.mipMapLevel = 1;
    OfxImageRequest otherPlane = inside;
    otherPlane.plane = "Backward";
    EXPECT_TRUE(earlier.covers(inside));
    for (const OfxImageRequest* request : {&larger, &whole, &otherTime, &otherLevel, &otherPlane}) {
        EXPECT_FALSE(earlier.covers(*request));
    }
    EXPECT_TRUE(whole.covers(whole));
}

}  // namespace
}  // namespace Ombrix::Test
