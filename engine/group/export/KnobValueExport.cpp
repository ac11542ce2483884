/*
 * Turns a parameter's values into Python statements that act on a variable named `param`.
 * exportKnobValues() first turns away two kinds of parameter, then goes through the dimensions,
 * where a parametric curve, keyframes and a plain changed value exclude one another, and adds the
 * visible and enabled states of a user's parameter. The statements are gathered in a list before
 * anything goes to the ScriptWriter, so a parameter with nothing to restore leaves no half-written
 * block behind. Values are read for view 0.
 */
#include "engine/group/export/KnobValueExport.h"

#include "engine/animation/Curve.h"
#include "engine/group/export/ScriptWriter.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

using namespace PythonLiteral;

/// A label that holds formatting and nothing else.
bool isEmptyRichText(KnobI& knob) {
    // Keyframes or an expression keep the label in the export even while its current text is bare
    // formatting, since another frame may show some content.
    auto* text = dynamic_cast<KnobString*>(&knob);
    return text && text->isMultiLine() && text->usesRichText() && !text->hasContentWithoutHtmlTags() &&
           !text->isAnimationEnabled() && text->getExpression(0).empty();
}

// A result of -1 means that the parameter picks no mask's channel. A parameter without a holder or
// a node gives -1 too, so `node` is set whenever the last line reaches through it.
bool isChannelOfDisabledMask(const KnobI& knob) {
    const NodePtr node = knob.getHolder() ? knob.getHolder()->getOwnerNode() : nullptr;
    const int maskInput = node ? node->isMaskChannelKnob(&knob) : -1;
    return maskInput != -1 && !node->isMaskEnabled(maskInput);
}

// The colour goes out before the check for points, so a parametric parameter yields at least one
// statement per dimension, changed or not.
void addParametricCurve(KnobParametric& knob, int dimension, QStringList& statements) {
    double r = 0, g = 0, b = 0;
    knob.getCurveColor(dimension, &r, &g, &b);
    statements << call("param.setCurveColor", {integer(dimension), shortReal(r), shortReal(g), shortReal(b)});

    const CurvePtr curve = knob.getParametricCurve(dimension);
    if (!curve || !curve->isAnimated()) return;
    // A parametric curve may start out with default points, which would otherwise stay among the
    // saved ones.
    statements << call("param.deleteAllControlPoints", {integer(dimension)});
    for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
        statements << call(
            "param.addControlPoint",
            {integer(dimension), longReal(key.getTime()), longReal(key.getValue()), longReal(key.getLeftDerivative()),
             longReal(key.getRightDerivative()), keyframeType(key.getInterpolation())});
    }
}

QStringList keyArguments(KnobI& knob, int dimension, const KeyFrame& key) {
    const QString time = longReal(key.getTime());
    if (auto* text = dynamic_cast<AnimatingKnobStringHelper*>(&knob)) {
        return {escapeString(text->getValueAtTime(key.getTime(), dimension, ViewIdx(0))), time};
    }
    if (dynamic_cast<KnobBoolBase*>(&knob)) return {boolean(key.getValue() >= 0.5), time};
    if (dynamic_cast<KnobChoice*>(&knob)) return {integer(key.getValue()), time};
    return {longReal(key.getValue()), time, integer(dimension)};
}

// Interpolation is set in a second pass, once the keys exist, and just where it differs from the
// type that new keys are taken to have. A real parameter with a linear key at 1 and a smooth key
// at 10 gets two setValueAtTime calls and one setInterpolationAtTime, for time 1.
void addKeys(KnobI& knob, int dimension, const KeyFrameSet& keys, QStringList& statements) {
    for (const KeyFrame& key : keys) statements << call("param.setValueAtTime", keyArguments(knob, dimension, key));

    const bool isReal = dynamic_cast<KnobDoubleBase*>(&knob) != nullptr;
    if (!isReal && !dynamic_cast<KnobInt*>(&knob)) return;
    const KeyframeTypeEnum typeOfNewKeys = isReal ? eKeyframeTypeSmooth : eKeyframeTypeConstant;
    for (const KeyFrame& key : keys) {
        if (key.getInterpolation() == typeOfNewKeys) continue;
        statements << call("param.setInterpolationAtTime",
                           {longReal(key.getTime()), keyframeType(key.getInterpolation()), integer(dimension)});
    }
}

