// The first stage of a render: who produces each plane, over which window and into which storage.

#include <QScopeGuard>
#include <stdexcept>

#include "engine/app/AppManager.h"
#include "engine/base/gl/GPUContextPool.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/PlaneLists.h"
#include "engine/node/Node.h"
#include "engine/render/PixelRegions.h"
#include "engine/render/inputs/InputRequests.h"
#include "engine/render/roi/PlaneProduction.h"

namespace Ombrix {

namespace {

/// One call of EffectInstance::renderRoI().
class RoIRender {
public:
    RoIRender(EffectInstance& effect, const RenderRoIArgs& args, const ParallelRenderArgs& frame,
              PlaneImagesMap& output)
        : _plan(effect, args, frame), _effect(effect), _args(args), _frame(frame), _output(output) {}

    /// Ok with nothing rendered when the effect hands the render on to itself at other arguments: those of
    /// handedOn().
    RenderRoIResultEnum run() {
        // The steps feed each other through _plan: routing comes before the identity test because
        // an identity forwards only the planes still to be produced, and the windows need the
        // region and the mapped level. No image, or a region outside it, is a success that stores
        // nothing.
        if (!findRegionOfDefinition()) return eRenderRoIResultOk;
        if (const RenderRoIResultEnum result = routePlanes(); result != eRenderRoIResultOk) return result;
        if (_plan.planesToProduce.empty()) return eRenderRoIResultOk;

        std::optional<IdentityAnswer> identity;
        // Only the identity test is guarded. An exception from producePlanes() or conclude()
        // leaves renderRoI(), so callers must expect one besides a failed result.
        try {
            identity = findIdentity();
        } catch (const std::exception& error) {
            if (!_effect.hasPersistentMessage()) _effect.setPersistentMessage(eMessageTypeError, error.what());
            return eRenderRoIResultFailed;
        }
        if (identity) return renderIdentity(*identity);
        // The call at view 0 asks for all requested planes again. Pass-through planes that
        // routePlanes() has already stored for this view are kept, because passThrough() adds with
        // emplace(), which leaves an existing entry alone.
        if (_args.view != 0 && _effect.isViewInvariant() == eViewInvarianceOnlyPassThroughPlanesDiffer) {
            return _effect.renderRoI(redirected(_args.time, ViewIdx(0)), &_output);
        }

        if (!clipWindows()) return eRenderRoIResultOk;
        // The render window must be known here, as its size decides whether optional OpenGL fits a
        // texture. The input transforms wait until after this step, which may change the mapped
        // level they depend on.
        if (!chooseStorage()) return eRenderRoIResultFailed;
        findInputTransforms();
        return conclude(producePlanes(_plan, _output));
    }

    // Filled by renderIdentity() alone. When it holds arguments, the result of run() is not final
    // and the caller must render again with them.
    std::optional<RenderRoIArgs>& handedOn() { return _handedOn; }

private:
    // ---- Geometry

    /// False when the effect has no image.
    bool findRegionOfDefinition() {
        if (!_args.preComputedRoD.isNull()) {
            _plan.rod = _args.preComputedRoD;
        } else if (_plan.request) {
            _plan.rod = _plan.request->regionOfDefinition;
            _plan.isProjectFormat = _plan.request->rodIsProjectFormat;
        } else {
            // An effect known not to support render scale is asked at level 0. One that has not
            // said yet is asked at the requested level, and if it is still undecided afterwards
            // its mapped level becomes 0.
            const unsigned level = _effect.supportsRenderScaleMaybe() == eSupportsNo ? 0 : _args.mipMapLevel;
            const StatusEnum status =
                _effect.getRegionOfDefinition_public(_frame.nodeHash, _args.time, RenderScale::fromMipMapLevel(level),
                                                     _args.view, &_plan.rod, &_plan.isProjectFormat);
            if (status == eStatusFailed) return false;
        }
        // That action is where a plug-in that had not said so finds out whether it supports render scale.
        _plan.mappedLevel = _effect.supportsRenderScaleMaybe() == eSupportsYes ? _args.mipMapLevel : 0;
        return !_plan.rod.isNull();
    }

