/*
 * Rewrites the file paths held in the parameters of a collection's active nodes, either when the
 * project path changes or when a path variable is renamed. Both entry points gather the nodes
 * first and leave the choice of parameters to `rewritePaths`.
 */
#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/project/PathVariables.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

/// Offers `rewrite` the value of each parameter that holds text without being a plain string, and stores what it changed.
template <typename Rewrite>
void rewritePaths(const Node& node, Rewrite rewrite) {
    for (const KnobIPtr& knob : node.getKnobs()) {
        auto* text = dynamic_cast<Knob<std::string>*>(knob.get());
        if (!text || dynamic_cast<KnobString*>(text)) continue;
        std::string path = text->getValue();
        // `path` is a copy, so a parameter that `rewrite` leaves alone is never set and sees no
        // change.
        if (rewrite(path)) text->setValue(path);
    }
}

}  // namespace

void NodeCollection::fixRelativeFilePaths(const std::string& projectPathName, const std::string& newProjectPath,
                                          bool blockEval) {
    const AppInstancePtr app = getApplication();
    if (!app) return;
    const ProjectPtr project = app->getProject();

    NodesList nodes;
    getActiveNodesExpandGroups(&nodes);
    for (const NodePtr& node : nodes) {
        // Lives until the end of the iteration, so it spans the changes to one node's parameters.
        const ScopedChanges changes(node->getEffectInstance().get(), blockEval);
        rewritePaths(*node,
                     [&](std::string& path) { return project->fixFilePath(projectPathName, newProjectPath, path); });
    }
}

void NodeCollection::fixPathName(const std::string& oldName, const std::string& newName) {
    if (!getApplication()) return;
    NodesList nodes;
    getActiveNodesExpandGroups(&nodes);
    for (const NodePtr& node : nodes) {
        // The replacement is the new name in brackets: "Shots" is passed on as "[Shots]".
        rewritePaths(*node, [&](std::string& path) { return PathVariables::expand(oldName, '[' + newName + ']', path); });
    }
}

}  // namespace Ombrix
