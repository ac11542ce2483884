#include "engine/group/export/KnobLinkExport.h"

#include <algorithm>
#include <stdexcept>

#include "engine/group/export/ScriptWriter.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"

namespace Ombrix {

using namespace PythonLiteral;

NodePtr nodeOfKnob(const KnobI& knob) {
    if (const KnobHolder* holder = knob.getHolder()) return holder->getOwnerNode();
    // A roto item's parameter has no holder of its own: it is its roto node's.
    const std::shared_ptr<const KnobScriptOwnerI> owner = knob.getScriptOwner();
    const std::shared_ptr<const KnobHolder> scriptHolder = owner ? owner->getScriptHolder() : nullptr;
    return scriptHolder ? scriptHolder->getOwnerNode() : nullptr;
}

std::string qualifiedNameOfKnob(const KnobI& knob) {
    const NodePtr node = nodeOfKnob(knob);
    if (!node) return knob.getName();
    std::string name = node->getFullyQualifiedName() + '.';
    const RotoContextPtr shapes = knob.getHolder() ? nullptr : node->getRotoContext();
    if (const RotoDrawableItemPtr item = shapes ? shapes->getItemOwningKnob(knob) : nullptr) {
        name += item->getScriptName() + '.';
    }
    return name + knob.getName();
}

KnobsVec mastersOf(const KnobI& knob) {
    if (KnobIPtr alias = knob.getAliasMaster()) return {std::move(alias)};
    KnobsVec masters;
    for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
        if (KnobIPtr master = knob.getMaster(dimension).second) masters.push_back(std::move(master));
    }
    return masters;
}

namespace {

/// A roto item's parameter that the script does not make: one of a paint stroke, which it leaves out, or of a shape
/// without points, which it skips. A link to it goes with it.
bool isOfItemLeftOut(const KnobI& knob) {
    if (knob.getHolder()) return false;
    const NodePtr node = nodeOfKnob(knob);
    const auto shapes = node ? node->getRotoContextI() : nullptr;
    if (!shapes) return false;
    const KnobsVec made = shapes->getExportedItemsKnobs();
    return std::none_of(made.begin(), made.end(), [&](const KnobIPtr& item) { return item.get() == &knob; });
}

QString expressionStatement(const KnobI& knob, int dimension) {
    return call("param.setExpression", {escapeString(knob.getExpression(dimension)),
                                        boolean(knob.isExpressionUsingRetVariable(dimension)), integer(dimension)});
}

/// The Python expression of `knob` on the node that `nodeVariable` holds: a roto item's parameter is reached through
/// its item, which the export made under the same name.
QString parameterExpression(const KnobI& knob, const NodePtr& node, const QString& nodeVariable) {
    QString holder = nodeVariable;
    if (!knob.getHolder()) {
        const RotoContextPtr roto = node ? node->getRotoContext() : nullptr;
        const RotoDrawableItemPtr item = roto ? roto->getItemOwningKnob(knob) : nullptr;
        if (!item) throw std::logic_error("exportKnobLinks: " + knob.getName() + " belongs to no shape of a node");
        holder = call(nodeVariable + ".getRotoContext().getItemByName", {escapeString(item->getScriptName())});
    }
    return call(holder + ".getParam", {escapeString(knob.getName())});
}

}  // namespace

bool exportKnobLinks(const KnobI& knob, const std::function<QString(const NodePtr&)>& variableOf,
                     ScriptWriter& script) {
    const auto parameter = [&](const KnobI& of) {
        const NodePtr node = nodeOfKnob(of);
        return parameterExpression(of, node, variableOf(node));
    };

    QStringList statements;
    if (const KnobIPtr alias = knob.getAliasMaster()) {
        if (!isOfItemLeftOut(*alias)) statements << parameter(*alias) + ".setAsAlias(param)";
    } else {
        for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
            if (!knob.getExpression(dimension).empty()) statements << expressionStatement(knob, dimension);
            const auto [masterDimension, master] = knob.getMaster(dimension);
            if (master && !isOfItemLeftOut(*master))
                statements << call("param.slaveTo", {parameter(*master), integer(dimension), integer(masterDimension)});
        }
    }
    if (statements.isEmpty()) return false;
    script.line("param = " + parameter(knob));
    for (const QString& statement : statements) script.line(statement);
    script.line("del param");
    return true;
}

}  // namespace Ombrix