    RectI wholeImage(unsigned level) const { return enclosingPixels(_plan.rod, level, _plan.par); }

    /// False when the requested region misses the image.
    bool clipWindows() {
        // The two windows are in pixels of different levels: the result at the requested one, the
        // render at the mapped one. A result window 100 pixels wide at level 2 needs about 400
        // pixels at level 0 when the effect cannot scale.
        _plan.resultWindow = _args.roi.intersected(wholeImage(_args.mipMapLevel));
        _plan.renderWindow = wholeImage(_plan.mappedLevel);
        if (_frame.tilesSupported) {
            _plan.renderWindow = _plan.renderWindow.intersected(
                enclosingAtLevel(_plan.resultWindow, _args.mipMapLevel, _plan.mappedLevel));
        }
        return !_plan.resultWindow.isNull() && !_plan.renderWindow.isNull();
    }

    /// Matrices are in pixels, so those of the request pass hold at its own scale only.
    void findInputTransforms() {
        const RenderScale scale = _plan.mappedScale();
        _plan.inputTransforms =
            _plan.request && _frame.request->mappedScale == scale
                ? _plan.request->inputTransforms
                : concatenateTransforms(_effect, _args.time, _frame.isDraftRender, _args.view, scale);
    }

    // ---- Planes

    /// Lists the planes to produce, and has the pass-through input render those that only pass through.
    RenderRoIResultEnum routePlanes() {
        const ComponentsNeededPtr answer =
            _effect.getComponentsNeededAndProduced_public(_frame.nodeHash, _args.time, _args.view);
        // The second form shares ownership of the whole answer while pointing at one of its
        // members, so the map stays alive with the plan and is not copied.
        _plan.componentsNeeded = answer->processAllLayers ? allRequestedPlanesEverywhere(answer->neededComponents)
                                                          : NeededComponentsMapPtr(answer, &answer->neededComponents);
        const PlaneList& produced = _plan.componentsNeeded->at(-1);
        // The premultiplication is the colour plane's, wherever the plug-in lists it among other layers.
        if (findFirstColorPlane(produced) != produced.end()) _plan.outputPremult = _effect.getPremult();

        for (const ImagePlaneDesc& plane : _args.requestedPlanes) {
            if (const auto match = findMatchingPlane(produced, plane); match != produced.end()) {
                // The list gets the effect's own description of the plane, not the caller's. A
                // plane that is neither produced nor listed as passing through is left out of the
                // output without an error.
                mergePlanes({*match}, _plan.planesToProduce);
            } else if (const RenderRoIResultEnum result = passThrough(plane, *answer); result != eRenderRoIResultOk) {
                return result;
            }
        }
        return eRenderRoIResultOk;
    }

    NeededComponentsMapPtr allRequestedPlanesEverywhere(NeededComponentsMap needed) const {
        const PlaneList& produced = needed.at(-1);
        const auto color = findFirstColorPlane(produced);
        PlaneList planes = _args.requestedPlanes;
        for (ImagePlaneDesc& plane : planes) {
            // The colour plane takes the effect's own form: if the caller asks for RGBA and the
            // effect produces RGB, the list holds RGB. Other planes stay as requested.
            if (plane.isColorPlane() && color != produced.end()) plane = *color;
        }
        // This overwrites the list under -1 too, which `produced` and `color` refer to, so neither
        // may be used from here on.
        for (auto& [inputNb, inputPlanes] : needed) inputPlanes = planes;
        return std::make_shared<const NeededComponentsMap>(std::move(needed));
    }