// The first cast that matches decides the form of the call, so a type must be tested before a base
// class it may share with others. An empty string tells addDimension() that there is no statement.
QString valueStatement(KnobI& knob, int dimension) {
    const auto valueOf = [dimension](const auto* typed) { return typed->getValue(dimension, ViewIdx(0)); };
    if (auto* group = dynamic_cast<KnobGroup*>(&knob)) return call("param.setOpened", {boolean(valueOf(group))});
    if (auto* text = dynamic_cast<KnobStringBase*>(&knob)) return call("param.setValue", {escapeString(valueOf(text))});
    if (auto* real = dynamic_cast<KnobDoubleBase*>(&knob))
        return call("param.setValue", {longReal(valueOf(real)), integer(dimension)});
    // Written by the entry's id, so the statement does not depend on its position in the menu.
    if (auto* choice = dynamic_cast<KnobChoice*>(&knob))
        return call("param.set", {escapeString(choice->getActiveEntry().id)});
    if (auto* whole = dynamic_cast<KnobIntBase*>(&knob))
        return call("param.setValue", {integer(valueOf(whole)), integer(dimension)});
    // Scripts can give no value to a button, a page or a separator.
    auto* flag = dynamic_cast<KnobBool*>(&knob);
    return flag ? call("param.setValue", {boolean(valueOf(flag))}) : QString();
}

// Keyframes take precedence over a plain value, and an unmodified dimension writes nothing and so
// keeps its default.
void addDimension(KnobI& knob, int dimension, QStringList& statements) {
    const CurvePtr curve = knob.getCurve(ViewIdx(0), dimension, true);
    if (auto* parametric = dynamic_cast<KnobParametric*>(&knob)) {
        addParametricCurve(*parametric, dimension, statements);
    } else if (curve && curve->isAnimated()) {
        addKeys(knob, dimension, curve->getKeyFrames_mt_safe(), statements);
    } else if (knob.hasModifications(dimension)) {
        const QString statement = valueStatement(knob, dimension);
        if (!statement.isEmpty()) statements << statement;
    }
}

// Defaults go before the current states, which are written where they differ from them. A
// parameter hidden by default but shown now gets setVisibleByDefault(False) and then
// setVisible(True).
void addUserStates(const KnobI& knob, QStringList& statements) {
    if (knob.getDefaultIsSecret()) statements << "param.setVisibleByDefault(False)";
    if (knob.getIsSecret() != knob.getDefaultIsSecret())
        statements << call("param.setVisible", {boolean(!knob.getIsSecret())});
    // Dimension 0 gives the default against which the other dimensions are compared too.
    const bool enabledByDefault = knob.isDefaultEnabled(0);
    if (!enabledByDefault) statements << "param.setEnabledByDefault(False)";
    for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
        // A dimension that its disabled group took from it is its own again when the group is enabled: the script
        // gives it back enabled, as a project file does, so that enabling the group gives it back there too.
        const bool enabled = knob.isEnabled(dimension) || knob.isDisabledByGroup(dimension);
        if (enabled != enabledByDefault) statements << call("param.setEnabled", {boolean(enabled), integer(dimension)});
    }
}

}  // namespace

bool exportKnobValues(const KnobIPtr& knob, const QString& paramExpression, ScriptWriter& script) {
    if (isEmptyRichText(*knob) || isChannelOfDisabledMask(*knob)) return false;

    QStringList statements;
    for (int dimension = 0; dimension < knob->getDimension(); ++dimension) addDimension(*knob, dimension, statements);
    if (knob->isUserKnob()) addUserStates(*knob, statements);
    if (statements.isEmpty()) return false;

    const bool definesParam = !paramExpression.isEmpty();
    if (definesParam) {
        script.line("param = " + paramExpression);
        script.line("if param is not None:");
        // Appended after the check for an empty list, so that it cannot count as something to
        // write, and indented with the rest under the test for None.
        statements << "del param";
    }
    for (const QString& statement : statements) script.line(statement, definesParam ? 2 : 1);
    return true;
}

}  // namespace Ombrix
