/*
 * Chooses and checks the script names of a collection's nodes and finds nodes by name or by dotted
 * path. Lookups and free numbers come from the node registry, while the rules on what a name may
 * be are applied here and refused by exception. A path is resolved one name at a time, each nested
 * group resolving the rest of it.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/group/NodeCollection.h"
#include "engine/group/CollectionText.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/NodeRegistry.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"

namespace Ombrix {

namespace {

[[noreturn]] void refuseName(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

NodePtr findInstance(const Node& parent, const std::string& name) {
    NodesList children;
    parent.getChildrenMultiInstance(&children);
    const auto child = std::find_if(children.begin(), children.end(),
                                    [&](const NodePtr& node) { return node->getScriptName_mt_safe() == name; });
    return child == children.end() ? nullptr : *child;
}

}  // namespace

// With base "Blur", `appendDigit` alone gives the first free of "Blur1", "Blur2" and so on.
// Together with `errorIfExists` it tries "Blur1" only, and without `appendDigit` it tries "Blur"
// itself; both throw when the name is taken. An activated node other than `node` makes a name
// taken.
void NodeCollection::checkNodeName(const Node* node, const std::string& baseName, bool appendDigit, bool errorIfExists,
                                   std::string* nodeName) const {
    const std::string base = Python::makeNameScriptFriendly(baseName);
    if (base.empty()) refuseName(CollectionText::tr("Invalid script-name."));
    if (isParameterName(base)) {
        refuseName(CollectionText::tr("A node within a group cannot have the same script-name (%1) as a parameter on the group for "
                      "scripting purposes.")
                       .arg(QString::fromStdString(base)));
    }

    if (appendDigit && !errorIfExists) {
        *nodeName = _nodes->firstFreeName(base, node);
        return;
    }
    *nodeName = appendDigit ? base + '1' : base;
    if (checkIfNodeNameExists(*nodeName, node)) {
        refuseName(CollectionText::tr("A node with the script-name %1 already exists.").arg(QString::fromStdString(*nodeName)));
    }
}

void NodeCollection::initNodeName(const std::string& pluginLabel, std::string* nodeName) const {
    const std::string suffix = "OFX";
    // Wraps round for a label shorter than the suffix, so the size test must come first in the
    // condition below. "BlurOFX" has 7 characters and a stem of 4, giving "Blur"; a label of just
    // "OFX" is kept whole.
    const std::size_t stemSize = pluginLabel.size() - suffix.size();
    const bool hasSuffix = pluginLabel.size() > suffix.size() && pluginLabel.substr(stemSize) == suffix;
    checkNodeName(nullptr, hasSuffix ? pluginLabel.substr(0, stemSize) : pluginLabel, true, false, nodeName);
}

bool NodeCollection::checkIfNodeNameExists(const std::string& name, const Node* skip) const {
    return _nodes->isNameTaken(name, skip);
}

// As script names, labels are held by activated nodes only: nobody sees the nodes kept deactivated for undo.
bool NodeCollection::checkIfNodeLabelExists(const std::string& label, const Node* skip) const {
    const NodesList nodes = getNodes();
    return std::any_of(nodes.begin(), nodes.end(), [&](const NodePtr& node) {
        return node.get() != skip && node->isActivated() && node->getLabel_mt_safe() == label;
    });
}

NodePtr NodeCollection::getNodeByName(const std::string& name) const { return _nodes->findByName(name); }

NodePtr NodeCollection::getNodeByFullySpecifiedName(const std::string& path) const {
    std::string name;
    std::string remainder;
    getNodeNameAndRemainder_LeftToRight(path, name, remainder);

    NodePtr node = getNodeByName(name);
    // "Group1.Blur1" finds Group1, then asks it for "Blur1". If the first node isn't a group, the
    // whole remainder is taken as the name of one of its instances.
    if (!node || remainder.empty()) return node;
    const NodeGroup* group = node->isEffectGroup();
    return group ? group->getNodeByFullySpecifiedName(remainder) : findInstance(*node, remainder);
}

void NodeCollection::getNodeNameAndRemainder_LeftToRight(const std::string& fullName, std::string& name,
                                                         std::string& remainder) {
    const std::string path = fullName;  // Callers may pass one of the results as the argument.
    const std::size_t dot = path.find('.');
    name = path.substr(0, dot);
    // "A.B.C" gives "A" and "B.C". With nothing after a first dot, `remainder` keeps the caller's
    // value, so it should start out empty.
    if (dot != std::string::npos && dot + 1 < path.size()) remainder = path.substr(dot + 1);
}

void NodeCollection::getNodeNameAndRemainder_RightToLeft(const std::string& fullName, std::string& name,
                                                         std::string& remainder) {
    const std::string path = fullName;  // Callers may pass one of the results as the argument.
    const std::size_t dot = path.rfind('.');
    name = dot == std::string::npos ? path : path.substr(dot + 1);
    // "A.B.C" gives "C" and "A.B". Here too `remainder` is written only when there is text before
    // the dot.
    if (dot != std::string::npos && dot > 0) remainder = path.substr(0, dot);
}

}  // namespace Ombrix
