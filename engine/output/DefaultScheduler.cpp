#include "engine/output/DefaultScheduler.h"

#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderCallbacks.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/process/ChannelMessages.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/render/RenderStats.h"

namespace Ombrix {

namespace {

/// All of the effect's image, in the planes that it produces. Nothing when it has no image.
std::optional<RenderRoIArgs> wholeImageOf(EffectInstance& effect, std::uint64_t hash, int time, ViewIdx view) {
    RenderRoIArgs args;
    const StatusEnum status =
        effect.getRegionOfDefinition_public(hash, time, RenderScale{1., 1.}, view, &args.preComputedRoD);
    if (status == eStatusFailed || args.preComputedRoD.isNull()) return std::nullopt;

    args.callerRenderTime = args.time = time;
    args.view = view;
    args.preComputedRoD.toPixelEnclosing(0u, effect.getAspectRatio(-1), &args.roi);
    args.bitDepth = effect.getBitDepth(-1);
    args.caller = &effect;
    const ComponentsNeededPtr planes = effect.getComponentsNeededAndProduced_public(hash, time, view);
    const auto produced = planes->neededComponents.find(-1);
    if (produced == planes->neededComponents.end() || produced->second.empty()) return std::nullopt;
    args.requestedPlanes = produced->second;
    return args;
}

/// The errors that the nodes of the tree above `root` hold, and the inputs that they need and lack, one line each,
/// led by their names. An input that is connected to a node that hands on no image (a group without an output, a
/// precomp without its output node) names that node. `root` goes by the name of `rootShownAs`, the node that the user
/// knows.
std::string errorsAbove(const NodePtr& root, const NodePtr& rootShownAs) {
    std::string errors;
    for (const NodePtr& node : reachableFrom<NodePtr>({root}, renderInputsOf)) {
        QString text;
        int type = eMessageTypeInfo;
        node->getPersistentMessage(&text, &type);
        if (type == eMessageTypeError && !text.isEmpty()) errors += '\n' + text.toStdString();

        const EffectInstancePtr effect = node->getEffectInstance();
        const std::vector<NodePtr> inputs = renderInputsOf(node);
        for (int i = 0; effect && i < static_cast<int>(inputs.size()); ++i) {
            if (inputs[i] || effect->isInputOptional(i)) continue;
            const NodePtr silent = redirectionDeadEnd(node->getRealInput(i), ConnectionCopy::Render);
            errors += '\n' + (node == root ? rootShownAs : node)->getFullyQualifiedName() +
                      (silent ? ": " + silent->getFullyQualifiedName() + ", at its input " + node->getInputLabel(i) +
                                    ", gives no image"
                              : ": nothing is connected to its input " + node->getInputLabel(i));
        }
    }
    return errors;
}

}  // namespace

DefaultScheduler::DefaultScheduler(RenderEngine* engine, const OutputEffectInstancePtr& output)
    : OutputSchedulerThread(engine, output) {
    engine->setPlaybackMode(ePlaybackModeOnce);
}

void DefaultScheduler::aboutToStartRender() {
    const OutputEffectInstancePtr output = getOutput();
    {
        const std::lock_guard lock(_reportedMutex);
        _reported.clear();
    }
    if (appPTR->isBackground()) {
        announce(tr(" ==> Rendering started"), ChannelMessages::kRenderStarted);
    } else {
        output->setKnobsFrozen(true);
    }
    output->onSequenceRenderStarted();
    if (const CallbackError error = runBeforeRenderCallback(*output->getNode())) notifyRenderFailure(*error);
}

void DefaultScheduler::onRenderStopped(RenderOutcomeEnum outcome) {
    const OutputEffectInstancePtr output = getOutput();
    if (outcome == eRenderOutcomeAborted) handleRenderFailure(kRenderAbortedMessage);
    if (!appPTR->isBackground()) output->setKnobsFrozen(false);
    // The channel hears of every end, with its reason; the terminal, which has seen the error, hears of a success only.
    const QString reason = outcome == eRenderOutcomeFinished ? QString() : output->getRenderStopReason();
    announce(tr(" ==> Rendering finished"), ChannelMessages::renderStopped(reason), outcome == eRenderOutcomeFinished);
    // Its error has reached the script editor, and the frames are what they are.
    runAfterRenderCallback(*output->getNode(), outcome != eRenderOutcomeFinished);
}

void DefaultScheduler::announce(const QString& event, const QString& channelMessage, bool print) const {
    appPTR->writeToOutputPipe(QString::fromStdString(getOutput()->getScriptName_mt_safe()) + event, channelMessage,
                              print);
}

void DefaultScheduler::handleRenderFailure(const std::string& message) {
    // A writer that has no encoder fails for that very reason, so its own node stands for the tree.
    const OutputEffectInstancePtr output = getOutput();
    const NodePtr embedded = output->getEmbeddedNode();
    // An abort that an edit of the graph made tells which edit. A switch turned on under the render stops its next
    // frame, with no edit told.
    QString stopReason = output->getRenderStopReason();
    const NodePtr writer = output->getNode();
    if (stopReason.isEmpty() && writer && writer->isNodeDisabled() && !writer->isDisabledStateTimeDependent()) {
        stopReason = tr("Stopped: the writer was disabled while it rendered.");
    }
    const bool aborted = message == kRenderAbortedMessage;
    const std::string reasons = aborted ? (stopReason.isEmpty() ? std::string() : ". " + stopReason.toStdString())
                                        : errorsAbove(embedded ? embedded : output->getNode(), output->getNode());
    // Whoever shows the end of the render tells why: for a failure, the errors of the nodes (a write error among
    // them, one a line) when they hold any, the failure's own text otherwise.
    if (aborted) {
        output->setRenderStopReason(stopReason);
    } else {
        output->setRenderStopReason(QString::fromStdString(reasons.empty() ? message : reasons.substr(1)));
    }
    if (!appPTR->isBackground()) return;
    // The terminal has seen the nodes' errors go by among the progress lines; the failure names them again as
    // its reasons, on the stream that scripts watch.
    const std::string text = message + reasons + '\n';
    // Under the lock, so that two different failures never mix their lines.
    const std::lock_guard lock(_reportedMutex);
    if (_reported.insert(text).second) std::cerr << text << std::flush;
}

BufferedFrames DefaultScheduler::renderFrame(int time, const RenderRequest& request) {
    const OutputEffectInstancePtr output = getOutput();
    if (const CallbackError error = runBeforeFrameRenderCallback(*output->getNode(), time)) {
        notifyRenderFailure(*error);
        return {};
    }

    for (const ViewIdx& view : request.views) {
        const RenderStatsPtr stats = request.enableRenderStats ? std::make_shared<RenderStats>(true) : nullptr;
        const RenderRoIResultEnum result = renderView(*output, time, view, stats);
        if (result == eRenderRoIResultOk) {
            notifyFrameRendered(time, view, &view == &request.views.back(), stats);
            continue;
        }
        // What goes wrong in a run that is being stopped is no news.
        if (!isRunStopped())
            notifyRenderFailure(result == eRenderRoIResultAborted ? kRenderAbortedMessage : kRenderFailedMessage);
        break;
    }
    return {};
}

RenderRoIResultEnum DefaultScheduler::renderView(OutputEffectInstance& output, int time, ViewIdx view,
                                                 const RenderStatsPtr& stats) {
    const EffectInstancePtr effect = output.getEffectToRender();
    const NodePtr root = effect->getNode();
    const auto abortInfo = std::make_shared<AbortableRenderInfo>(true, 0);
    AbortableThread::current().setAbortInfo(false, abortInfo, effect);
    if (isRunStopped()) return eRenderRoIResultAborted;

    const RenderingFlagSetter rendering(root);
    const TimeLinePtr timeline = output.getApp()->getTimeLine();
    ParallelRenderArgsSetter frameArgs(time, view, false, true, abortInfo, root, 0, timeline.get(), nullptr, false,
                                       false, stats);

    const std::optional<RenderRoIArgs> args = wholeImageOf(*effect, effect->getRenderHash(), time, view);
    FrameRequestMap requests;
    if (!args ||
        EffectInstance::computeRequestPass(time, view, 0, args->preComputedRoD, root, requests) == eStatusFailed) {
        return eRenderRoIResultFailed;
    }
    frameArgs.updateNodesRequest(requests);

    PlaneImagesMap images;
    return effect->renderRoI(*args, &images);
}

void DefaultScheduler::onFrameRendered(int time) {
    const OutputEffectInstancePtr output = getOutput();
    if (!output->isWriter()) return;
    if (const CallbackError error = runAfterFrameRenderCallback(*output->getNode(), time)) notifyRenderFailure(*error);
}

}  // namespace Ombrix
