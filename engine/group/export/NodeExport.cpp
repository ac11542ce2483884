/*
 * Writes a node graph as Python, one collection at a time, starting from the variable `group`. For
 * a level, NodeExporter creates the nodes, going into a nested plain group as soon as its node
 * exists, and then writes connections and links, which need both ends to be there. Nodes are named
 * by short variables while their level is written; a link that leaves its level is put aside and
 * written at the very end through paths that start at `group`. The variable `lastNode` holds the
 * node whose settings are being written.
 */
#include "engine/group/export/NodeExport.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "engine/app/PluginIds.h"
#include "engine/group/CollectionText.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/export/KnobLinkExport.h"
#include "engine/group/export/KnobValueExport.h"
#include "engine/group/export/ScriptWriter.h"
#include "engine/group/export/UserKnobExport.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

using namespace PythonLiteral;

const QString kRootVariable = "group";

QString scriptNameOf(const Node& node) {
    return QString::fromStdString(node.getScriptName_mt_safe());
}

/// Any other kind of group builds its contents itself when it is created.
NodeGroup* plainGroupOf(const Node& node) {
    // Null also tells callers that the node's contents are not to be written and that its
    // parameters belong in writeNode().
    return node.getPluginID() == kPluginIdGroup ? node.isEffectGroup() : nullptr;
}

/// Shapes come last, since they may follow other nodes.
NodesList exportedNodesOf(const NodeCollection& collection) {
    // Viewers, nodes outside the project and the children of a multi-instance node are dropped,
    // and since they then get no variable, connections to them drop out as well.
    NodesList nodes;
    collection.getActiveNodes(&nodes);
    nodes.remove_if([](const NodePtr& node) {
        return node->getPluginID() == kPluginIdViewer || !node->isPartOfProject() || node->getParentMultiInstance();
    });
    // The partition is stable, so within the two halves the nodes keep the collection's order.
    std::stable_partition(nodes.begin(), nodes.end(),
                          [](const NodePtr& node) { return !node->isRotoNode() && !node->isRotoPaintingNode(); });
    return nodes;
}

// With `evenWithoutOne`, a node that reports no colour still gets a setColor call; a group's own
// section passes false and leaves the colour alone.
void writeColor(const Node& node, bool evenWithoutOne, ScriptWriter& script) {
    double r = 0, g = 0, b = 0;
    if (node.getColor(&r, &g, &b) || evenWithoutOne)
        script.call("lastNode.setColor", {shortReal(r), shortReal(g), shortReal(b)});
}

void writeAppearance(const Node& node, ScriptWriter& script) {
    script.call("lastNode.setLabel", {escapeString(node.getLabel_mt_safe())});
    double x = 0, y = 0;
    node.getPosition(&x, &y);
    script.call("lastNode.setPosition", {wholeReal(x), wholeReal(y)});
    node.getSize(&x, &y);
    script.call("lastNode.setSize", {wholeReal(x), wholeReal(y)});
    writeColor(node, true, script);
}

void writeUserPlanes(const Node& node, ScriptWriter& script) {
    std::list<ImagePlaneDesc> planes;
    node.getUserCreatedComponents(&planes);
    for (const ImagePlaneDesc& plane : planes) {
        QStringList channels;
        for (const std::string& channel : plane.getChannels()) channels << escapeString(channel);
        script.call("lastNode.addUserPlane", {escapeString(plane.getPlaneLabel()), '[' + channels.join(',') + ']'});
    }
}

// Expects `lastNode` to be bound to this node. User parameters are passed over in the loop because
// exportUserPages() has to create them first, and shapes follow through the roto context. Tracks
// are reported to the writer as left out instead of being written.
void writeParameters(const Node& node, ScriptWriter& script) {
    for (const KnobIPtr& knob : node.getKnobs()) {
        if (!knob->getIsPersistent() || knob->isUserKnob() || knob->getName().empty()) continue;
        if (exportKnobValues(knob, call("lastNode.getParam", {escapeString(knob->getName())}), script))
            script.emptyLine();
    }
    exportUserPages(node, script);

    if (const auto shapes = node.getRotoContextI()) shapes->exportToPython(script);
    NodesList instances;
    node.getChildrenMultiInstance(&instances);
    if (!instances.empty() || node.getTrackerContextI())
        script.leaveOut(CollectionText::tr("the tracks of %1").arg(scriptNameOf(node)));
}

