#pragma once

#include <mutex>
#include <vector>

#include "engine/effect/BuiltinEffect.h"
#include "engine/group/PrecompKnobs.h"

class QFileInfo;

namespace Ombrix {

/// Another project as a node. That project lives in an application instance of its own, without a GUI. The node renders
/// nothing itself: whatever is connected to it reads getOutputNode() instead.
class PrecompNode : public BuiltinEffect<EffectInstance> {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<PrecompNode>(node); }

    explicit PrecompNode(const NodePtr& node);
    /// Asks the instance to quit.
    ~PrecompNode() override;

    /// With "preRender" on, the reader of what the chosen writer rendered; otherwise the project's node that
    /// "outputNode" names. Null when there is none. Any thread.
    NodePtr getOutputNode() const;
    NodePtr getPrecompOutputNode() const override { return getOutputNode(); }
    /// Appends the nodes at which the project's trees start. Any thread.
    void getPrecompInputs(NodesList* nodes) const;
    /// Null once it is gone.
    AppInstancePtr getPrecompApp() const { return _precompApp.lock(); }

    int getNInputs() const override { return 0; }
    void initializeKnobs() override;
    void onKnobsLoaded() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;

private:
    std::string projectFilePath() const;
    void reloadProject(bool selectFirstWriter);
    /// False when the load failed and emptied the project; true also when another project took its place meanwhile.
    bool loadSubProject(Project& project, const QFileInfo& file);
    void adoptNodes(const NodesList& nodes);
    void listWriters(const NodesList& nodes, bool selectFirstWriter);
    void refreshOutputNode();
    void refreshKnobsVisibility();
    /// In a run without a window, says why and fails the run; elsewhere does nothing.
    void failRun(const QString& reason);
    /// Fails the run for a project named by `path` that did not load at all.
    void failRunWithout(const QString& path);
    /// Fails the run, once a load, when the project in use lost nodes or links loading.
    void failRunIfIncomplete();

    NodePtr selectedWriter() const;
    NodePtr readNode() const;
    void destroyReadNode();
    void createReadNode();
    void setReadNodeErrorChoice();
    void setFirstAndLastFrame();
    void mirrorReadNodeMessage();

    void launchPreRender();
    void onPreRenderFinished();

    PrecompKnobs _knobs;
    AppInstanceWPtr _precompApp;
    QMetaObject::Connection _preRenderEnd;
    /// The project's file while the last load of it lost some of its nodes or links and no run was failed for it.
    QString _incompleteFile;

    /// Guards the three below, and is never held while a node is called.
    mutable std::mutex _nodesMutex;
    std::vector<NodeWPtr> _precompInputs;
    NodePtr _readNode;
    NodePtr _outputNode;
};

}  // namespace Ombrix
