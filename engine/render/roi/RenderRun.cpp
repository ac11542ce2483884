/*
 * Renders a list of rectangles for one effect, with all that its thread safety calls for around
 * them. Control goes inwards through layers: a borrowed instance, a lock, the OpenGL context, the
 * sequence actions and at last the rectangles, and the layers are undone in reverse order. A
 * per-thread count of plug-in locks keeps renders nested on the same thread from spreading over
 * others. Once a rectangle ends in anything but done, those not yet begun are skipped.
 */
#include "engine/render/roi/RenderRun.h"

#include <QScopeGuard>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/gl/OSGLContext.h"
#include "engine/base/threading/FlagSetter.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/render/roi/RectRenderer.h"

namespace Ombrix {

namespace {

thread_local int pluginLocksHeld = 0;

/// Runs `work`, then `finish` even when `work` throws. Unlike a destructor, `finish` may throw too.
template <typename Work, typename Finish>
RenderOutcomeEnum runThenFinish(Work work, Finish finish) {
    RenderOutcomeEnum outcome;
    try {
        outcome = work();
    } catch (...) {
        finish();
        throw;
    }
    const RenderOutcomeEnum finished = finish();
    // A failure of the work hides one of the finish: aborted work whose finish fails still gives
    // aborted, while work that is done and then fails to finish gives failed.
    return outcome == eRenderOutcomeDone ? finished : outcome;
}

class RenderRun {
public:
    RenderRun(const RenderPlan& plan, EffectInstance& instance, const PlaneImagesMap& planes,
              const std::vector<RectToRender>& rects)
        : _plan(plan), _instance(instance), _planes(planes), _rects(rects) {}

    RenderOutcomeEnum run() {
        if (!_plan.useOpenGL()) return renderSequence();

        // Declared first, so that the context stays bound until the effect has detached from it.
        // If attaching fails, detachContext() is not called.
        const ScopedGLContext binding(*_plan.glContext, _plan.frame.abortInfo.lock());
        const RenderOutcomeEnum attached =
            outcomeOfAction(_instance.attachOpenGLContext_public(_plan.glContext, &_glContextData));
        if (attached != eRenderOutcomeDone) return attached;
        return runThenFinish([this] { return renderSequence(); }, [this] { return detachContext(); });
    }

private:
    /// An effect that renders concurrently keeps its data for the context's next render.
    RenderOutcomeEnum detachContext() {
        if (_glContextData->hasTakenLock) _instance.dettachOpenGLContext_public(_plan.glContext, _glContextData);
        return eRenderOutcomeDone;
    }

    RenderOutcomeEnum renderSequence() {
        // The scheduler brackets the whole range of a sequential writer itself.
        if (_instance.isWriter() &&
            _plan.node->getCurrentSequentialRenderSupport() != eSequentialPreferenceNotSequential) {
            return renderRects();
        }
        return runThenFinish(
            [this] {
                const StatusEnum status =
                    _instance.beginSequenceRender_public(sequenceArgs(1., !appPTR->isBackground()));
                return status == eStatusFailed ? eRenderOutcomeFailed : renderRects();
            },
            [this] {
                const StatusEnum status = _instance.endSequenceRender_public(sequenceArgs(1., false));
                return status == eStatusFailed ? eRenderOutcomeFailed : eRenderOutcomeDone;
            });
    }

    SequenceRenderArgs sequenceArgs(double step, bool interactive) const {
        SequenceRenderArgs args;
        args.first = args.last = _plan.args.time;
        args.step = step;
        args.interactive = interactive;
        args.scale = _plan.mappedScale();
        args.isSequentialRender = _plan.isSequentialForEffect();
        args.isRenderResponseToUserInteraction = _plan.answersUserForEffect();
        args.draftMode = _plan.frame.isDraftRender;
        args.view = _plan.args.view;
        args.isOpenGLRender = _plan.useOpenGL();
        args.glContextData = _glContextData;
        return args;
    }

    bool spreadsOverThreads() const {
        if (_rects.size() < 2 || _plan.frame.currentThreadSafety != eRenderSafetyFullySafeFrame || _plan.useOpenGL()) {
            return false;
        }
        const int threadsPreference = appPTR->getCurrentSettings()->getNumberOfThreads();
        // A recursive lock lets only its owning thread in again. If this thread held one and
        // waited for helpers, a helper that needed the same plug-in would block forever, so the
        // rectangles are then rendered without helpers.
        return threadsPreference != 1 && threadsPreference != -1 && !threadHoldsPluginLock();
    }

