#pragma once

#include <list>

#include <QString>
#include <QStringList>

#include "engine/EngineFwd.h"
#include "engine/scripting/Group.h"
#include "engine/scripting/NodeCreationProperty.h"

namespace Scripting {

class Effect;
class ImageLayer;
class Param;

/// A script's handle on one open project (an application instance); its `Group` part is the project's top level.
/// Holds the instance weakly: once it is gone queries answer 0, false, empty or null and changes do nothing, but for
/// getAppID(), which keeps answering the instance's own identifier: no other instance ever takes it.
/// Nodes made here get no undo entry, no opened panel and no automatic connection, and report errors without
/// dialogs. Every handle returned is new and owned by the caller.
class App : public Group {
public:
    explicit App(const Ombrix::AppInstancePtr& instance);
    ~App() override;

    int getAppID() const;
    Ombrix::AppInstancePtr getInternalApp() const;
    /// The collection of an `App` (its project) or of a group `Effect`; this project for anything else.
    Ombrix::NodeCollectionPtr getCollectionFromGroup(Group* group) const;

    /// Null when no node was made. A property of `props` that cannot be set is reported on the script output and
    /// skipped.
    Effect* createNode(const QString& pluginID, int majorVersion = -1, Group* group = nullptr,
                       const NodeCreationPropertyMap& props = NodeCreationPropertyMap()) const;
    Effect* createReader(const QString& filename, Group* group = nullptr,
                         const NodeCreationPropertyMap& props = NodeCreationPropertyMap()) const;
    Effect* createWriter(const QString& filename, Group* group = nullptr,
                         const NodeCreationPropertyMap& props = NodeCreationPropertyMap()) const;

    int timelineGetTime() const;
    int timelineGetLeftBound() const;
    int timelineGetRightBound() const;

    /// Renders a writer; INT_MIN and INT_MAX stand for its own range and step. Blocks in background mode; the
    /// interpreter lock is released meanwhile. Throws std::runtime_error when a render that was waited for fails, or
    /// one cannot start, or naming a node that is gone. "Invalid write node" on standard error for anything else
    /// but a writer.
    void render(Effect* writeNode, int firstFrame, int lastFrame, int frameStep = 1);
    /// Several writers in one request, the lists read in step; a missing step is INT_MIN. When one entry is not a
    /// writer, or the lists differ in length, nothing renders.
    void render(const std::list<Effect*>& effects, const std::list<int>& firstFrames, const std::list<int>& lastFrames,
                const std::list<int>& frameSteps);

    /// Null when the project has no such parameter, or scripts have no class for it.
    Param* getProjectParam(const QString& name) const;
    void writeToScriptEditor(const QString& message);
    /// A text the project cannot read is echoed to the script output.
    void addFormat(const QString& formatSpec);
    /// False when the file could not be written.
    bool saveTempProject(const QString& filename);
    bool saveProject(const QString& filename);
    bool saveProjectAs(const QString& filename);
    /// The instance that holds the loaded project, or null when it could not be loaded.
    App* loadProject(const QString& filename);
    bool resetProject();
    bool closeProject();
    App* newProject();
    QStringList getViewNames() const;
    void addProjectLayer(const ImageLayer& layer);

protected:
    /// With `forceBlocking` the call waits for the renders also in the interface.
    void renderInternal(bool forceBlocking, Effect* writeNode, int firstFrame, int lastFrame, int frameStep);
    void renderInternal(bool forceBlocking, const std::list<Effect*>& effects, const std::list<int>& firstFrames,
                        const std::list<int>& lastFrames, const std::list<int>& frameSteps);

private:
    const Ombrix::AppInstanceWPtr _instance;
    const int _appID;
};

}  // namespace Scripting
