/*
 * Rebuilds a collection from saved records in two passes. createLevel() creates the nodes of one
 * list, descends into groups, connects the inputs, and then appends the level to _levels. Once the
 * whole tree stands, run() walks _levels to restore masters and parameter links. A node that
 * cannot be restored does not end the run: fail() logs it and makes the result false, and the next
 * one is tried. A stop is checked for between steps during which events may run, and abandons the
 * rest.
 */
#include "engine/group/CollectionRestore.h"

#include <QDateTime>
#include <unordered_set>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/CollectionText.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/PyPlugResolver.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

void log(const QString& message) {
    appPTR->writeToErrorLog_mt_safe(CollectionText::tr("Project"), QDateTime::currentDateTime(), message);
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

/// Null for the project.
NodePtr nodeOf(const NodeCollectionPtr& collection) {
    const auto* group = dynamic_cast<const NodeGroup*>(collection.get());
    return group ? group->getNode() : nullptr;
}

// Viewers left out in background mode do not count as lost, so run() can still return true.
bool isSkipped(const NodeSerialization& record) {
    return appPTR->isBackground() && (record.pluginID == kPluginIdViewer || record.pluginID == "Viewer");
}

CreateNodeArgs quietCreation(const std::string& pluginID, const NodeCollectionPtr& collection) {
    CreateNodeArgs args(pluginID, collection);
    args.setProperty(kCreateNodeArgsPropSilent, true);
    args.setProperty(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty(kCreateNodeArgsPropAddUndoRedoCommand, false);
    args.setProperty(kCreateNodeArgsPropAllowNonUserCreatablePlugins, true);
    return args;
}

/// Makes a link that the file records. A group whose output node was deleted refuses new links, but keeps those it
/// had when it was saved.
void restoreLink(const NodeCollection& collection, int inputNumber, const std::string& inputName, const NodePtr& node) {
    const NodePtr input = collection.getNodeByName(inputName);
    if (!input || NodeCollection::connectNodes(inputNumber, input, node)) return;
    // Only this one refusal is overridden, by connecting on the node itself; after any other
    // refusal the input stays unconnected.
    if (node->canConnectInput(input, inputNumber) == eConnectInputStatusGroupWithoutOutput)
        node->connectInput(input, inputNumber);
}

void connectInputs(const NodePtr& node, const NodeSerialization& record, const NodeCollection& collection) {
    // Old projects list the inputs by number, those of OpenFX nodes from the last to the first.
    const int count = record.oldInputs.size();
    // With three saved inputs on an OpenFX node, entry 0 goes to input 2, entry 1 to input 1 and
    // entry 2 to input 0.
    for (int i = 0; i < count; ++i)
        restoreLink(collection, node->isOpenFXNode() ? count - 1 - i : i, record.oldInputs[i], node);

    for (const auto& [label, inputName] : record.inputs) {
        if (inputName.empty()) continue;
        // The label is looked up on the node as it is now, so the link survives a change in the
        // order of the inputs.
        const int inputNumber = node->getInputNumberFromLabel(label);
        if (inputNumber == -1) {
            log(CollectionText::tr("Could not find input named %1").arg(text(label)));
        } else {
            restoreLink(collection, inputNumber, inputName, node);
        }
    }
}

}  // namespace

bool CollectionRestore::run(const Records& records, const NodeCollectionPtr& collection) {
    createLevel(records, collection);
    // What was made before the stop went with the project it was made in: nothing is connected or linked by name
    // into the one that took its place.
    if (isStopped()) return false;
    for (const Level& level : _levels) {
        for (const Restored& restored : level.nodes) restoreMaster(restored);
        restoreKnobLinks(level);
    }
    return _isComplete;
}

// Calls itself for the contents of groups and for lists of instances. A return on a stop leaves
// the level out of _levels, which run() does not read in that case.
void CollectionRestore::createLevel(const Records& records, const NodeCollectionPtr& collection) {
    const NodePtr groupNode = nodeOf(collection);
    const QString groupName = groupNode ? text(groupNode->getLabel()) : CollectionText::tr("top-level");
    _app.updateProjectLoadStatus(CollectionText::tr("Creating nodes in group: %1").arg(groupName));

    std::unordered_set<std::string> savedNames;
    for (const NodeSerializationPtr& record : records) savedNames.insert(record->scriptName);

    Level level{collection, {}};
    std::vector<Restored> missingParents;
    std::vector<const Records*> instanceLists;
    for (const NodeSerializationPtr& record : records) {
        if (isStopped()) return;
        if (isSkipped(*record)) continue;
        const std::string& parentName = record->multiInstanceParentName;
        // The parent may also be in the collection already, as it is for the instance lists
        // created after this loop, whose own records do not name it.
        if (!parentName.empty() && savedNames.count(parentName) == 0 && !collection->getNodeByName(parentName)) {
            if (const NodePtr parent = createMissingParent(*record, collection)) missingParents.push_back({parent, record.get()});
            // Making the parent may let events through as well.
            if (isStopped()) return;
        }

        const NodeSource source = resolveNodeSource(*record, _decisions);
        const NodePtr node = createNode(record, source, collection);
        // createNode() has already reported the loss. The saved children are skipped along with
        // their node.
        if (!node) continue;
        level.nodes.push_back({node, record.get()});
        // With a script as the source, the saved children are not created from the record.
        if (source.usesScript || record->children.empty()) continue;
        if (NodeGroup* group = node->isEffectGroup()) {
            // The pointer shares ownership with the effect while pointing at its collection, so a
            // level kept in _levels also keeps the group's effect alive.
            createLevel(record->children, NodeCollectionPtr(node->getEffectInstance(), group));
        } else {
            instanceLists.push_back(&record->children);
        }
    }
    // Children of a node that is not a group go into this same collection, as levels of their own,
    // after every record of this list has had its turn.
    for (const Records* instances : instanceLists) createLevel(*instances, collection);

    // The status may let events through too.
    _app.updateProjectLoadStatus(CollectionText::tr("Restoring graph links in group: %1").arg(groupName));
    if (isStopped()) return;
    // Inputs are found by name in this collection, so connecting waits until all its nodes exist:
    // a record may name a node listed after it.
    for (const auto& [node, record] : level.nodes) {
        // An instance is tied to its parent here and does not get the inputs in its record.
        if (record->multiInstanceParentName.empty()) {
            connectInputs(node, *record, *collection);
        } else {
            node->fetchParentMultiInstancePointer();
        }
    }
    for (const auto& [parent, childRecord] : missingParents) connectInputs(parent, *childRecord, *collection);
    _levels.push_back(std::move(level));
}

NodePtr CollectionRestore::createNode(const NodeSerializationPtr& record, const NodeSource& source,
                                      const NodeCollectionPtr& collection) {
    // The saved version is asked for only when the node does not come from a script.
    const int major = source.usesScript ? -1 : record->pluginMajorVersion;
    const int minor = source.usesScript ? -1 : record->pluginMinorVersion;
    CreateNodeArgs args = quietCreation(source.pluginID, collection);
    args.setPropertyN<int>(kCreateNodeArgsPropPluginVersion, {major, minor});
    args.setProperty(kCreateNodeArgsPropNodeSerialization, record);
    args.setProperty(kCreateNodeArgsPropMultiInstanceParentName, record->multiInstanceParentName);

    const NodePtr node = _app.createNode(args);
    if (!node) {
        fail(CollectionText::tr("ERROR: The node %1 version %2.%3 was found in the script but does not exist in the loaded plug-ins.")
                 .arg(text(source.pluginID), QString::number(major), QString::number(minor)));
    } else if (record->pythonModule.empty()) {
        // The version saved for a Python plug-in is its script's, and says nothing about the group that stands in for it.
        checkVersion(*node, *record);
    }
    return node;
}

// The parent gets the child's plug-in and, afterwards, exactly the name that the child asks for.
// On null the child is still created, without a parent made for it.
NodePtr CollectionRestore::createMissingParent(const NodeSerialization& child, const NodeCollectionPtr& collection) {
    CreateNodeArgs args = quietCreation(child.pluginID, collection);
    const NodePtr parent = _app.createNode(args);
    if (parent) parent->setScriptName_no_error_check(child.multiInstanceParentName);
    return parent;
}

// Only the major version counts: a node saved with 2.1 passes when loaded as 2.4, but is reported
// when loaded as 3.0. When the plug-in identifier itself differs from the saved one, the numbers
// belong to different plug-ins and are not compared. The node is kept in either case.
void CollectionRestore::checkVersion(const Node& node, const NodeSerialization& record) {
    const Plugin* plugin = node.getPlugin();
    if (!plugin || plugin->getMajorVersion() == record.pluginMajorVersion || node.getPluginID() != record.pluginID) return;
    fail(CollectionText::tr("WARNING: The node %1 (%2) version %3.%4 was found in the script but was loaded with version %5.%6 instead.")
             .arg(text(record.scriptName), text(record.pluginID), QString::number(record.pluginMajorVersion),
                  QString::number(record.pluginMinorVersion), QString::number(plugin->getMajorVersion()),
                  QString::number(plugin->getMinorVersion())));
}

void CollectionRestore::restoreMaster(const Restored& restored) {
    const NodeSerialization& record = *restored.record;
    if (record.masterNodeName.empty() || !record.multiInstanceParentName.empty()) return;
    // The name is a full path resolved from the application, so the master may sit in another
    // group, even one created after this node.
    const NodePtr master = _app.getNodeByFullySpecifiedName(record.masterNodeName);
    // A clone follows another node of its own plug-in: a damaged file may name the node itself, which would then be
    // a clone of nothing, or a node of another kind.
    if (master && master != restored.node && master->getPluginID() == restored.node->getPluginID() &&
        master->getEffectInstance()) {
        restored.node->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), true);
    } else {
        fail(CollectionText::tr("Cannot restore the link between %1 and %2.").arg(text(record.scriptName), text(record.masterNodeName)));
    }
}

void CollectionRestore::restoreKnobLinks(const Level& level) {
    // This list is a copy, so adding the group node does not change the collection. It is added so
    // that a parameter inside a group can follow one on the group itself.
    NodesList reachable = level.collection->getNodes();
    if (const NodePtr groupNode = nodeOf(level.collection)) reachable.push_back(groupNode);
    for (const auto& [node, record] : level.nodes) node->restoreKnobsLinks(*record, reachable, {});
}

// Without a callback the restore cannot be stopped. After the first yes the callback is not asked
// again.
bool CollectionRestore::isStopped() {
    if (!_isStopped && _stopped) _isStopped = _stopped();
    return _isStopped;
}

void CollectionRestore::fail(const QString& message) {
    log(message);
    _isComplete = false;
}

}  // namespace Ombrix