class NodeExporter {
public:
    explicit NodeExporter(ScriptWriter& script) : _script(script) {}

    // A collection that is not a group, or a group without a node, has no parameters of its own to
    // write, and a link to it finds no path. The far links must come last, when `_paths` is
    // complete and the nodes it names have been created.
    void run(const NodeCollection& root) {
        const auto* group = dynamic_cast<const NodeGroup*>(&root);
        const NodePtr groupNode = group ? group->getNode() : nullptr;
        if (groupNode) _paths[groupNode] = kRootVariable;
        writeLevel(root, groupNode, kRootVariable, kRootVariable);
        writeFarLinks();
    }

private:
    /// The variables that name the nodes of one collection, and its group.
    using Variables = std::unordered_map<NodePtr, QString>;

    // The order of the steps matters: the group's own parameters, then the nodes with their nested
    // levels, then connections, then links. The group's node is entered in `variables` as well, so
    // a link from an inner node to a parameter of its group counts as being on the level.
    void writeLevel(const NodeCollection& collection, const NodePtr& groupNode, const QString& groupVariable,
                    const QString& groupPath) {
        _script.line("# Create all nodes in the group");
        _script.emptyLine();
        Variables variables;
        if (groupNode) {
            variables[groupNode] = groupVariable;
            writeGroupParameters(*groupNode, groupVariable);
        }

        NodesList nodes = exportedNodesOf(collection);
        for (const NodePtr& node : nodes) {
            // On the root level a node Blur1 gets the variable groupBlur1 and the path
            // group.getNode("Blur1"). Inside a nested Group1 they are groupgroupBlur1 and
            // group.getNode("Group1").getNode("Blur1").
            const QString variable = variables[node] = claim(groupVariable + scriptNameOf(*node));
            const QString path = _paths[node] = call(groupPath + ".getNode", {escapeString(scriptNameOf(*node))});
            writeNode(*node, variable, groupVariable);
            if (const NodeGroup* nested = plainGroupOf(*node)) {
                const QString nestedVariable = claim(groupVariable + kRootVariable);
                _script.line(nestedVariable + " = " + variable);
                writeLevel(*nested, node, nestedVariable, path);
                // The recursive call leaves this name claimed, since it spares its own group's
                // variable. Releasing it here lets the next nested group on this level use it
                // again.
                _taken.erase(nestedVariable);
                _script.emptyLine();
            }
        }

        _script.line("# Now that all nodes are created we can connect them together, restore expressions");
        if (writeConnections(nodes, variables)) _script.emptyLine();
        // By now nested levels are complete, but a parameter linked into one of them still waits,
        // because their variables are not in this level's map.
        if (writeLinks(nodes, variables)) _script.emptyLine();
        // The links of a nested group's own parameters are written with the level that holds it.
        if (groupNode && groupVariable == kRootVariable) writeLinks({groupNode}, variables);

        // Nothing refers to them once the level is written, so a later level may use the same names.
        for (const auto& [node, variable] : variables) {
            // The group's variable belongs to the caller, which goes on using it or releases it
            // itself.
            if (node != groupNode) _taken.erase(variable);
        }
    }

    /// The name, or the name followed by the first free number, so that no variable in use changes meaning: a node
    /// called groupBlur1 beside a nested group that holds a Blur1 would otherwise share a variable with it.
    QString claim(const QString& name) {
        // If groupBlur1 is taken, the next tries are groupBlur1_2 and groupBlur1_3. The name is
        // reserved before it is returned, so two claims in a row cannot give the same one.
        QString variable = name;
        for (int number = 2; _taken.count(variable) != 0; ++number) variable = name + '_' + QString::number(number);
        _taken.insert(variable);
        return variable;
    }

    // Binds `lastNode` to the group that already exists, so that writeParameters() serves it just
    // as it serves a newly created node.
    void writeGroupParameters(const Node& groupNode, const QString& groupVariable) {
        _script.line("# Create the parameters of the group node the same way we did for all internal nodes");
        _script.line("lastNode = " + groupVariable);
        writeColor(groupNode, false, _script);
        writeParameters(groupNode, _script);
        _script.line("del lastNode");
        _script.emptyLine();
    }

