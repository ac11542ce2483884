// What an effect knows about the render that the calling thread runs.

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

// The thread's own data outlives these calls, so plain pointers into it are safe.

/// Null when no setter of this thread gives the effect frame arguments.
ParallelRenderArgs* frameArgsOf(const EffectInstance& effect) {
    // Arguments that this thread already holds win. Only when there are none does the setter get a
    // chance to hand over those that wait.
    auto tls = effect.implementation().tlsData->getTLSData();
    if (ParallelRenderArgs* frame = tls ? tls->currentFrameArgs() : nullptr) return frame;
    if (!ParallelRenderArgsSetter::giveWaitingArguments()) return nullptr;
    // Fetched anew, because the first call may have found no data for this thread at all, and
    // handing over the arguments can have created it.
    tls = effect.implementation().tlsData->getTLSData();
    return tls ? tls->currentFrameArgs() : nullptr;
}

// Null outside a render action. Unlike frameArgsOf() it does not ask the setter for waiting
// arguments.
RenderArgs* renderArgsOf(const EffectInstance& effect) {
    const auto tls = effect.implementation().tlsData->getTLSData();
    return tls && tls->currentRenderArgs ? &*tls->currentRenderArgs : nullptr;
}

// Two sets of rules. A render that answers no user action stops when its own record is aborted or
// when the sequential render of its tree root is being aborted; a null argument just drops its
// half of the test, and two nulls give false.
bool isRenderAborted(bool answersUser, const AbortableRenderInfo* abortInfo, const EffectInstance* treeRoot) {
    if (!answersUser) {
        return (abortInfo && abortInfo->isAborted()) || (treeRoot && treeRoot->isSequentialRenderBeingAborted());
    }
    // Without a record that allows aborting, an interactive render runs to its end, even while
    // playback is on.
    if (!abortInfo || !abortInfo->canAbort()) return false;
    // An interactive render gives way to playback.
    return abortInfo->isAborted() || (treeRoot && treeRoot->isDoingSequentialRender());
}

}  // namespace

// The arguments form a stack for each effect and thread, so a nested render hides those of the
// outer one until invalidateParallelRenderArgsTLS() takes them off. Each push needs one such call
// on the same thread.
void EffectInstance::setParallelRenderArgsTLS(const ParallelRenderArgsPtr& args) {
    _imp->tlsData->getOrCreateTLSData()->frameArgs.push_back(args);
}

void EffectInstance::invalidateParallelRenderArgsTLS() {
    const auto tls = _imp->tlsData->getTLSData();
    if (!tls || tls->frameArgs.empty()) return;
    // The list of nodes lives in the entry on top, so the walk over it has to finish before that
    // entry is popped.
    for (const NodePtr& node : tls->frameArgs.back()->rotoPaintNodes) {
        if (const EffectInstancePtr effect = node->getEffectInstance()) effect->invalidateParallelRenderArgsTLS();
    }
    tls->frameArgs.pop_back();
}

// The same two-step lookup as in frameArgsOf(), but the caller gets shared ownership and can keep
// the arguments after they leave the stack.
ParallelRenderArgsPtr EffectInstance::getParallelRenderArgsTLS() const {
    auto tls = _imp->tlsData->getTLSData();
    if (tls && !tls->frameArgs.empty()) return tls->frameArgs.back();
    if (!ParallelRenderArgsSetter::giveWaitingArguments()) return nullptr;
    tls = _imp->tlsData->getTLSData();
    return tls && !tls->frameArgs.empty() ? tls->frameArgs.back() : nullptr;
}

void EffectInstance::setNodeRequestThreadLocal(const NodeFrameRequestPtr& request) {
    // Without frame arguments the request is dropped silently. With them, its hash replaces the
    // node's own in getRenderHash().
    if (ParallelRenderArgs* frame = frameArgsOf(*this)) frame->request = request;
}

void EffectInstance::setDuringPaintStrokeCreationThreadLocal(bool duringPaintStroke) {
    if (ParallelRenderArgs* frame = frameArgsOf(*this)) frame->isDuringPaintStrokeCreation = duringPaintStroke;
}

