#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/viewer/OpenGLViewerI.h"

namespace Ombrix::Test {

/// A viewer widget of `width` x `height` pixels whose top-left pixel corner shows the canonical point `origin`, with
/// `scale` canonical units per widget pixel on each axis (y runs down in the widget, up in canonical units). It keeps
/// the texts it is asked to draw; making its context current runs `makeCurrent`.
class FakeOverlayViewer final : public OpenGLViewerI {
public:
    struct Text {
        double x, y;
        std::string text;
        double r, g, b;
    };

    double width = 200., height = 100.;
    Point origin{0., 100.};
    Point scale{1., 1.};
    int fontHeight = 10;
    std::vector<Text> texts;
    int redraws = 0;
    std::function<void()> makeCurrent;

    // OverlaySupport
    void swapOpenGLBuffers() override {}
    void redraw() override { ++redraws; }
    void getViewportSize(double& w, double& h) const override { w = width, h = height; }
    void getPixelScale(double& x, double& y) const override { x = scale.x, y = scale.y; }
    double getScreenPixelRatio() const override { return 1.; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = 0.; }
    void saveOpenGLContext() override {}
    void restoreOpenGLContext() override {}
    RectD getViewportRect() const override {
        return {origin.x, origin.y - height * scale.y, origin.x + width * scale.x, origin.y};
    }
    void getCursorPosition(double& x, double& y) const override { x = y = 0.; }
    void toWidgetCoordinates(double* x, double* y) const override {
        *x = (*x - origin.x) / scale.x;
        *y = (origin.y - *y) / scale.y;
    }
    void toCanonicalCoordinates(double* x, double* y) const override {
        *x = origin.x + *x * scale.x;
        *y = origin.y - *y * scale.y;
    }
    bool renderText(double x, double y, const std::string& text, double r, double g, double b, int) override {
        texts.push_back({x, y, text, r, g, b});
        return true;
    }
    int getWidgetFontHeight() const override { return fontHeight; }
    int getStringWidthForCurrentFont(const std::string& text) const override { return int(text.size()) * 6; }

    // OpenGLViewerI
    bool isViewerUIVisible() const override { return true; }
    double getZoomFactor() const override { return 1. / scale.x; }
    void fitImageToFormat() override {}
    bool isClippingImageToFormat() const override { return false; }
    RectI getImageRectangleDisplayed(const RectI& imageRect, double, unsigned) override { return imageRect; }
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
    bool getTextureColorAt(int, int, double*, double*, double*, double*) override { return false; }
    void makeOpenGLcontextCurrent() override {
        if (makeCurrent) makeCurrent();
    }
    void removeGUI() override {}
    ViewIdx getCurrentView() const override { return ViewIdx(0); }
    int getCurrentlyDisplayedTime() const override { return 0; }
    void getViewerFrameRange(int* first, int* last) const override { *first = 1, *last = 100; }
    ViewerCompositingOperatorEnum getCompositingOperator() const override { return eViewerCompositingOperatorNone; }
    void setCompositingOperator(ViewerCompositingOperatorEnum) override {}
    TimeLinePtr getTimeline() const override { return nullptr; }
    void clearLastRenderedImage() override {}
    void redrawNow() override { ++redraws; }
};

}  // namespace Ombrix::Test