    void writeNode(const Node& node, const QString& variable, const QString& groupVariable) {
        const QString name = escapeString(scriptNameOf(node));
        _script.line("# Start of node " + name);
        _script.call("lastNode = app.createNode",
                     {escapeString(node.getPluginID()), integer(node.getMajorVersion()), groupVariable});
        if (node.getPluginID() != kPluginIdOutput) _script.call("lastNode.setScriptName", {name});
        writeAppearance(node, _script);
        writeUserPlanes(node, _script);
        // The node's lasting variable is bound before `lastNode` is deleted; connections and links
        // refer to the node through it.
        _script.line(variable + " = lastNode");
        _script.emptyLine();
        // Those of a plain group open its own section.
        if (!plainGroupOf(node)) writeParameters(node, _script);
        _script.line("del lastNode");
        _script.line("# End of node " + name);
        _script.emptyLine();
    }

    // Inputs are looked up among this level's variables. An unconnected input gives a null node,
    // which is not in the map, and is skipped like an input from a node that is not exported.
    bool writeConnections(const NodesList& nodes, const Variables& variables) {
        bool wroteAny = false;
        for (const NodePtr& node : nodes) {
            for (int inputNb = 0; inputNb < node->getNInputs(); ++inputNb) {
                const auto input = variables.find(node->getRealInput(inputNb));
                if (input == variables.end()) continue;
                _script.call(variables.at(node) + ".connectInput", {integer(inputNb), input->second});
                wroteAny = true;
            }
        }
        return wroteAny;
    }

    /// A parameter with a master on another level waits until the whole graph exists.
    bool writeLinks(const NodesList& nodes, const Variables& variables) {
        // A master without a node, such as a project parameter, is not found here either. It goes
        // to the far links, where the missing path raises the error.
        const auto isOnLevel = [&](const KnobIPtr& master) { return variables.count(nodeOfKnob(*master)) != 0; };
        bool wroteAny = false;
        for (const NodePtr& node : nodes) {
            // Shapes are made with their node's parameters; their expressions and links may reach any node.
            KnobsVec knobs = node->getKnobs();
            if (const auto shapes = node->getRotoContextI()) {
                const KnobsVec own = shapes->getExportedItemsKnobs();
                knobs.insert(knobs.end(), own.begin(), own.end());
            }
            for (const KnobIPtr& knob : knobs) {
                const KnobsVec masters = mastersOf(*knob);
                // Without masters the test holds, so a parameter that has just an expression is
                // written on its level. One master elsewhere defers the whole parameter, including
                // its expressions and its links within the level, so nothing is written twice.
                if (std::all_of(masters.begin(), masters.end(), isOnLevel)) {
                    wroteAny |= exportKnobLinks(
                        *knob, [&](const NodePtr& of) { return variables.at(of); }, _script);
                } else {
                    _farLinks.push_back(knob);
                }
            }
        }
        return wroteAny;
    }

    // The levels' variables may have been given to other nodes by now, so both the parameter's own
    // node and its masters are reached by path. A node with no path was not created by the script;
    // the exception names the parameter that is linked to it.
    void writeFarLinks() {
        for (const KnobIPtr& knob : _farLinks) {
            const auto pathOf = [&](const NodePtr& node) {
                const auto path = _paths.find(node);
                if (path != _paths.end()) return path->second;
                throw std::logic_error("exportKnobLinks: " + qualifiedNameOfKnob(*knob) +
                                       " is linked to a parameter outside the exported nodes");
            };
            exportKnobLinks(*knob, pathOf, _script);
        }
    }

    ScriptWriter& _script;
    /// The variables that hold a node or a group while the level that defines them is written.
    std::unordered_set<QString> _taken{kRootVariable};
    /// The expression that reaches each node from the root, whichever level is being written.
    Variables _paths;
    // Filled by writeLinks() across the levels and emptied into the script once, by
    // writeFarLinks().
    KnobsVec _farLinks;
};

}  // namespace

// A fresh exporter for each call, so names, paths and waiting links do not carry over.
void exportNodes(const NodeCollection& collection, ScriptWriter& script) {
    NodeExporter(script).run(collection);
}

}  // namespace Ombrix