    // Each plane is rendered into a map of its own, so that its image can be stored under the
    // description the caller used, even if the input returns it under another.
    RenderRoIResultEnum passThrough(const ImagePlaneDesc& plane, const ComponentsNeeded& answer) {
        const auto match = findMatchingPlane(answer.passThroughPlanes, plane);
        if (match == answer.passThroughPlanes.end()) return eRenderRoIResultOk;
        const EffectInstancePtr input = _effect.getInput(answer.passThroughInputNb);
        if (!input) return eRenderRoIResultFailed;

        RenderRoIArgs request = redirected(answer.passThroughTime, answer.passThroughView);
        request.requestedPlanes = {*match};
        PlaneImagesMap images;
        const RenderRoIResultEnum result = input->renderRoI(request, &images);
        if (result == eRenderRoIResultOk && !images.empty()) _output.emplace(plane, images.begin()->second);
        return result;
    }

    // ---- Identities

    RenderRoIArgs redirected(double time, ViewIdx view) const {
        RenderRoIArgs request = _args;
        request.time = time;
        request.view = view;
        // A region computed in advance holds for this effect at this time and view only, so it
        // must not travel with the redirected request.
        request.preComputedRoD.clear();
        return request;
    }

    std::optional<IdentityAnswer> findIdentity() const {
        // Comes before the request pass: for such an effect, a view other than 0 stands for view 0
        // at the same time.
        if (_args.view != 0 && _effect.isViewInvariant() == eViewInvarianceAllViewsIdentical) {
            return IdentityAnswer{kIdentityOfSelf, _args.time, ViewIdx(0)};
        }
        if (const FrameViewRequest* request = _plan.request) {
            if (!request->isIdentity) return std::nullopt;
            return IdentityAnswer{request->identityInput, request->identityTime, request->identityView};
        }
        IdentityAnswer answer;
        // The question covers the whole image at the mapped level, so the answer does not depend
        // on which part the caller wants.
        const bool isIdentity = _effect.isIdentity_public(true, _frame.nodeHash, _args.time, _plan.mappedScale(),
                                                          wholeImage(_plan.mappedLevel), _args.view, &answer.inputTime,
                                                          &answer.inputView, &answer.inputNb);
        return isIdentity ? std::optional(answer) : std::nullopt;
    }

    RenderRoIResultEnum renderIdentity(const IdentityAnswer& identity) {
        RenderRoIArgs request = redirected(identity.inputTime, identity.inputView);
        if (identity.inputNb == kIdentityOfSelf) {
            const bool isViewInvariant = _effect.isViewInvariant() == eViewInvarianceAllViewsIdentical;
            if (isViewInvariant) request.view = ViewIdx(0);
            // A view-invariant effect asked for view 1 at frame 10 hands on view 0 at frame 10.
            // There the first test of findIdentity() no longer holds, so the next turn reaches the
            // later tests.
            const bool leadsElsewhere = request.time != _args.time || (isViewInvariant && _args.view != 0);
            if (leadsElsewhere) _handedOn = std::move(request);
            return eRenderRoIResultOk;
        }

        const EffectInstancePtr input = _effect.getInput(identity.inputNb);
        if (!input) return eRenderRoIResultOk;
        if (RenderStats* stats = _plan.profiler()) stats->setNodeIdentity(_plan.node, input->getNode());
        if (_plan.node->getChannelSelectorKnob(identity.inputNb)) {
            return renderSelectedPlanes(*input, identity.inputNb, std::move(request));
        }
        // Planes that passThrough() has dealt with are not in this list, so the input is not asked
        // for them again.
        request.requestedPlanes = _plan.planesToProduce;
        return input->renderRoI(request, &_output);
    }