    RenderOutcomeEnum renderRects() const {
        // One renderer serves all the threads, so its render() must allow concurrent calls.
        const RectRenderer renderer(_plan, _instance, _planes, _glContextData);
        std::atomic<RenderOutcomeEnum> outcome{eRenderOutcomeDone};
        parallelFor(
            static_cast<int>(_rects.size()),
            [&](int index) {
                if (outcome != eRenderOutcomeDone) return;
                RenderOutcomeEnum done = eRenderOutcomeDone;
                // The exchange succeeds only while the outcome is still done, so the first bad
                // outcome stored wins: if one rectangle is aborted and another fails later, the
                // result stays aborted.
                outcome.compare_exchange_strong(done, renderer.render(_rects[index]));
            },
            spreadsOverThreads() ? 0 : 1);
        return outcome;
    }

    const RenderPlan& _plan;
    EffectInstance& _instance;
    const PlaneImagesMap& _planes;
    const std::vector<RectToRender>& _rects;
    OpenGLContextEffectDataPtr _glContextData;
};

bool needsOwnInstance(const RenderPlan& plan) {
    const RenderSafetyEnum safety = plan.frame.currentThreadSafety;
    // With OpenGL, even an effect that is otherwise safe for concurrent renders gets an instance
    // of its own, unless it supports concurrent OpenGL renders. An unsafe effect relies on the
    // lock instead.
    return safety == eRenderSafetyInstanceSafe ||
           (plan.useOpenGL() && safety != eRenderSafetyUnsafe && !plan.effect.supportsConcurrentOpenGLRenders());
}

std::unique_lock<std::recursive_mutex> lockForRender(const RenderPlan& plan) {
    const RenderSafetyEnum safety = plan.frame.currentThreadSafety;
    if (safety != eRenderSafetyUnsafe && safety != eRenderSafetyInstanceSafe) return {};
    // An unsafe effect takes the plug-in's lock, or the node's mutex when the plug-in has none. An
    // instance-safe effect takes the node's mutex, and all others get an empty lock that holds
    // nothing.
    std::recursive_mutex* pluginLock =
        safety == eRenderSafetyUnsafe ? plan.node->getPlugin()->getPluginLock() : nullptr;
    return std::unique_lock(pluginLock ? *pluginLock : plan.node->getRenderInstancesSharedMutex());
}

void announceRender(const RenderPlan& plan) {
    if (RenderStats* stats = plan.profiler()) {
        const ComponentsNeededPtr planes =
            plan.effect.getComponentsNeededAndProduced_public(plan.frame.nodeHash, plan.args.time, plan.args.view);
        stats->setGlobalRenderInfosForNode(plan.node, plan.rod, plan.outputPremult, planes->processChannels,
                                           plan.frame.tilesSupported, !plan.renderFullScaleThenDownscale(),
                                           plan.mappedLevel);
    }
    if (plan.effect.isReader() && !isMainThread()) {
        plan.app->getProject()->setOrAddProjectFormat(Format(plan.effect.getOutputFormat(), plan.par));
    }
}

}  // namespace

RenderOutcomeEnum renderRoIInternal(const RenderPlan& plan, const PlaneImagesMap& planes,
                                    const std::vector<RectToRender>& rects) {
    announceRender(plan);
    const EffectInstancePtr lent = needsOwnInstance(plan) ? plan.effect.getOrCreateRenderInstance() : nullptr;
    // Created before the lock and so destroyed after it: the instance is given back only once the
    // lock has been released.
    const auto giveBack = qScopeGuard([&] { plan.effect.releaseRenderInstance(lent); });

    const auto lock = lockForRender(plan);
    std::optional<FlagIncrementer> pluginLockCount;
    if (plan.frame.currentThreadSafety == eRenderSafetyUnsafe) pluginLockCount.emplace(&pluginLocksHeld);
    // Asked after the wait for the lock, during which the render may have been cancelled.
    if (plan.effect.aborted()) return eRenderOutcomeAborted;

    const EffectInstance::NotifyRenderingStarted_RAII notice(plan.node);
    return RenderRun(plan, lent ? *lent : plan.effect, planes, rects).run();
}

bool threadHoldsPluginLock() {
    return pluginLocksHeld > 0;
}

}  // namespace Ombrix
