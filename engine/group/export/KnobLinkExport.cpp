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

namespace {

QString expressionStatement(const KnobI& knob, int dimension) {
    return call("param.setExpression", {escapeString(knob.getExpression(dimension)),
                                        boolean(knob.isExpressionUsingRetVariable(dimension)), integer(dimension)});
}

void writeStatements(const QString& parameter, const QStringList& statements, ScriptWriter& script) {
    script.line("param = " + parameter);
    for (const QString& statement : statements) script.line(statement);
    script.line("del param");
}

}  // namespace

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
            if (!knob.getExpression(dimension).empty()) statements << expressionStatement(knob, dimension);
            const auto [masterDimension, master] = knob.getMaster(dimension);
            if (master)
                statements << call("param.slaveTo", {parameter(*master), integer(dimension), integer(masterDimension)});
        }
    }
    if (statements.isEmpty()) return false;
    writeStatements(parameter(knob), statements, script);
    return true;
}

bool exportKnobExpressions(const KnobI& knob, const QString& parameter, ScriptWriter& script) {
    QStringList statements;
    for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
        if (!knob.getExpression(dimension).empty()) statements << expressionStatement(knob, dimension);
    }
    if (statements.isEmpty()) return false;
    writeStatements(parameter, statements, script);
    return true;
}

}  // namespace Ombrix
