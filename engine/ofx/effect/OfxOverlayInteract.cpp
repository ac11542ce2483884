/*
 * Connects the interacts that plug-ins draw with to whatever viewport is calling them. The support
 * class holds a plain pointer to that viewport and forwards size, scale, background and buffer
 * questions to it, so a caller sets the viewport before it runs an action. The viewer overlay
 * wraps its drawing in a saved OpenGL state and finds its colour and its viewers through the
 * effect's node. The parameter interact has its knob as viewport from construction on, and keeps
 * its sizes in the descriptor's property set rather than in members.
 */
#include "engine/ofx/effect/OfxOverlayInteract.h"

#include "engine/app/AppInstance.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"

namespace Ombrix {

// Save and restore form a pair tied to the scope. The pointer is the saver's own constant copy, so
// the restore reaches the viewport that was saved even if the interact is given another one in
// between.
OmbrixOverlayInteractSupport::OGLContextSaver::OGLContextSaver(OverlaySupport* viewport) : _viewport(viewport) {
    if (_viewport) _viewport->saveOpenGLContext();
}

OmbrixOverlayInteractSupport::OGLContextSaver::~OGLContextSaver() {
    if (_viewport) _viewport->restoreOpenGLContext();
}

// The colour and the flag change separately. After red is offered with both flags set, an offer of
// blue with setColour false and hasColour true leaves red as the picked colour. An offer with
// hasColour false makes getPickedColour() return null, while red stays stored and shows again once
// hasColour is true without a new colour.
bool OmbrixOverlayInteractSupport::offerPickedColour(const OfxRGBAColourD& colour, bool setColour, bool hasColour) {
    if (!isColorPickerRequired()) return false;
    if (setColour && hasColour) _pickedColour = colour;
    _hasPickedColour = hasColour;
    return true;
}

// Having no viewport counts as success, so a plug-in that swaps buffers at that moment gets no
// error.
OfxStatus OmbrixOverlayInteractSupport::n_swapBuffers() {
    if (_viewport) _viewport->swapOpenGLBuffers();
    return kOfxStatOK;
}

void OmbrixOverlayInteractSupport::n_getViewportSize(double& width, double& height) const {
    if (_viewport) _viewport->getViewportSize(width, height);
}

void OmbrixOverlayInteractSupport::n_getPixelScale(double& xScale, double& yScale) const {
    if (_viewport) _viewport->getPixelScale(xScale, yScale);
}

double OmbrixOverlayInteractSupport::n_getScreenPixelRatio() const {
    return _viewport ? _viewport->getScreenPixelRatio() : 1.;
}

void OmbrixOverlayInteractSupport::n_getBackgroundColour(double& r, double& g, double& b) const {
    if (_viewport) _viewport->getBackgroundColour(r, g, b);
}

// The instance is kept by reference and asked for its effect at each call, so it must outlive the
// interact. The effect may be attached later than this.
OfxOverlayInteract::OfxOverlayInteract(OfxImageEffectInstance& instance, int bitDepthPerComponent, bool hasAlpha)
    : ViewportInteract(instance, bitDepthPerComponent, hasAlpha), _instance(instance) {}

OfxStatus OfxOverlayInteract::drawAction(OfxTime time, const OfxPointD& renderScale, int view,
                                         const OfxRGBAColourD* pickerColour) {
    // Must stay a named local declared before the base call: its destructor then runs after the
    // plug-in has drawn, also when an exception leaves the function.
    const OGLContextSaver saved(getLastCallingViewport());
    return ViewportInteract::drawAction(time, renderScale, view, pickerColour);
}

bool OfxOverlayInteract::getSuggestedColour(double& r, double& g, double& b) const {
    // The shared pointer keeps the effect alive for the whole call. It is null before an effect is
    // attached and once the effect is going away; the answer is then false and the three outputs
    // are untouched.
    const std::shared_ptr<OfxEffectInstance> effect = _instance.getOfxEffectInstance();
    const NodePtr node = effect ? effect->getNode() : nullptr;
    return node && node->getOverlayColor(&r, &g, &b);
}

OfxStatus OfxOverlayInteract::redraw() {
    const std::shared_ptr<OfxEffectInstance> effect = _instance.getOfxEffectInstance();
    const NodePtr node = effect ? effect->getNode() : nullptr;
    // With no node, or with its overlay hidden, there is nothing to refresh, and the plug-in is
    // still told that all went well.
    if (!node || !node->shouldDrawOverlay()) return kOfxStatOK;
    if (const AppInstancePtr app = effect->getApp()) {
        // A plug-in may ask for a redraw from inside its own interact action. Queueing keeps the
        // viewers from starting to draw while that action is still running.
        if (effect->isDoingInteractAction()) {
            app->queueRedrawForAllViewers();
        } else {
            app->redrawAllViewers();
        }
    }
    return kOfxStatOK;
}

OfxParamOverlayInteract::OfxParamOverlayInteract(KnobI* knob, OFX::Host::Interact::Descriptor& descriptor,
                                                 void* effectHandle)
    : ViewportInteract(descriptor, effectHandle), _sizes(descriptor.getProperties()) {
    // The knob serves as the viewport and is not owned, so it has to live as long as the interact
    // uses it. Since _sizes refers to the descriptor's own set, interacts made from one descriptor
    // share their sizes.
    setCallingViewport(knob);
}

void OfxParamOverlayInteract::addSizeProperties(OFX::Host::Interact::Descriptor& descriptor,
                                                const OFX::Host::Property::Set& param) {
    OFX::Host::Property::Set& sizes = descriptor.getProperties();
    // Both arrays start at 10 by 10, so an element that the getter leaves alone is passed on as 10
    // and not as an uninitialised number.
    double minimum[2] = {10, 10};
    param.getDoublePropertyN(kOfxParamPropInteractMinimumSize, minimum, 2);
    sizes.setDoublePropertyN(kOfxParamPropInteractMinimumSize, minimum, 2);
    int preferred[2] = {10, 10};
    param.getIntPropertyN(kOfxParamPropInteractPreferedSize, preferred, 2);
    sizes.setIntPropertyN(kOfxParamPropInteractPreferedSize, preferred, 2);
    // The aspect is copied just when the parameter has that property; otherwise the descriptor
    // keeps the value it had.
    if (param.fetchDoubleProperty(kOfxParamPropInteractSizeAspect)) {
        sizes.setDoubleProperty(kOfxParamPropInteractSizeAspect,
                                param.getDoubleProperty(kOfxParamPropInteractSizeAspect));
    }
}

void OfxParamOverlayInteract::getMinimumSize(double& width, double& height) const {
    width = _sizes.getDoubleProperty(kOfxParamPropInteractMinimumSize, 0);
    height = _sizes.getDoubleProperty(kOfxParamPropInteractMinimumSize, 1);
}

void OfxParamOverlayInteract::getPreferredSize(int& width, int& height) const {
    width = _sizes.getIntProperty(kOfxParamPropInteractPreferedSize, 0);
    height = _sizes.getIntProperty(kOfxParamPropInteractPreferedSize, 1);
}

// This is the size last stored by setSize(), a separate property from the minimum and preferred
// sizes; addSizeProperties() does not fill it.
void OfxParamOverlayInteract::getSize(int& width, int& height) const {
    width = _sizes.getIntProperty(kOfxParamPropInteractSize, 0);
    height = _sizes.getIntProperty(kOfxParamPropInteractSize, 1);
}

// Index 0 is the width and index 1 the height, as the getters read them. Storing a size does not
// ask for a redraw.
void OfxParamOverlayInteract::setSize(int width, int height) {
    _sizes.setIntProperty(kOfxParamPropInteractSize, width, 0);
    _sizes.setIntProperty(kOfxParamPropInteractSize, height, 1);
}

void OfxParamOverlayInteract::getPixelAspectRatio(double& par) const {
    par = _sizes.getDoubleProperty(kOfxParamPropInteractSizeAspect, 0);
}

OfxStatus OfxParamOverlayInteract::redraw() {
    if (OverlaySupport* viewport = getLastCallingViewport()) viewport->redraw();
    return kOfxStatOK;
}

}  // namespace Ombrix
