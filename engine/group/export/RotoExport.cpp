// The statements of a Python plug-in that rebuild a roto node's layers and shapes.
#include <climits>
#include <set>
#include <vector>

#include "engine/group/export/KnobValueExport.h"
#include "engine/group/export/PythonLiterals.h"
#include "engine/group/export/ScriptWriter.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {
namespace {

using namespace PythonLiteral;

// A layer named Layer1 gets the variable Layer1_layer. The suffix also keeps it apart from `roto`
// and `bezier`, which the script uses beside it.
QString variableOf(const RotoItem& layer) { return QString::fromStdString(layer.getScriptName() + "_layer"); }

// Shared by layers and shapes; `variable` must already be bound to the item in the script.
void writeItemState(const QString& variable, const RotoItem& item, ScriptWriter& script) {
    script.line(variable + ".setScriptName(" + escapeString(item.getScriptName()) + ")");
    script.line(variable + ".setLabel(" + escapeString(item.getLabel()) + ")");
    script.line(variable + ".setLocked(" + boolean(item.getLocked()) + ")");
    script.line(variable + ".setVisible(" + boolean(item.isGloballyActivated()) + ")");
}

// The arguments after the index are the time, the point, its left handle and its right handle. The
// values are those at `time`, whether or not this particular point has a keyframe there.
void writePointAtTime(const BezierCP& point, bool isFeather, int index, double time, ScriptWriter& script) {
    double x = 0, y = 0, lx = 0, ly = 0, rx = 0, ry = 0;
    point.getPositionAtTime(false, time, ViewIdx(0), &x, &y);
    point.getLeftBezierPointAtTime(false, time, ViewIdx(0), &lx, &ly);
    point.getRightBezierPointAtTime(false, time, ViewIdx(0), &rx, &ry);
    QStringList arguments = {integer(index)};
    for (double value : {time, x, y, lx, ly, rx, ry}) arguments << longReal(value);
    script.line(QString(isFeather ? "bezier.setFeatherPointAtIndex(" : "bezier.setPointAtIndex(") +
                arguments.join(", ") + ")");
}

// Rebuilds one shape in the variable `bezier`: create it, set its state and parameters, attach it
// to its layer, add the points, then place them at the keyframe times. It relies on `roto` and on
// the parent's variable being bound. A shape without points writes nothing, and
// collectExportedShapes() has to apply the same rule.
void writeShape(const Bezier& shape, const QString& parent, ScriptWriter& script) {
    const BezierCPs points = shape.getControlPoints_mt_safe();
    const BezierCPs feathers = shape.getFeatherPoints_mt_safe();
    if (points.empty()) return;
    const BezierCPPtr& first = points.front();
    // The time of the first point's first keyframe; INT_MAX takes its place when that point has no
    // keyframes.
    const double creation = first->getKeyframesCount(false) > 0 ? first->getKeyframeTime(false, 0) : double(INT_MAX);

    script.line("bezier = roto.createBezier(0, 0, " + longReal(creation) + ")");
    writeItemState("bezier", shape, script);
    const std::pair<KnobIPtr, const char*> params[] = {
        {shape.getActivatedKnob(), "bezier.getActivatedParam()"},
        {shape.getFeatherKnob(), "bezier.getFeatherDistanceParam()"},
        {shape.getOpacityKnob(), "bezier.getOpacityParam()"},
        {shape.getFeatherFallOffKnob(), "bezier.getFeatherFallOffParam()"},
        {shape.getColorKnob(), "bezier.getColorParam()"},
        {shape.getOperatorKnob(), "bezier.getCompositingOperatorParam()"}};
    for (const auto& [knob, expression] : params)
        if (knob) exportKnobValues(knob, expression, script);
    script.line(parent + ".addItem(bezier)");
    script.line("");
    // One less than the number of points, as createBezier() already makes the first: for four
    // points the script runs range(0, 3). The new points sit at 0,0 until the statements below
    // move them.
    script.line("for i in range(0, " + integer(long(points.size()) - 1) + "):");
    script.line("bezier.addControlPoint(0,0)", 2);

    std::set<double> times;
    shape.getKeyframeTimes(&times);
    // Without keyframes the set would be empty and the points would stay at 0,0; the creation time
    // gives them one position each.
    if (times.empty()) times.insert(creation);
    int index = 0;
    auto feather = feathers.begin();
    // Each point is written at each time in the set, followed by its feather point. A shape of
    // four points with feathers and two times gives 4 x 2 x 2 = 16 statements.
    for (auto point = points.begin(); point != points.end(); ++point, ++index) {
        for (double time : times) {
            writePointAtTime(**point, false, index, time, script);
            if (feather != feathers.end()) writePointAtTime(**feather, true, index, time, script);
        }
        // Moves in step with the points so that both share an index. If there are fewer feather
        // points, the remaining points are written without one.
        if (feather != feathers.end()) ++feather;
    }
    // Closing the outline waits until the points are in place.
    if (shape.isCurveFinished()) script.line("bezier.setCurveFinished(True)");
    // Where and when the shape is drawn: its life time and transform, set once the outline is complete so that
    // nothing of the outline's making moves the centre again.
    for (const char* name : {"lifeTime", "lifeTimeFrame", "translate", "rotate", "scale", "uniform", "skewx", "skewy",
                             "skewOrder", "center", "extraMatrix"}) {
        // A shape that lacks one of these parameters skips it.
        if (const KnobIPtr knob = shape.getKnobByName(name))
            exportKnobValues(knob, "bezier.getParam(" + escapeString(std::string(name)) + ")", script);
    }
    script.line("del bezier");
    script.emptyLine();
}

// Walks the tree depth first. A sub-layer is attached to its parent before it is filled, and its
// variable is deleted after the recursive call, so a parent's name stays bound as long as
// something inside it needs it. Items that are neither layers nor Bezier shapes are passed over.
void writeLayerItems(const RotoItems& items, const RotoLayer& layer, ScriptWriter& script) {
    const QString parent = variableOf(layer);
    for (const RotoItemPtr& item : items) {
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(item)) {
            const QString variable = variableOf(*sub);
            script.line(variable + " = roto.createLayer()");
            writeItemState(variable, *sub, script);
            script.line(parent + ".addItem(" + variable + ")");
            writeLayerItems(sub->getItems_mt_safe(), *sub, script);
            script.line("del " + variable);
            script.emptyLine();
        } else if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            writeShape(*shape, parent, script);
        }
    }
}

