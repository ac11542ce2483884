/*
 * Queues the frame ranges asked of an output effect and gives them to its render engine one at a
 * time. A range is checked, queued, and launched at once if it is alone; when it ends, the
 * engine's callback takes it off the queue, tells its controller and launches the next. One mutex
 * covers the queue and the stop reason. It is released before the engine, a controller or a
 * signal's listeners are called, since these may come back here. The rest forwards to the engine,
 * picks the effect that writes, and prepares the output directory and the statistics reports.
 */
#include "engine/output/OutputEffectInstance.h"

#include <QDir>
#include <climits>
#include <iostream>
#include <system_error>

#include "engine/app/AppInstance.h"
#include "engine/base/sequences/FileNameContent.h"
#include "engine/base/sequences/FilePattern.h"
#include "engine/base/system/AtomicFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/node/Node.h"
#include "engine/output/BlockingBackgroundRender.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/SequenceChecks.h"
#include "engine/output/StatsReport.h"
#include "engine/project/Project.h"

namespace Ombrix {

OutputEffectInstance::OutputEffectInstance(const NodePtr& node) : EffectInstance(node) {}

// The queue, the stop reason and the mutex are not copied: a clone begins with empty ones of its
// own.
OutputEffectInstance::OutputEffectInstance(const OutputEffectInstance& other)
    : EffectInstance(other), _engine(other._engine) {}

OutputEffectInstance::~OutputEffectInstance() = default;

// Kept out of the constructor, where shared_from_this() has no owner yet and an override of
// createRenderEngine() would not be reached.
void OutputEffectInstance::initializeData() {
    _engine = createRenderEngine();
}

RenderEnginePtr OutputEffectInstance::createRenderEngine() {
    return std::make_shared<RenderEngine>(std::static_pointer_cast<OutputEffectInstance>(shared_from_this()));
}

void OutputEffectInstance::renderCurrentFrame(bool canAbort) {
    if (_engine) _engine->renderCurrentFrame(getApp()->isRenderStatsActionChecked(), canAbort);
}

void OutputEffectInstance::renderCurrentFrameWithRenderStats(bool canAbort) {
    if (_engine) _engine->renderCurrentFrame(true, canAbort);
}

bool OutputEffectInstance::isSequentialRenderBeingAborted() const {
    return _engine && _engine->isSequentialRenderBeingAborted();
}

bool OutputEffectInstance::isDoingSequentialRender() const {
    return _engine && _engine->isDoingSequentialRender();
}

void OutputEffectInstance::abortOwnRenders(bool autoRestart) {
    if (!_engine) return;
    if (autoRestart) {
        _engine->abortRenderingAutoRestart();
    } else {
        _engine->abortRenderingNoRestart(false);
    }
}

void OutputEffectInstance::setRenderStopReason(const QString& reason) {
    // Asked before the lock is taken, so that the engine is not called with the mutex held.
    if (!isDoingSequentialRender()) return;
    const std::lock_guard lock(_requestsMutex);
    if (_stopReason.isEmpty()) _stopReason = reason;
}

QString OutputEffectInstance::getRenderStopReason() const {
    const std::lock_guard lock(_requestsMutex);
    return _stopReason;
}

bool OutputEffectInstance::ifInfiniteclipRectToProjectDefault(RectD* rect) const {
    const AppInstancePtr app = getApp();
    if (!app || !app->getProject()) return false;
    Format format;
    app->getProject()->getProjectDefaultFormat(&format);

    const RectD before = *rect;
    // An edge at or past the limits of int counts as infinite. With a format from 0 to 1920, an x1
    // of INT_MIN becomes 0, while a finite x2 of 500 stays.
    if (rect->x1 <= INT_MIN) rect->x1 = format.x1;
    if (rect->y1 <= INT_MIN) rect->y1 = format.y1;
    if (rect->x2 >= INT_MAX) rect->x2 = format.x2;
    if (rect->y2 >= INT_MAX) rect->y2 = format.y2;
    return *rect != before;
}

EffectInstancePtr OutputEffectInstance::getEffectToRender() {
    if (const NodePtr embedded = getEmbeddedNode()) return embedded->getEffectInstance();
    // When the scheduler asks, this exception ends the run as failed, with this text as the
    // message.
    if (getNode()->isEffectGroup()) {
        throw std::runtime_error(tr("%1 has no writer: give it a file name that a plug-in can write.")
                                     .arg(QString::fromStdString(getScriptName_mt_safe()))
                                     .toStdString());
    }
    return shared_from_this();
}

// Ranges

void OutputEffectInstance::renderFullSequence(bool /*isBlocking*/, bool enableRenderStats,
                                              BlockingBackgroundRender* renderController, int first, int last,
                                              int frameStep) {
    const bool mayAsk = renderController == nullptr;
    const std::optional<std::vector<ViewIdx>> views = chooseViewsToRender(*this, mayAsk);
    if (!views || !confirmFilePattern(*this, first, last, mayAsk)) {
        {
            // Whoever shows this end would otherwise tell the reason of the range before.
            const std::lock_guard lock(_requestsMutex);
            // While requests are queued, the reason belongs to the range under way and must stay.
            if (_requests.empty()) _stopReason.clear();
        }
        Q_EMIT _engine->renderFinished(1);
        return;
    }

    const RenderSequenceArgs args{renderController, *views, {first, last, frameStep}, enableRenderStats};
    {
        const std::lock_guard lock(_requestsMutex);
        _requests.push_back(args);
        // The front entry is the range being rendered, so a second one waits until
        // notifyRenderFinished() launches it. As the size is read under the lock that covered the
        // push, two callers cannot both find themselves first.
        if (_requests.size() > 1) return;
    }
    launchRenderSequence(args);
}

void OutputEffectInstance::launchRenderSequence(const RenderSequenceArgs& args) {
    {
        const std::lock_guard lock(_requestsMutex);
        _stopReason.clear();
    }
    createWriterPath();
    // Holds the effect weakly: a request that waits in the scheduler does not keep it alive, and
    // an end told after its death does nothing.
    const auto onEnded = [weakSelf = weak_from_this()](RenderOutcomeEnum outcome, bool hasRun) {
        if (const EffectInstancePtr self = weakSelf.lock())
            static_cast<OutputEffectInstance&>(*self).notifyRenderFinished(outcome, hasRun);
    };
    _engine->renderFrameRange(
        {args.frames, eRenderDirectionForward, args.viewsToRender, args.enableRenderStats, onEnded});
}

void OutputEffectInstance::notifyRenderFinished(RenderOutcomeEnum outcome, bool hasRun) {
    // A run that took place has had this signal from the scheduler already; a dropped one has not,
    // and its caller still counts on one.
    if (!hasRun) Q_EMIT _engine->renderFinished(1);

    std::unique_lock lock(_requestsMutex);
    BlockingBackgroundRender* const controller = _requests.front().renderController;
    // Taken off only after the end was signalled: a range that a listener asks for during the
    // signal finds the queue occupied, waits, and is launched below.
    _requests.pop_front();
    const std::optional<RenderSequenceArgs> next = _requests.empty() ? std::nullopt : std::optional(_requests.front());
    lock.unlock();

    if (controller) controller->notifyFinished(outcome);
    if (next) launchRenderSequence(*next);
}

/// A directory that cannot be made is reported by the writer, when it fails to write there. So is one whose name
/// changes from file to file, which only the writer can make.
void OutputEffectInstance::createWriterPath() {
    const auto file = getKnobByNameAndType<KnobStringBase>("filename");
    const AppInstancePtr app = getApp();
    if (!file || !app) return;
    std::string pattern = file->getValue();
    app->getProject()->canonicalizePath(pattern);
    const std::string directory = FileSequences::removePath(pattern);
    // For /out/shot.####.exr the directory is made; for /out/%V/shot.exr it is not, because its
    // name holds a %.
    if (!directory.empty() && directory.find_first_of("#%") == std::string::npos)
        QDir().mkpath(QString::fromStdString(directory));
}

void OutputEffectInstance::reportStats(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats) {
    const auto file = getKnobByNameAndType<KnobOutputFile>("filename");
    if (!file) {
        std::cout
            << tr("Cannot write render statistics file: %1 does not seem to have a parameter named \"filename\" to "
                  "determine the location where to write the stats file.")
                   .arg(QString::fromStdString(getScriptName_mt_safe()))
                   .toStdString();
        return;
    }

    const ProjectPtr project = getApp()->getProject();
    std::string path = FileSequences::fileNameFromPatternKeepingUnknownFields(
        file->getValue(0, view), project->getProjectViewNames(), time, view);
    project->canonicalizePath(path);

    // Written beside and renamed, so that a render killed while writing leaves the previous report whole.
    try {
        replaceFileAtomically(statsReportPath(path),
                              [&](std::ostream& report) { writeStatsReport(report, wallTime, stats); });
    } catch (const std::system_error&) {
        // The error goes no further, so a frame does not fail for want of its report.
        std::cout << tr("Failure to write render statistics file.").toStdString() << std::endl;
    }
}

}  // namespace Ombrix
