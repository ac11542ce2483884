#include "engine/app/instance/WriterRenderQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/output/BlockingBackgroundRender.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderCallbacks.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/RenderWaits.h"
#include "engine/output/process/ProcessHandler.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFiles.h"

namespace Ombrix {

namespace {

using RenderWork = AppInstance::RenderWork;

FrameSequence framesOf(const RenderWork& work) {
    return {work.firstFrame, work.lastFrame, work.frameStep};
}

/// Renders side by side, and returns the outcomes that occurred.
std::set<RenderOutcomeEnum> renderAndWait(const std::vector<RenderWork>& works) {
    std::list<BlockingBackgroundRender> renders;
    for (const RenderWork& work : works) {
        renders.emplace_back(work.writer).start(work.useRenderStats, work.firstFrame, work.lastFrame, work.frameStep);
    }
    std::set<RenderOutcomeEnum> outcomes;
    for (BlockingBackgroundRender& render : renders) outcomes.insert(render.wait());
    return outcomes;
}

/// The movie writers that more than one range of the request names: each range would write the whole movie again,
/// over what the one before wrote.
std::set<const OutputEffectInstance*> moviesGivenSeveralRanges(const std::list<RenderWork>& request) {
    std::map<const OutputEffectInstance*, int> ranges;
    std::set<const OutputEffectInstance*> movies;
    for (const RenderWork& work : request) {
        if (canRender(*work.writer) && work.writer->isVideoWriter() && ++ranges[work.writer] > 1) {
            movies.insert(work.writer);
        }
    }
    return movies;
}

/// Why a blocking render of `writer` would never end, or nothing when it may wait for it, which `waits` then holds.
std::optional<QString> waitRefusal(const OutputEffectInstance& writer, RenderWaits& waits) {
    if (isRunningRenderCallbackOf(*writer.getNode())) {
        return AppInstance::tr("A callback of this writer's render cannot wait for another render of it.");
    }
    switch (waits.add(*writer.getRenderEngine())) {
        case RenderWaits::eVerdictOwnRender:
            return AppInstance::tr("A render of this writer cannot wait for another render of it.");
        case RenderWaits::eVerdictCycle:
            return AppInstance::tr("A render that this writer's render waits for cannot wait for it.");
        case RenderWaits::eVerdictAdded:
            break;
    }
    return std::nullopt;
}

QString sequenceNameOf(const OutputEffectInstance& writer) {
    if (writer.isDiskCacheEffect()) return AppInstance::tr("Caching");
    const auto filename = writer.getKnobByNameAndType<KnobStringBase>("filename");
    return filename ? QString::fromStdString(filename->getValue()) : QString();
}

/// Whether the render of `work`, whose range is settled, reaches a frame where its writer is not disabled. A range
/// given with no frame in it is left to the render, as for any writer.
bool rendersAFrame(const RenderWork& work) {
    if (!canRender(*work.writer)) return false;
    const NodePtr node = work.writer->getNode();
    if (!node->isDisabledStateTimeDependent() || work.firstFrame > work.lastFrame) return true;
    for (std::int64_t frame = work.firstFrame; frame <= work.lastFrame; frame += work.frameStep) {
        if (!node->isNodeDisabledAt(static_cast<double>(frame))) return true;
    }
    return false;
}

}  // namespace

bool canRender(const OutputEffectInstance& writer) {
    const NodePtr node = writer.getNode();
    // A switch that an expression or keys drive, or a lifetime, is read by the render at each frame it reaches: what
    // it says at the time line's frame tells nothing of the frames to render.
    return node && node->isActivated() && (node->isDisabledStateTimeDependent() || !node->isNodeDisabled());
}

OutputEffectInstance* findWriter(const AppInstance& app, const QString& name) {
    const auto fail = [](const QString& text) { return std::invalid_argument(text.toStdString()); };
    const NodePtr node = app.getNodeByFullySpecifiedName(name.toStdString());
    if (!node) {
        throw fail(
            AppInstance::tr("%1 does not belong to the project file. Please enter a valid Write node script-name.")
                .arg(name));
    }
    auto* writer = dynamic_cast<OutputEffectInstance*>(node->getEffectInstance().get());
    if (!writer || !node->isOutputNode()) {
        throw fail(AppInstance::tr("%1 is not an output node! It cannot render anything.").arg(name));
    }
    if (node->isEffectViewer()) {
        throw fail("Internal issue with the project loader...viewers should have been evicted from the project.");
    }
    return writer;
}

void appendRenderWork(OutputEffectInstance* writer, const std::list<FrameRange>& ranges, bool useRenderStats,
                      std::list<RenderWork>* request) {
    for (const FrameRange& range : ranges.empty() ? std::list<FrameRange>(1) : ranges) {
        request->push_back({writer, range.first, range.last, range.step, useRenderStats});
    }
}

/// The file that the processes of one request load. It is removed after the last of them, with the lock that one of
/// them took on it: a process that crashed or was killed could not remove its own.
class WriterRenderQueue::ProjectCopy {
public:
    ~ProjectCopy() {
        if (path.isEmpty()) return;
        QFile::remove(path);
        const QFileInfo copy(path);
        QFile::remove(LockFile::pathFor(copy.absolutePath(), copy.fileName()));
    }

