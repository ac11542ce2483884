#pragma once

#include <memory>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix::Test {

/// A parameter's widget that has curves and nothing to draw on.
class FakeKnobGui : public KnobGuiI {
public:
    /// The parameter keeps it only as long as the caller does.
    static std::shared_ptr<FakeKnobGui> attachTo(KnobI& knob) {
        auto gui = std::make_shared<FakeKnobGui>();
        for (const CurvePtr& curve : knob.getCurves()) {
            gui->_curves.push_back(curve ? std::make_shared<Curve>(*curve) : nullptr);
        }
        knob.setKnobGuiPointer(gui);
        return gui;
    }

    CurvePtr getCurve(ViewSpec, int dimension) const override { return _curves.at(dimension); }
    bool isGuiFrozenForPlayback() const override { return false; }
    bool getAllDimensionsVisible() const override { return true; }
    void copyAnimationToClipboard(int) const override {}
    void copyValuesToClipboard(int) const override {}
    void copyLinkToClipboard(int) const override {}

    void swapOpenGLBuffers() override {}
    void redraw() override {}
    void getViewportSize(double&, double&) const override {}
    void getPixelScale(double&, double&) const override {}
    double getScreenPixelRatio() const override { return 1.; }
    void getBackgroundColour(double&, double&, double&) const override {}
    void saveOpenGLContext() override {}
    void restoreOpenGLContext() override {}
    RectD getViewportRect() const override { return {}; }
    void getCursorPosition(double&, double&) const override {}
    void toWidgetCoordinates(double*, double*) const override {}
    void toCanonicalCoordinates(double*, double*) const override {}
    int getWidgetFontHeight() const override { return 0; }
    int getStringWidthForCurrentFont(const std::string&) const override { return 0; }
    void refreshKeyframeMarkers() override { ++markerRefreshes; }

    /// How often the widget was asked to bring its time line markers in line.
    int markerRefreshes = 0;

private:
    std::vector<CurvePtr> _curves;
};

}  // namespace Ombrix::Test
