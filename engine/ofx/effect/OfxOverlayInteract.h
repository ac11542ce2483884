#pragma once

// The interacts through which a plug-in draws: over the viewer, or in a parameter's widget. Main thread.

#include "engine/EngineFwd.h"
#include "hostsupport/effect/OverlayInteract.h"

namespace Ombrix {

class OfxImageEffectInstance;

/// The viewport that calls an interact, and the colour that was picked in it.
class OmbrixOverlayInteractSupport {
public:
    /// Keeps changes of the OpenGL state inside a scope. The viewport may be null.
    class OGLContextSaver {
    public:
        explicit OGLContextSaver(OverlaySupport* viewport);
        ~OGLContextSaver();
        OGLContextSaver(const OGLContextSaver&) = delete;
        OGLContextSaver& operator=(const OGLContextSaver&) = delete;

    private:
        OverlaySupport* const _viewport;
    };

    virtual ~OmbrixOverlayInteractSupport() = default;

    /// Not owned.
    void setCallingViewport(OverlaySupport* viewport) { _viewport = viewport; }
    OverlaySupport* getLastCallingViewport() const { return _viewport; }

    virtual bool isColorPickerRequired() const = 0;
    /// Keeps `colour` when both flags are set. False, with nothing changed, when the interact wants no colour.
    bool offerPickedColour(const OfxRGBAColourD& colour, bool setColour, bool hasColour);
    /// Null while no colour is picked.
    const OfxRGBAColourD* getPickedColour() const { return _hasPickedColour ? &_pickedColour : nullptr; }

    /// The viewport's answers. Without one, the outputs stay as they are and the ratio is 1.
    OfxStatus n_swapBuffers();
    void n_getViewportSize(double& width, double& height) const;
    void n_getPixelScale(double& xScale, double& yScale) const;
    double n_getScreenPixelRatio() const;
    void n_getBackgroundColour(double& r, double& g, double& b) const;

private:
    OverlaySupport* _viewport = nullptr;
    OfxRGBAColourD _pickedColour{};
    bool _hasPickedColour = false;
};

/// An interact of the host library whose view is the calling viewport.
template <typename Interact>
class ViewportInteract : public Interact, public OmbrixOverlayInteractSupport {
public:
    using Interact::Interact;

    void getViewportSize(double& width, double& height) const override { n_getViewportSize(width, height); }
    void getPixelScale(double& xScale, double& yScale) const override { n_getPixelScale(xScale, yScale); }
    double getScreenPixelRatio() const override { return n_getScreenPixelRatio(); }
    void getBackgroundColour(double& r, double& g, double& b) const override { n_getBackgroundColour(r, g, b); }
    OfxStatus swapBuffers() override { return n_swapBuffers(); }
    bool isColorPickerRequired() const override {
        return this->getProperties().getIntProperty(kOmbrixOfxInteractColourPicking) != 0;
    }
};

/// What an effect draws over the viewer.
class OfxOverlayInteract : public ViewportInteract<OFX::Host::ImageEffect::OverlayInteract> {
public:
    OfxOverlayInteract(OfxImageEffectInstance& instance, int bitDepthPerComponent, bool hasAlpha);

    /// The viewport's OpenGL state is the same afterwards.
    OfxStatus drawAction(OfxTime time, const OfxPointD& renderScale, int view,
                         const OfxRGBAColourD* pickerColour) override;
    /// The node's overlay colour.
    bool getSuggestedColour(double& r, double& g, double& b) const override;
    /// Redraws the viewers if they show this overlay; during an interact action, once that has ended.
    OfxStatus redraw() override;

private:
    const OfxImageEffectInstance& _instance;
};

/// What a parameter draws in its own widget, which it reaches through its knob. Sizes are in widget pixels.
class OfxParamOverlayInteract : public ViewportInteract<OFX::Host::Interact::Instance> {
public:
    /// The descriptor holds the sizes, and must outlive the interact.
    OfxParamOverlayInteract(KnobI* knob, OFX::Host::Interact::Descriptor& descriptor, void* effectHandle);

    /// Gives the descriptor of an interact the sizes that its parameter declares.
    static void addSizeProperties(OFX::Host::Interact::Descriptor& descriptor, const OFX::Host::Property::Set& param);

    void getMinimumSize(double& width, double& height) const;
    void getPreferredSize(int& width, int& height) const;
    void getSize(int& width, int& height) const;
    void setSize(int width, int height);
    void getPixelAspectRatio(double& par) const;

    bool getSuggestedColour(double& /*r*/, double& /*g*/, double& /*b*/) const override { return false; }
    OfxStatus redraw() override;

private:
    OFX::Host::Property::Set& _sizes;
};

}  // namespace Ombrix