    /// The node's selector may feed an output plane from another plane of the input.
    RenderRoIResultEnum renderSelectedPlanes(EffectInstance& input, int inputNb, RenderRoIArgs request) {
        if (const auto selected = _plan.componentsNeeded->find(inputNb); selected != _plan.componentsNeeded->end()) {
            request.requestedPlanes = selected->second;
            request.requestedPlanes.remove_if(
                [](const ImagePlaneDesc& plane) { return plane.getNumComponents() == 0; });
        }
        PlaneImagesMap images;
        if (const RenderRoIResultEnum result = input.renderRoI(request, &images); result != eRenderRoIResultOk) {
            return result;
        }

        // A single image for a single plane belongs to it whatever its own plane is: when a
        // selector feeds colour from depth, the image comes back under depth and is stored under
        // the requested colour plane. Otherwise each image is matched by its own plane.
        const bool isOneToOne = images.size() == 1 && _plan.planesToProduce.size() == 1;
        for (const auto& [plane, image] : images) {
            const auto target =
                findMatchingPlane(_args.requestedPlanes, isOneToOne ? _plan.planesToProduce.front() : plane);
            if (target == _args.requestedPlanes.end()) {
                _output.emplace(plane, image);
            } else {
                _output.emplace(*target, EffectInstance::convertPlanesFormatsIfNeeded(
                                             _plan.app, image, _args.roi, *target, _args.bitDepth,
                                             _plan.callerUsesAlpha0(), _plan.outputPremult, -1));
            }
        }
        return eRenderRoIResultOk;
    }

    // ---- Storage

    /// False, with an error on the node, when the effect needs OpenGL and the user has turned that off.
    bool chooseStorage() {
        if (_effect.isDiskCacheEffect()) {
            _plan.storage = eStorageModeMappedFile;
            return true;
        }
        const OSGLContextPtr context = _frame.abortInfo.expired() ? nullptr : _frame.openGLContext.lock();
        const bool isNeeded = _frame.currentOpenGLSupport == ePluginOpenGLRenderSupportNeeded;
        if (isNeeded && !_plan.node->getPlugin()->isOpenGLEnabled()) {
            const QString text = EffectInstance::tr(
                "OpenGL render is required for  %1 but was disabled in the Preferences for this plug-in, please enable "
                "it and restart %2");
            _effect.setPersistentMessage(
                eMessageTypeError,
                text.arg(QString::fromStdString(_plan.node->getLabel_mt_safe()), QStringLiteral("Ombrix"))
                    .toStdString());
            return false;
        }
        if (context && (isNeeded || isOptionalOpenGLWorthwhile())) {
            _plan.storage = eStorageModeTexture;
            _plan.glContext = context;
            // The render now happens at the requested level, so the render window has to be
            // computed again in the pixels of that level.
            _plan.mappedLevel = _args.mipMapLevel;
            clipWindows();
        }
        return true;
    }

    /// Textures are not cached, so they suit only images that are read once.
    bool isOptionalOpenGLWorthwhile() const {
        if (_frame.currentOpenGLSupport != ePluginOpenGLRenderSupportYes || !_args.allowGPURender) return false;
        const int maxSize = appPTR->getGPUContextPool()->getCurrentOpenGLRendererMaxTextureSize();
        // Both sides must stay strictly below the limit: if it is 16384, a window 16384 pixels
        // wide is not given a texture by this test.
        return !_plan.node->isForceCachingEnabled() && _frame.visitsCount <= 1 &&
               _args.time == _args.callerRenderTime && _plan.renderWindow.width() < maxSize &&
               _plan.renderWindow.height() < maxSize;
    }

    // ---- Outcome

    RenderRoIResultEnum conclude(RenderOutcomeEnum outcome) {
        if (outcome == eRenderOutcomeDone) return eRenderRoIResultOk;
        // Tested before the failures, so that an input or a plug-in that failed while the render
        // was being cancelled is reported as aborted, not as an error.
        if (outcome == eRenderOutcomeAborted || _effect.aborted()) {
            // A stroke paints over the cached images themselves, and has now done so in part.
            if (_frame.isDuringPaintStrokeCreation) _plan.node->removeAllImagesFromCache(false);
            return eRenderRoIResultAborted;
        }
        if (outcome == eRenderOutcomeInputFailed) return eRenderRoIResultFailed;
        // Optional OpenGL gets a second try in memory. With allowGPURender off,
        // isOptionalOpenGLWorthwhile() returns false, so the retry cannot end here again. The flag
        // has no say for an effect that needs OpenGL, which therefore goes on to the exception.
        if (outcome == eRenderOutcomeOutOfGPUMemory && _plan.useOpenGL() &&
            _frame.currentOpenGLSupport == ePluginOpenGLRenderSupportYes) {
            RenderRoIArgs inMemory = _args;
            inMemory.allowGPURender = false;
            return _effect.renderRoI(inMemory, &_output);
        }
        throw std::runtime_error("Rendering Failed");
    }