/// Those written by writeShape(), in every layer.
void collectExportedShapes(const RotoLayer& layer, std::vector<BezierPtr>* shapes) {
    for (const RotoItemPtr& item : layer.getItems_mt_safe()) {
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(item)) {
            collectExportedShapes(*sub, shapes);
        } else if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            // The same test as the early return in writeShape(). If the two disagreed, a link
            // could be written to a shape that the script does not make, or be dropped for one
            // that it does.
            if (!shape->getControlPoints_mt_safe().empty()) shapes->push_back(shape);
        }
    }
}

}  // namespace

// Tells the link export which shape parameters exist once the script has run, both to restore
// their own links and to decide whether a link to one can be kept. The first layer is the base, as
// in exportToPython(), so the two cover the same shapes.
KnobsVec RotoContext::getExportedItemsKnobs() const {
    const std::list<RotoLayerPtr>& layers = getLayers();
    if (layers.empty()) return {};
    std::vector<BezierPtr> shapes;
    collectExportedShapes(*layers.front(), &shapes);
    KnobsVec knobs;
    for (const BezierPtr& shape : shapes) knobs.insert(knobs.end(), shape->getKnobs().begin(), shape->getKnobs().end());
    return knobs;
}

// Needs `lastNode` to hold the roto node, and deletes the variables it binds itself.
void RotoContext::exportToPython(ScriptWriter& script) const {
    const std::list<RotoLayerPtr>& layers = getLayers();
    if (layers.empty()) return;
    const RotoLayer& base = *layers.front();
    const QString variable = variableOf(base);
    script.line("# For the roto node, create all layers and beziers");
    script.line("roto = lastNode.getRotoContext()");
    // The base layer is fetched and not created, unlike the layers below it; its name, label and
    // state are still set from the saved ones.
    script.line(variable + " = roto.getBaseLayer()");
    writeItemState(variable, base, script);
    writeLayerItems(base.getItems_mt_safe(), base, script);
    script.line("del " + variable);
    script.line("del roto");
    // The strokes are reported once for the node, however many there are.
    bool hasStrokes = false;
    for (const RotoDrawableItemPtr& item : getCurvesByRenderOrder(false)) hasStrokes |= item->isPaintStroke();
    if (hasStrokes) script.leaveOut(QObject::tr("the paint strokes of %1").arg(QString::fromStdString(getRotoNodeName())));
}

}  // namespace Ombrix
