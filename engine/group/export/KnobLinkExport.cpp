#include "engine/group/export/KnobLinkExport.h"

#include "engine/group/export/ScriptWriter.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

using namespace PythonLiteral;

NodePtr nodeOfKnob(const KnobI& knob) {
    return knob.getHolder() ? knob.getHolder()->getOwnerNode() : nullptr;
}

KnobsVec mastersOf(const KnobI& knob) {
    if (KnobIPtr alias = knob.getAliasMaster()) return {std::move(alias)};
    KnobsVec masters;
    for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
        if (KnobIPtr master = knob.getMaster(dimension).second) masters.push_back(std::move(master));
    }
    return masters;
}

bool exportKnobLinks(const KnobI& knob, const std::function<QString(const NodePtr&)>& variableOf,
                     ScriptWriter& script) {
    const auto parameter = [&](const KnobI& of) {
        return call(variableOf(nodeOfKnob(of)) + ".getParam", {escapeString(of.getName())});
    };

    QStringList statements;
    if (const KnobIPtr alias = knob.getAliasMaster()) {
        statements << parameter(*alias) + ".setAsAlias(param)";
    } else {
        for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
            const std::string expression = knob.getExpression(dimension);
            if (!expression.empty()) {
                statements << call("param.setExpression",
                                   {escapeString(expression), boolean(knob.isExpressionUsingRetVariable(dimension)),
                                    integer(dimension)});
            }
            const auto [masterDimension, master] = knob.getMaster(dimension);
            if (master)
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