    QString path;
};

bool WriterRenderQueue::start(bool blocking, const std::list<RenderWork>& request) {
    bool allAccepted = true;
    const std::set<const OutputEffectInstance*> splitMovies = moviesGivenSeveralRanges(request);
    for (const OutputEffectInstance* movie : splitMovies) {
        Dialogs::errorDialog(movie->getNode()->getFullyQualifiedName(),
                             AppInstance::tr("A movie is written whole by one render: give its writer one frame range, "
                                             "not a list.")
                                 .toStdString());
        allAccepted = false;
    }
    blocking |= appPTR->isBackground();
    // Outlives the blocking renders.
    RenderWaits waits;
    std::list<Item> items;
    // A request whose every writer is disabled renders nothing: said, and no success, so that a script or a farm
    // does not take it for frames written.
    std::vector<const OutputEffectInstance*> disabled;
    for (const RenderWork& work : request) {
        if (canRender(*work.writer)) {
            disabled.clear();
            break;
        }
        if (std::find(disabled.begin(), disabled.end(), work.writer) == disabled.end()) disabled.push_back(work.writer);
    }
    for (const OutputEffectInstance* writer : disabled) {
        const NodePtr node = writer->getNode();
        const QString name = node ? QString::fromStdString(node->getFullyQualifiedName()) : QString();
        Dialogs::errorDialog(node ? node->getLabel_mt_safe() : std::string(),
                             AppInstance::tr("%1 is disabled: it cannot render anything.").arg(name).toStdString());
    }
    if (!disabled.empty()) return false;
    for (RenderWork work : request) {
        if (!canRender(*work.writer) || splitMovies.count(work.writer)) continue;
        if (const std::optional<QString> refusal = blocking ? waitRefusal(*work.writer, waits) : std::nullopt) {
            Dialogs::errorDialog(work.writer->getNode()->getLabel_mt_safe(), refusal->toStdString());
            allAccepted = false;
            continue;
        }
        if (!settleRange(work)) {
            allAccepted = false;
        } else if (!rendersAFrame(work)) {
            // Its frames would all go by unwritten, and the render would still end as a success.
            Dialogs::errorDialog(work.writer->getNode()->getLabel_mt_safe(),
                                 AppInstance::tr("%1 is disabled at every frame of its range: it cannot render anything.")
                                     .arg(QString::fromStdString(work.writer->getNode()->getFullyQualifiedName()))
                                     .toStdString());
            allAccepted = false;
        } else {
            items.push_back({work, work.writer->shared_from_this(), {}, {}});
        }
    }
    if (items.empty()) return allAccepted;

    const Settings& settings = *appPTR->getCurrentSettings();
    if (!blocking && settings.isRenderInSeparatedProcessEnabled() && !prepareProcesses(items)) return false;
    for (const Item& item : items) announce(item);

    if (blocking) return renderBlocking(items) && allAccepted;
    if (settings.isRenderQueuingEnabled()) {
        _waiting.splice(_waiting.end(), items);
        if (_running.empty()) startNextWaiting();
    } else {
        for (const Item& item : items) {
            // A writer renders one sequence at a time: a render of one whose run here goes on waits for that run's
            // end, so that the end is not taken for its own.
            if (!item.process && isRunningHere(item.work.writer))
                _waiting.push_back(item);
            else
                startNow(item);
        }
    }
    return allAccepted;
}

bool WriterRenderQueue::settleRange(RenderWork& work) const {
    const NodePtr node = work.writer->getNode();
    double first = work.firstFrame;
    double last = work.lastFrame;
    const auto isUnbounded = [&] { return !(first > INT_MIN && last < INT_MAX); };
    if (isUnbounded()) work.writer->getFrameRange_public(work.writer->getHash(), &first, &last, true);
    if (isUnbounded()) _app.getFrameRange(&first, &last);
    if (first > last) {
        Dialogs::errorDialog(
            node->getLabel_mt_safe(),
            AppInstance::tr("First frame index in the sequence is greater than the last frame index.").toStdString());
        return false;
    }
    work.firstFrame = static_cast<int>(first);
    work.lastFrame = static_cast<int>(last);
    const bool hasStep = work.frameStep != INT_MIN && work.frameStep != INT_MAX;
    work.frameStep = hasStep ? std::max(work.frameStep, 1) : node->getFrameStepKnobValue();
    return true;
}

bool WriterRenderQueue::prepareProcesses(std::list<Item>& items) {
    const auto copy = std::make_shared<ProjectCopy>();
    const QString name = "RENDER_SAVE_" + QUuid::createUuid().toString(QUuid::Id128) + ".oxp";
    if (!_app.getProject()->saveProject_imp({}, name, true, false, &copy->path)) {
        Dialogs::errorDialog(AppInstance::tr("Render").toStdString(),
                             AppInstance::tr("The project could not be saved for the render process.").toStdString());
        return false;
    }
    for (Item& item : items) {
        // A range that no command line can express renders in this process.
        if (!ProcessHandler::canRender(framesOf(item.work))) continue;
        item.projectCopy = copy;
        item.process = std::make_shared<ProcessHandler>(copy->path, item.work.writer, framesOf(item.work));
        const auto onFinished = [this, process = item.process.get()] {
            finishFirst([process](const Item& running) { return running.process.get() == process; });
        };
        // Queued, because finishing may destroy the handler.
        connect(item.process.get(), &ProcessHandler::processFinished, this, onFinished, Qt::QueuedConnection);
    }
    return true;
}

void WriterRenderQueue::announce(const Item& item) const {
    const RenderWork& work = item.work;
    if (work.isRestart) {
        _app.notifyRenderRestarted(work.writer, item.process);
    } else {
        _app.notifyRenderStarted(sequenceNameOf(*work.writer), work.firstFrame, work.lastFrame, work.frameStep,
                                 !work.writer->isVideoWriter(), work.writer, item.process);
    }
}

bool WriterRenderQueue::renderBlocking(const std::list<Item>& items) {
    bool failed = false;
    // Each round renders the next range of every writer.
    for (auto remaining = items; !remaining.empty();) {
        if (appPTR->isTerminationRequested()) return false;
        std::vector<RenderWork> round;
        std::set<const OutputEffectInstance*> busy;
        remaining.remove_if([&](const Item& item) {
            const bool isFree = busy.insert(item.work.writer).second;
            if (isFree) round.push_back(item.work);
            return isFree;
        });
        const std::set<RenderOutcomeEnum> outcomes = renderAndWait(round);
        if (outcomes.count(eRenderOutcomeAborted)) return false;
        failed |= outcomes.count(eRenderOutcomeFailed) > 0;
    }
    return !failed;
}

void WriterRenderQueue::startNow(const Item& item) {
    _running.push_back(item);
    if (item.process) return item.process->startProcess();
    const RenderWork& work = item.work;
    connect(work.writer->getRenderEngine().get(), &RenderEngine::renderFinished, this,
            &WriterRenderQueue::onEngineFinished, Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    work.writer->renderFullSequence(false, work.useRenderStats, nullptr, work.firstFrame, work.lastFrame,
                                    work.frameStep);
}

void WriterRenderQueue::onEngineFinished() {
    finishFirst([engine = sender()](const Item& running) {
        return !running.process && running.work.writer->getRenderEngine().get() == engine;
    });
}

template <typename Predicate>
void WriterRenderQueue::finishFirst(const Predicate& isFinishedItem) {
    const auto finished = std::find_if(_running.begin(), _running.end(), isFinishedItem);
    if (finished != _running.end()) _running.erase(finished);
    // From the event loop: the end report of the run that finished may still be on its way to others that follow the
    // writer's engine, and what they receive while the next render waits is known not to be that render's.
    QMetaObject::invokeMethod(this, &WriterRenderQueue::startWaiting, Qt::QueuedConnection);
}

void WriterRenderQueue::startWaiting() {
    if (appPTR->getCurrentSettings()->isRenderQueuingEnabled()) {
        if (_running.empty()) startNextWaiting();
        return;
    }
    // Not queued: each waits only for its own writer.
    dropUnrenderable();
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        if (!it->process && isRunningHere(it->work.writer)) {
            ++it;
            continue;
        }
        const Item next = std::move(*it);
        it = _waiting.erase(it);
        startNow(next);
    }
}

bool WriterRenderQueue::isRunningHere(const OutputEffectInstance* writer) const {
    return std::any_of(_running.begin(), _running.end(),
                       [writer](const Item& item) { return !item.process && item.work.writer == writer; });
}

void WriterRenderQueue::dropUnrenderable() {
    std::list<Item> dropped;
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        const auto next = std::next(it);
        if (!it->process && !rendersAFrame(it->work)) dropped.splice(dropped.end(), _waiting, it);
        it = next;
    }
    // Told once the list holds what waits: whoever hears it may take another render of the writer off the list.
    for (const Item& item : dropped) _app.notifyRenderDropped(item.work.writer);
}

void WriterRenderQueue::startNextWaiting() {
    dropUnrenderable();
    if (_waiting.empty()) return;
    const Item next = std::move(_waiting.front());
    _waiting.pop_front();
    startNow(next);
}

bool WriterRenderQueue::isWaiting(const OutputEffectInstance* writer) const {
    return std::any_of(_waiting.begin(), _waiting.end(),
                       [writer](const Item& item) { return item.work.writer == writer; });
}

bool WriterRenderQueue::isWaitingOrRunning(const OutputEffectInstance* writer) const {
    return isWaiting(writer) || std::any_of(_running.begin(), _running.end(), [writer](const Item& item) {
               return item.work.writer == writer;
           });
}

void WriterRenderQueue::removeWaiting(const OutputEffectInstance* writer) {
    const auto found = std::find_if(_waiting.begin(), _waiting.end(),
                                    [writer](const Item& item) { return item.work.writer == writer; });
    if (found != _waiting.end()) _waiting.erase(found);
}

}  // namespace Ombrix