    RenderPlan _plan;
    EffectInstance& _effect;
    const RenderRoIArgs& _args;
    const ParallelRenderArgs& _frame;
    PlaneImagesMap& _output;
    std::optional<RenderRoIArgs> _handedOn;
};

/// Renders through the chain of times and views at which the effect hands its render on to itself, in a loop.
RenderRoIResultEnum renderFollowingItself(EffectInstance& effect, const RenderRoIArgs& args,
                                          const ParallelRenderArgs& frame, PlaneImagesMap& output) {
    SelfIdentityChain chain(effect, args.time, args.view);
    std::optional<RenderRoIArgs> next;
    for (;;) {
        std::optional<RenderRoIArgs> handedOn;
        {
            // The render keeps a reference to `*next`, so it must be destroyed before `next` is
            // overwritten. Hence its own scope, and the local that carries the new arguments out
            // of it.
            RoIRender render(effect, next ? *next : args, frame, output);
            const RenderRoIResultEnum result = render.run();
            if (!render.handedOn()) return result;
            handedOn = std::move(render.handedOn());
        }
        // A step that the chain refuses ends the render as failed instead of taking another turn.
        if (!chain.step(handedOn->time, handedOn->view)) return eRenderRoIResultFailed;
        next = std::move(handedOn);
    }
}

/// For a call that no ParallelRenderArgsSetter surrounds.
ParallelRenderArgsPtr makeDefaultFrameArgs(const Node& node, const RenderRoIArgs& args) {
    NodesWList outputs;
    node.getOutputs_mt_safe(outputs);
    auto frame = std::make_shared<ParallelRenderArgs>();
    frame->time = args.time;
    frame->view = args.view;
    frame->isRenderResponseToUserInteraction = true;
    frame->describeNode(node, static_cast<int>(outputs.size()));
    return frame;
}

}  // namespace

RenderRoIResultEnum EffectInstance::renderRoI(const RenderRoIArgs& args, PlaneImagesMap* outputPlanes) {
    if (args.requestedPlanes.empty() || args.roi.isNull()) return eRenderRoIResultOk;
    // A render clone passes the call on before thread-local arguments are looked up, so the lookup
    // happens on the owner.
    if (const EffectInstancePtr owner = _imp->renderCloneOwner.lock()) return owner->renderRoI(args, outputPlanes);
    // Only the outermost call that bypasses the cache creates the set. Requests copied from its
    // arguments, such as those of redirected(), share it and skip this branch.
    if (args.byPassCache && !args.droppedKeys) {
        RenderRoIArgs outermost = args;
        outermost.droppedKeys = std::make_shared<std::set<std::uint64_t>>();
        return renderRoI(outermost, outputPlanes);
    }
    if (const ParallelRenderArgsPtr frame = getParallelRenderArgsTLS()) {
        return renderFollowingItself(*this, args, *frame, *outputPlanes);
    }
    // Once the arguments are set, the same call made again finds them and takes the branch above.
    // The guard removes them even when the render throws.
    setParallelRenderArgsTLS(makeDefaultFrameArgs(*getNode(), args));
    const auto pop = qScopeGuard([this] { invalidateParallelRenderArgsTLS(); });
    return renderRoI(args, outputPlanes);
}

}  // namespace Ombrix
