/*
 * Answers the viewer interface with fixed values, so that code which drives a viewer can be tested
 * without one. Queries return constants, commands have empty bodies, and redrawNow alone leaves a
 * trace here, by raising a counter. Output pointers are left unwritten except in
 * getViewerFrameRange.
 */
#pragma once

#include <memory>

#include "engine/viewer/OpenGLViewerI.h"
#include "tests/support/FakeViewport.h"

namespace Ombrix::Test {

/// A viewer widget that is shown, displays frame 0 of view 0 over frames 1 to 100 with no textures, and does nothing
/// it is asked; its overlay part is a FakeViewport's. Fakes derive from it and keep to what they test.
class NullViewerWidget : public FakeViewportOf<OpenGLViewerI> {
public:
    bool isViewerUIVisible() const override { return true; }
    double getZoomFactor() const override { return 1.; }
    void fitImageToFormat() override {}
    bool isClippingImageToFormat() const override { return false; }
    // The image counts as wholly displayed whatever the zoom: {0, 0, 64, 48} comes back as it went
    // in.
    RectI getImageRectangleDisplayed(const RectI& imageRect, double, unsigned) override { return imageRect; }
    // The tile lists and the other outputs are not written, so a caller that reads them after the
    // call finds what it put there.
    RectI getImageRectangleDisplayedRoundedToTileSize(int, const RectD&, double, unsigned, std::vector<RectI>*,
                                                      std::vector<RectI>*, int*, RectI*) override {
        return {};
    }
    RectI getExactImageRectangleDisplayed(int, const RectD&, double, unsigned) override { return {}; }
    ImageBitDepthEnum getBitDepth() const override { return eImageBitDepthByte; }
    bool isUserRegionOfInterestEnabled() const override { return false; }
    RectD getUserRegionOfInterest() const override { return {}; }
    void clearPartialUpdateTextures() override {}
    void transferBufferFromRAMtoGPU(const unsigned char*, std::size_t, const RectI&, const RectI&, const TextureRect&,
                                    int, bool, bool, std::shared_ptr<Texture>*) override {}
    void endTransferBufferFromRAMToGPU(int, const std::shared_ptr<Texture>&, const ImagePtr&, int, const RectD&, double,
                                       ImageBitDepthEnum, unsigned, ImagePremultiplicationEnum, double, double, double,
                                       int, bool, const ViewerPoint&, bool) override {}
    void disconnectInputTexture(int, bool) override {}
    void updateColorPicker(int, int, int) override {}
    // False goes with four unwritten colours, so read them only after checking the result.
    bool getTextureColorAt(int, int, double*, double*, double*, double*) override { return false; }
    void makeOpenGLcontextCurrent() override {}
    void removeGUI() override {}
    ViewIdx getCurrentView() const override { return ViewIdx(0); }
    int getCurrentlyDisplayedTime() const override { return 0; }
    // Both pointers are written without a null check. The displayed frame, 0, lies before this
    // range, so a test that needs it inside must override one of the two.
    void getViewerFrameRange(int* first, int* last) const override { *first = 1, *last = 100; }
    ViewerCompositingOperatorEnum getCompositingOperator() const override { return eViewerCompositingOperatorNone; }
    void setCompositingOperator(ViewerCompositingOperatorEnum) override {}
    TimeLinePtr getTimeline() const override { return nullptr; }
    void clearLastRenderedImage() override {}
    void redrawNow() override { ++redraws; }
};

}  // namespace Ombrix::Test