void EffectInstance::updateThreadLocalRenderTime(double time) {
    RenderArgs* render = renderArgsOf(*this);
    // Changes what getCurrentTime() answers but not the frame's time: with a frame at 10 and an
    // update to 12.5, getCurrentTime() gives 12.5 and getFrameRenderArgsCurrentTime() still 10.
    if (render && !isMainThread()) render->time = time;
}

bool EffectInstance::aborted() const {
    // The frame's own record comes first: the thread's may be that of an outer or an earlier render.
    if (const ParallelRenderArgs* frame = frameArgsOf(*this); frame && frame->treeRoot) {
        // The temporaries made by lock() and getEffectInstance() live until the call returns,
        // which keeps the raw pointers valid.
        return isRenderAborted(frame->isRenderResponseToUserInteraction, frame->abortInfo.lock().get(),
                               frame->treeRoot->getEffectInstance().get());
    }
    bool answersUser = false;
    AbortableRenderInfoPtr abortInfo;
    EffectInstancePtr treeRoot;
    // The left operand fills the three locals that the right one reads, so their order matters. A
    // thread without a record counts as not aborted.
    return AbortableThread::current().getAbortInfo(&answersUser, &abortInfo, &treeRoot) &&
           isRenderAborted(answersUser, abortInfo.get(), treeRoot.get());
}

std::uint64_t EffectInstance::getRenderHash() const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    if (!frame) return getHash();
    return frame->request ? frame->request->renderHash : frame->nodeHash;
}

double EffectInstance::getCurrentTime() const {
    // From the most specific to the least: the time of the running action, that of the frame, then
    // the timeline.
    if (const auto tls = _imp->tlsData->getTLSData(); tls && tls->currentRenderArgs)
        return tls->currentRenderArgs->time;
    if (const ParallelRenderArgs* frame = frameArgsOf(*this)) return frame->time;
    return getTimelineFrame();
}

ViewIdx EffectInstance::getCurrentView() const {
    const RenderArgs* render = renderArgsOf(*this);
    return render ? render->view : getFrameRenderArgsCurrentView();
}

int EffectInstance::getFrameRenderArgsCurrentTime() const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    return frame ? saturateToInt(frame->time) : getTimelineFrame();
}

ViewIdx EffectInstance::getFrameRenderArgsCurrentView() const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    return frame ? frame->view : ViewIdx(0);
}

bool EffectInstance::isDuringPaintStrokeCreationThreadLocal() const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    return frame ? frame->isDuringPaintStrokeCreation : getNode()->isDuringPaintStrokeCreation();
}

OSGLContextPtr EffectInstance::getThreadLocalOpenGLContext() const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    // The context is held weakly, so null means either no frame arguments or a context that is
    // already gone.
    return frame ? frame->openGLContext.lock() : nullptr;
}

bool EffectInstance::getThreadLocalRotoPaintTreeNodes(NodesList* nodes) const {
    const ParallelRenderArgs* frame = frameArgsOf(*this);
    if (frame) *nodes = frame->rotoPaintNodes;
    return frame != nullptr;
}

bool EffectInstance::getThreadLocalRenderedPlanes(PlanesToRenderMap* planes, ImagePlaneDesc* planeBeingRendered,
                                                  RectI* renderWindow) const {
    const RenderArgs* render = renderArgsOf(*this);
    // On false the three outputs keep what the caller had in them.
    if (!render) return false;
    *planes = render->outputPlanes;
    *planeBeingRendered = render->outputPlaneBeingRendered;
    *renderWindow = render->renderWindow;
    return true;
}

bool EffectInstance::getThreadLocalNeededComponents(NeededComponentsMapPtr* components) const {
    const RenderArgs* render = renderArgsOf(*this);
    if (render) *components = render->componentsNeeded;
    return render != nullptr;
}

void EffectInstance::incrementRecursionLevel() {
    ++_imp->tlsData->getOrCreateTLSData()->actionRecursionLevel;
}

void EffectInstance::decrementRecursionLevel() {
    // Does not create thread data, unlike the increment: the count belongs to one thread, so both
    // calls of a pair must run on the same one.
    if (const auto tls = _imp->tlsData->getTLSData()) --tls->actionRecursionLevel;
}

int EffectInstance::getRecursionLevel() const {
    const auto tls = _imp->tlsData->getTLSData();
    return tls ? tls->actionRecursionLevel : 0;
}

}  // namespace Ombrix
