#pragma once

#include <QObject>
#include <list>

#include "engine/app/AppInstance.h"

namespace Ombrix {

/// False for a writer that is disabled or no longer in the graph. A disable switch that an expression or keys drive,
/// or a lifetime, its own or that of a node around it, is left to the frames of each render.
bool canRender(const OutputEffectInstance& writer);
/// Throws std::invalid_argument unless the fully qualified name is that of an output node other than a viewer.
OutputEffectInstance* findWriter(const AppInstance& app, const QString& name);
/// One render for each range, or one over the writer's own when there is none.
void appendRenderWork(OutputEffectInstance* writer, const std::list<FrameRange>& ranges, bool useRenderStats,
                      std::list<AppInstance::RenderWork>* request);

/// Starts the sequence renders of one application instance: blocking, at once or in turn; here or in another process.
/// Main thread.
class WriterRenderQueue : public QObject {
public:
    explicit WriterRenderQueue(AppInstance& app) : _app(app) {}

    /// See AppInstance::startWritersRendering().
    bool start(bool blocking, const std::list<AppInstance::RenderWork>& request);
    void removeWaiting(const OutputEffectInstance* writer);
    bool isWaiting(const OutputEffectInstance* writer) const;
    /// Whether a render of the writer waits, or runs here or in another process.
    bool isWaitingOrRunning(const OutputEffectInstance* writer) const;

private:
    class ProjectCopy;

    struct Item {
        /// With its range and step settled.
        AppInstance::RenderWork work;
        /// Keeps `work.writer` alive.
        EffectInstancePtr effect;
        /// Both null for a render in this process.
        std::shared_ptr<ProjectCopy> projectCopy;
        ProcessHandlerPtr process;
    };

    bool settleRange(AppInstance::RenderWork& work) const;
    bool prepareProcesses(std::list<Item>& items);
    void announce(const Item& item) const;
    bool renderBlocking(const std::list<Item>& items);
    void startNow(const Item& item);
    void onEngineFinished();
    template <typename Predicate>
    void finishFirst(const Predicate& isFinishedItem);
    void startNextWaiting();
    /// Drops the waiting renders in this process whose writer cannot render any more, and tells of each.
    void dropUnrenderable();
    /// The renders that may start now that one has ended.
    void startWaiting();
    /// Whether a render of the writer runs in this process.
    bool isRunningHere(const OutputEffectInstance* writer) const;

    AppInstance& _app;
    std::list<Item> _waiting;
    std::list<Item> _running;
};

}  // namespace Ombrix
