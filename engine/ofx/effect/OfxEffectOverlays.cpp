// The plug-in's interacts in the viewer, and the changes of its parameters and inputs.

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/time/TimeLine.h"
#include "engine/image/Image.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/ActionScopes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "engine/ofx/effect/OfxUndoCommand.h"
#include "engine/ofx/params/OfxParamToKnob.h"

namespace Ombrix {
namespace {

bool succeeded(int status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

OfxPointD pointOf(const RenderScale& scale) {
    return {scale.x, scale.y};
}

}  // namespace

const char* OfxEffectInstance::ombrixValueChangedReasonToOfxValueChangedReason(ValueChangedReasonEnum reason) {
    switch (reason) {
        case eValueChangedReasonUserEdited:
        case eValueChangedReasonOmbrixGuiEdited:
        case eValueChangedReasonOmbrixInternalEdited:
        case eValueChangedReasonSlaveRefresh:
        case eValueChangedReasonRestoreDefault:
            return kOfxChangeUserEdited;
        case eValueChangedReasonPluginEdited:
            return kOfxChangePluginEdited;
        case eValueChangedReasonTimeChanged:
            return kOfxChangeTime;
    }
    return "";
}

void OfxEffectInstance::tryInitializeOverlayInteracts() {
    if (_overlayInteract || !_effect) return;
    if (_pluginID.rfind("com.genarts.", 0) == 0) _overlaysHandleRenderScale = false;
    if (_effect->getOverlayInteractMainEntry()) createOverlayInteract();

    for (OFX::Host::Param::Instance* param : _effect->getParamList()) {
        auto* adapter = dynamic_cast<OfxParamToKnob*>(param);
        void* entryPoint = adapter ? adapter->getCustomOverlayInteractEntryPoint() : nullptr;
        const KnobIPtr knob = adapter ? adapter->getKnob() : nullptr;
        if (!entryPoint || !knob) continue;
        OFX::Host::Interact::Descriptor& descriptor = adapter->getInteractDescriptor();
        descriptor.getProperties().addProperties(OfxImageEffectInstance::getOfxParamOverlayInteractDescProps());
        OfxParamOverlayInteract::addSizeProperties(descriptor, param->getProperties());
        descriptor.setEntryPoint(reinterpret_cast<OfxPluginEntryPoint*>(entryPoint), _pluginID);
        descriptor.describe(8, false);
        auto interact = std::make_shared<OfxParamOverlayInteract>(knob.get(), descriptor, _effect->getHandle());
        knob->setCustomInteract(interact);
        interact->createInstanceAction();
    }
}

void OfxEffectInstance::createOverlayInteract() {
    _overlayInteract = std::make_unique<OfxOverlayInteract>(*_effect, 8, true);
    {
        const ClipsThreadStorageSetter clips(*_effect, ViewIdx(0), 0);
        const PreferencesLock::Reader reading(*_preferencesLock);
        _overlayInteract->createInstanceAction();
    }
    std::vector<std::string> slaves;
    _overlayInteract->getSlaveToParam(slaves);
    for (const std::string& name : slaves) {
        for (const KnobIPtr& knob : getKnobs()) {
            if (knob->getOriginalName() == name) {
                addOverlaySlaveParam(knob);
                break;
            }
        }
    }
    const NodePtr node = getNode();
    if (node && !node->getParentMultiInstance()) {
        if (const AppInstancePtr app = getApp()) app->redrawAllViewers();
    }
}

bool OfxEffectInstance::canHandleRenderScaleForOverlays() const {
    return _overlaysHandleRenderScale;
}

void OfxEffectInstance::redrawOverlayInteract() {
    if (_overlayInteract) _overlayInteract->redraw();
}

void OfxEffectInstance::setCurrentViewportForOverlays(OverlaySupport* viewport) {
    if (_overlayInteract) _overlayInteract->setCallingViewport(viewport);
}

void OfxEffectInstance::setInteractColourPicker(const PickedColour& colour, bool setColour, bool hasColour) {
    if (!_overlayInteract) return;
    if (_overlayInteract->offerPickedColour({colour.r, colour.g, colour.b, colour.a}, setColour, hasColour)) {
        _overlayInteract->redraw();
    }
}

bool OfxEffectInstance::setKnobInteractColourPicker(KnobI& knob, const PickedColour& colour, bool setColour,
                                                    bool hasColour) {
    const std::shared_ptr<OfxParamOverlayInteract> interact = knob.getCustomInteract();
    if (!interact) return false;
    if (!interact->offerPickedColour({colour.r, colour.g, colour.b, colour.a}, setColour, hasColour)) return false;
    interact->redraw();
    return true;
}

void OfxEffectInstance::drawOverlay(double time, const RenderScale& scale, ViewIdx view) {
    if (!_initialized || !_overlayInteract) return;
    _overlayInteract->drawAction(time, pointOf(scale), view, _overlayInteract->getPickedColour());
}

bool OfxEffectInstance::overlayEventResult(int status) {
    // The redraw that the plug-in asked for says nothing of whether it handled the event.
    if (getRecursionLevel() == 1 && checkIfOverlayRedrawNeeded()) _overlayInteract->redraw();
    return status == kOfxStatOK;
}

bool OfxEffectInstance::onOverlayPenDown(double time, const RenderScale& scale, ViewIdx view,
                                         const QPointF& viewportPos, const QPointF& pos, double pressure,
                                         double /*timestamp*/, PenType /*pen*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status = _overlayInteract->penDownAction(
        time, pointOf(scale), view, _overlayInteract->getPickedColour(), {pos.x(), pos.y()},
        {static_cast<int>(viewportPos.x()), static_cast<int>(viewportPos.y())}, pressure);
    if (status == kOfxStatOK) _penDown = true;
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayPenMotion(double time, const RenderScale& scale, ViewIdx view,
                                           const QPointF& viewportPos, const QPointF& pos, double pressure,
                                           double /*timestamp*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status = _overlayInteract->penMotionAction(
        time, pointOf(scale), view, _overlayInteract->getPickedColour(), {pos.x(), pos.y()},
        {static_cast<int>(viewportPos.x()), static_cast<int>(viewportPos.y())}, pressure);
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayPenUp(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                       const QPointF& pos, double pressure, double /*timestamp*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status = _overlayInteract->penUpAction(
        time, pointOf(scale), view, _overlayInteract->getPickedColour(), {pos.x(), pos.y()},
        {static_cast<int>(viewportPos.x()), static_cast<int>(viewportPos.y())}, pressure);
    if (status == kOfxStatOK) _penDown = false;
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayKeyDown(double time, const RenderScale& scale, ViewIdx view, Key key,
                                         KeyboardModifiers /*modifiers*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status =
        _overlayInteract->keyDownAction(time, pointOf(scale), view, _overlayInteract->getPickedColour(), key, "");
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayKeyUp(double time, const RenderScale& scale, ViewIdx view, Key key,
                                       KeyboardModifiers /*modifiers*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status =
        _overlayInteract->keyUpAction(time, pointOf(scale), view, _overlayInteract->getPickedColour(), key, "");
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayKeyRepeat(double time, const RenderScale& scale, ViewIdx view, Key key,
                                           KeyboardModifiers /*modifiers*/) {
    if (!_initialized || !_overlayInteract) return false;
    const OfxStatus status =
        _overlayInteract->keyRepeatAction(time, pointOf(scale), view, _overlayInteract->getPickedColour(), key, "");
    return overlayEventResult(status);
}

bool OfxEffectInstance::onOverlayFocusGained(double time, const RenderScale& scale, ViewIdx view) {
    if (!_initialized || !_overlayInteract) return false;
    return _overlayInteract->gainFocusAction(time, pointOf(scale), view, _overlayInteract->getPickedColour()) ==
           kOfxStatOK;
}

bool OfxEffectInstance::onOverlayFocusLost(double time, const RenderScale& scale, ViewIdx view) {
    if (!_initialized || !_overlayInteract) return false;
    return _overlayInteract->loseFocusAction(time, pointOf(scale), view, _overlayInteract->getPickedColour()) ==
           kOfxStatOK;
}

// Changes

bool OfxEffectInstance::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                                    bool /*originatedFromMainThread*/) {
    if (!_initialized || !_effect || !knob) return false;
    if (const KnobStringPtr cursor = _specialKnobs.cursor.lock(); cursor && cursor.get() == knob) {
        const std::string name = cursor->getValue();
        CursorEnum shape = eCursorDefault;
        if (OfxImageEffectInstance::ofxCursorToOmbrixCursor(name, &shape)) {
            setCurrentCursor(shape);
        } else {
            setCurrentCursor(QString::fromStdString(name));
        }
        return true;
    }
    if (const KnobStringPtr text = _specialKnobs.undoRedoText.lock(); text && text.get() == knob) {
        const KnobBoolPtr state = _specialKnobs.undoRedoState.lock();
        if (reason == eValueChangedReasonPluginEdited && state) {
            pushUndoCommand(std::make_shared<OfxUndoCommand>(_specialKnobs.undoRedoText, _specialKnobs.undoRedoState));
            return true;
        }
    }
    const char* ofxReason = ombrixValueChangedReasonToOfxValueChangedReason(reason);
    const RenderScale scale = getOverlayInteractRenderScale();
    OfxStatus status = kOfxStatFailed;
    if (getRecursionLevel() == 1) {
        const ViewIdx actionView(view.isViewIdx() ? view.value() : 0);
        const ClipsThreadStorageSetter clips(*_effect, actionView, Image::getLevelFromScale(scale.x));
        status = _effect->paramInstanceChangedAction(knob->getOriginalName(), ofxReason, time, pointOf(scale));
    } else {
        status = _effect->paramInstanceChangedAction(knob->getOriginalName(), ofxReason, time, pointOf(scale));
    }
    return succeeded(status);
}

void OfxEffectInstance::beginKnobsValuesChanged(ValueChangedReasonEnum reason) {
    if (_initialized && _effect)
        _effect->beginInstanceChangedAction(ombrixValueChangedReasonToOfxValueChangedReason(reason));
}

void OfxEffectInstance::endKnobsValuesChanged(ValueChangedReasonEnum reason) {
    if (_initialized && _effect)
        _effect->endInstanceChangedAction(ombrixValueChangedReasonToOfxValueChangedReason(reason));
}

void OfxEffectInstance::onInputChanged(int inputNb) {
    OfxClipInstance* clip = getClipCorrespondingToInput(inputNb);
    if (!_effect || !clip) return;
    const AppInstancePtr app = getApp();
    const TimeLinePtr timeLine = app ? app->getTimeLine() : nullptr;
    const double time = timeLine ? timeLine->currentFrame() : 0;
    const RecursionLevelRaiser raised(*this);
    AbortableThread::current().setCurrentActionInfos(kOfxActionInstanceChanged, getNode());
    const ClipsThreadStorageSetter clips(*_effect, ViewIdx(0), 0);
    _effect->beginInstanceChangedAction(kOfxChangeUserEdited);
    _effect->clipInstanceChangedAction(clip->getName(), kOfxChangeUserEdited, time, {1., 1.});
    _effect->endInstanceChangedAction(kOfxChangeUserEdited);
}

}  // namespace Ombrix
