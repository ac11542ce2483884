// Random histories of roto editing in the real window: shapes drawn and edited in the viewer, items locked, hidden,
// renamed, reordered, added and deleted in the roto panel's tree, shape parameters typed and keyed in the panel, the
// time moved, now and then an edit that a script makes, and now and then the last step undone (and redone) midway.
// After every step the roto state is recorded; the whole history is then undone step by step, each state checked
// against its record, redone to the end, saved and opened again in a fresh window.
//
// A script's edit makes no undo step of its own: the undo of a step of the window gives back what that step changed,
// as it was before it, and keeps what the scripts changed around it. A step of the viewer gives back the points it
// worked on whole, keys included, and a move in the tree gives back the item's index in its layer: so that each part
// has one answer, a script edits only shapes that no step of the window has changed or worked on, and makes shapes
// only before the window's first step. By hand: OMBRIX_ROTO_HISTORY_SEEDS ("1-300", "7,9") and
// OMBRIX_ROTO_HISTORY_STEPS ("20-50") run others than the fixed few; OMBRIX_ROTO_HISTORY_VERBOSE prints each history.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/output/RenderEngine.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/python/ScriptEditor.h"
#include "gui/roto/RotoPanel.h"
#include "gui/roto/RotoPanelPrivate.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerToolButton.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/artist/Hands.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// One entry per smallest part of the roto state: each item's place, label, lock and visibility, each parameter's
/// keys and value, each shape's points at its keys. Absent entries are absent parts.
using State = std::map<std::string, std::string>;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::abs(v) < 1e-9 ? 0. : v);
    return text;
}

// The casts are tried in turn, since the interface of a parameter has no common getter here. A
// parameter of another type gives an empty text at each frame, so it compares equal to itself and
// shows no difference in the values.
std::string valueOf(const KnobIPtr& knob, int d, double time) {
    if (auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) return number(k->getValueAtTime(time, d));
    if (auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) return std::to_string(k->getValueAtTime(time, d));
    if (auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) return k->getValueAtTime(time, d) ? "true" : "false";
    if (auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) return k->getValueAtTime(time, d);
    return {};
}

// The stored value of a dimension, asked without a time. addKnob uses it for a dimension that has
// neither keys nor an expression.
std::string rawValueOf(const KnobIPtr& knob, int d) {
    if (auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) return number(k->getRawValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) return std::to_string(k->getRawValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) return k->getRawValue(d) ? "true" : "false";
    if (auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) return k->getRawValue(d);
    return {};
}

// The frames at which results are sampled. They lie within 1 to 10, the range in which the edits
// below set the time, so that keys made there bear on what is sampled.
const double kFrames[] = {1., 4., 9.};

// Fills two maps from one parameter. `state` takes what an edit stores, that is keys, expression
// or static value, and is what the undo checks compare after each step. `values` takes what the
// parameter gives at kFrames, which also depends on interpolation, and is compared apart from it.
// Parameters that are not persistent are passed over.
void addKnob(State& state, State& values, const std::string& prefix, const KnobIPtr& knob) {
    if (!knob->getIsPersistent()) return;
    for (int d = 0; d < knob->getDimension(); ++d) {
        const std::string at = prefix + knob->getName() + "/" + std::to_string(d) + "/";
        for (const double frame : kFrames) values[at + "@" + number(frame)] = valueOf(knob, d, frame);
        const std::string expression = knob->getExpression(d);
        if (!expression.empty()) state[at + "expr"] = expression;
        // The curve may be null, which counts as having no keys. A key at frame 4 with value 0.5
        // gives an entry ending in "key@4" whose text is "0.5" and then the number of its
        // interpolation, so a changed interpolation alone shows as a change.
        const CurvePtr curve = knob->getCurve(ViewSpec(0), d, true);
        const KeyFrameSet keys = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
        for (const KeyFrame& key : keys)
            state[at + "key@" + number(key.getTime())] =
                number(key.getValue()) + " " + std::to_string(int(key.getInterpolation()));
        // Recorded when nothing else describes the dimension. Setting the first key thus removes
        // the "static" entry and adds a "key@" entry, and an undo has to bring back the one and
        // take away the other.
        if (keys.empty() && expression.empty()) state[at + "static"] = rawValueOf(knob, d);
    }
}

// Position, left tangent and right tangent in one text, so that a moved tangent shows as a change
// of the point even when the point stayed where it was. An example is "300,300 L290,300 R310,300".
std::string pointText(const BezierCPPtr& point, double time) {
    double x = 0, y = 0, lx = 0, ly = 0, rx = 0, ry = 0;
    point->getPositionAtTime(false, time, ViewIdx(0), &x, &y);
    point->getLeftBezierPointAtTime(false, time, ViewIdx(0), &lx, &ly);
    point->getRightBezierPointAtTime(false, time, ViewIdx(0), &rx, &ry);
    return number(x) + "," + number(y) + " L" + number(lx) + "," + number(ly) + " R" + number(rx) + "," + number(ry);
}

// What is known of the roto node after a step. `state` is compared at each undo and redo; `values`
// and `saved` follow in check() where the state is the very one of this snapshot.
struct Snapshot {
    State state;
    State values;  // what the parts give at a few frames
    QByteArray saved;
};

// Entries are keyed by the item's script name and not by its path through the layers, while the
// parent's name stands in the entry's text. A move into another layer therefore changes the item's
// own entry and the order of the two layers, and leaves the keys of its parameters and points as
// they were.
void addItem(State& state, State& values, const RotoItemPtr& item, const std::string& parent) {
    const std::string at = "roto/" + item->getScriptName();
    const auto layer = std::dynamic_pointer_cast<RotoLayer>(item);
    const auto bezier = std::dynamic_pointer_cast<Bezier>(item);
    state[at] = std::string(layer ? "layer" : bezier ? "bezier" : "stroke") + " in " + parent;
    state[at + "/label"] = item->getLabel();
    state[at + "/locked"] = item->getLocked() ? "locked" : "unlocked";
    state[at + "/visible"] = item->isGloballyActivated() ? "shown" : "hidden";
    if (layer) {
        std::string order;
        for (const RotoItemPtr& child : layer->getItems()) {
            addItem(state, values, child, item->getScriptName());
            order += child->getScriptName() + " ";
        }
        // Kept under "order/" and not under "roto/", so that the order of a layer's children is no
        // part of a child's own entries. A shape whose neighbour moved can then still count as
        // untouched in touched().
        state["order/" + item->getScriptName()] = order;
        return;
    }
    // Layers have returned by now, so parameters are recorded for shapes and strokes.
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item))
        for (const KnobIPtr& knob : drawable->getKnobs()) addKnob(state, values, at + "/", knob);
    if (const auto stroke = std::dynamic_pointer_cast<RotoStrokeItem>(item)) {
        const auto xs = stroke->getXControlPoints(), ys = stroke->getYControlPoints();
        state[at + "/strokes"] = std::to_string(xs.size());
        int s = 0;
        // The curves of x and y are walked side by side, stroke by stroke, and their keys are then
        // paired in order: the n-th key of x with the n-th key of y makes the n-th point. Both
        // walks end with the shorter side.
        for (auto x = xs.begin(), y = ys.begin(); x != xs.end() && y != ys.end(); ++x, ++y, ++s) {
            std::string points;
            const KeyFrameSet xk = (*x)->getKeyFrames_mt_safe(), yk = (*y)->getKeyFrames_mt_safe();
            for (auto a = xk.begin(), b = yk.begin(); a != xk.end() && b != yk.end(); ++a, ++b)
                points += number(a->getValue()) + "," + number(b->getValue()) + " ";
            state[at + "/stroke" + std::to_string(s)] = points;
        }
    }
    if (!bezier) return;
    state[at + "/closed"] = bezier->isCurveFinished() ? "closed" : "open";
    std::set<double> times;
    bezier->getKeyframeTimes(&times);
    std::string keys;
    for (const double t : times) keys += number(t) + " ";
    state[at + "/keys"] = keys;
    // A shape without keys still has points. One time is put in so that the loops below record
    // them; without it a moved point of an unanimated shape would leave no trace in the state. The
    // "/keys" entry was written before this and stays empty.
    if (times.empty()) times.insert(1.);
    const BezierCPs points = bezier->getControlPoints_mt_safe(), feathers = bezier->getFeatherPoints_mt_safe();
    int i = 0;
    // Control points go into both maps: at the shape's own keys into the state, and at kFrames
    // into the values, where positions between keys show too. Points are numbered by their place,
    // so removing point 1 of 4 changes the entries from cp1 on and drops cp3.
    for (const BezierCPPtr& point : points) {
        for (const double t : times) state[at + "/cp" + std::to_string(i) + "@" + number(t)] = pointText(point, t);
        for (const double t : kFrames) values[at + "/cp" + std::to_string(i) + "@" + number(t)] = pointText(point, t);
        ++i;
    }
    i = 0;
    for (const BezierCPPtr& point : feathers) {
        for (const double t : times) state[at + "/fp" + std::to_string(i) + "@" + number(t)] = pointText(point, t);
        ++i;
    }
}

/// The saved project without what changes from one save to the next and is no edit: the current frame, and the last
/// digits of long numbers, which rounding changes.
QByteArray projectText(const QByteArray& project) {
    static const QRegularExpression time(QStringLiteral("<Timeline_current_time>[^<]*</Timeline_current_time>"));
    // Matches numbers with six or more decimals and leaves shorter ones alone. They are written
    // again with ten significant digits: "0.30000000000000004" becomes "0.3", while "1.5" is not
    // matched and keeps its text.
    static const QRegularExpression real(QStringLiteral("-?[0-9]+\\.[0-9]{6,}(e[-+][0-9]+)?"));
    const QString text = QString::fromUtf8(comparable(project)).replace(time, QStringLiteral("<Timeline_current_time/>"));
    QString rounded;
    int from = 0;
    // `from` is the end of the last match. Each round copies the text between two matches and then
    // the rounded number; what follows the last match is added at the return, which also covers a
    // text with no match at all.
    for (auto it = real.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rounded += text.mid(from, m.capturedStart() - from) + QString::number(m.captured().toDouble(), 'g', 10);
        from = m.capturedEnd();
    }
    return (rounded + text.mid(from)).toUtf8();
}

/// The roto node's shapes in the saved project: its roto record, without the archive's class numbers, which follow
/// from what was written before it, nor the selection, which is no edit. The node's own parameters of the shapes show the selected shapes' values, which
/// the selection changes, and are left out.
QByteArray rotoText(const QByteArray& project, const std::string& name) {
    static const QRegularExpression classes(QStringLiteral(" (class_id|class_id_reference|tracking_level|version)=\"[0-9]+\""));
    const QByteArray start = "<Plugin_script_name>" + QByteArray::fromStdString(name) + "</Plugin_script_name>";
    // The three searches run on from each other, and -1 passes through them. Where one finds
    // nothing, the whole project text is returned, so that the comparison works on more text and
    // not on an empty one.
    const int node = project.indexOf(start);
    const int from = node < 0 ? -1 : project.indexOf("<RotoContext", node);
    const int to = from < 0 ? -1 : project.indexOf("</RotoContext>", from);
    if (to < 0) return project;
    // The dot has to match line breaks as well, or a selection written over several lines would
    // stay in the text.
    static const QRegularExpression selection(QStringLiteral("<Selection>.*</Selection>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(project.mid(from, to - from)).remove(classes).remove(selection).toUtf8();
}

// Starts from the layers without a parent, as addItem goes down into the others by itself. It also
// saves the project to `path`, replacing what was there, so after a run the file holds the project
// as of the last snapshot. If saving fails, `saved` stays empty.
Snapshot snapshotOf(const GuiAppInstancePtr& instance, const NodePtr& node, const std::string& path) {
    Snapshot shot;
    const RotoContextPtr roto = node->getRotoContext();
    for (const RotoLayerPtr& layer : roto->getLayers())
        if (!layer->getParentLayer()) addItem(shot.state, shot.values, layer, "-");
    if (instance->getGui()->saveProjectAs(path))
        shot.saved = rotoText(projectText(contentsOf(QString::fromStdString(path))), node->getScriptName());
    return shot;
}

using Change = std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>>;

// The entries in which two states differ, each with its side in `a` and its side in `b`; an empty
// side means that the entry is absent there. An opacity going from 1 to 0.5 gives {"1", "0.5"},
// and a new key gives {none, "0.5 2"} or the like. Undo puts the first sides back and redo the
// second ones.
Change changes(const State& a, const State& b) {
    Change out;
    for (const auto& [key, value] : a) {
        const auto found = b.find(key);
        if (found == b.end()) out[key] = {value, std::nullopt};
        else if (found->second != value) out[key] = {value, found->second};
    }
    for (const auto& [key, value] : b)
        if (!a.count(key)) out[key] = {std::nullopt, value};
    return out;
}

// The first side is labelled as expected and the second as found, so callers that report a fault
// pass the expected state first to changes(). Beyond `limit` entries a line of dots stands for the
// rest.
std::string describe(const Change& change, int limit = 10) {
    std::ostringstream out;
    int shown = 0;
    for (const auto& [key, sides] : change) {
        if (shown++ == limit) {
            out << "  ...\n";
            break;
        }
        out << "  " << key << ": expected " << sides.first.value_or("(none)") << ", is "
            << sides.second.value_or("(none)") << "\n";
    }
    return out.str();
}

// Reads a list of numbers and ranges: "1-3,7" gives 1, 2, 3, 7, as a part without a dash is a
// range from the number to itself. A variable that is unset or empty gives the fallback.
std::vector<int> listOf(const char* variable, std::vector<int> fallback) {
    const QByteArray text = qgetenv(variable);
    if (text.isEmpty()) return fallback;
    std::vector<int> out;
    for (const QByteArray& part : text.split(',')) {
        const QList<QByteArray> ends = part.split('-');
        const int a = ends.value(0).toInt(), b = ends.size() > 1 ? ends[1].toInt() : a;
        for (int i = a; i <= b; ++i) out.push_back(i);
    }
    return out;
}

/// A step of the window: the stack it went to, how many commands it left there, and what it changed.
struct Step {
    // Not owned, since the stack belongs to the window or one of its panels. trigger() looks the
    // pointer up in the window's undo group before it uses it.
    QUndoStack* stack = nullptr;
    // How far the stack's index moved in the step. One gesture may push several commands, and
    // trigger() then undoes or redoes that many times.
    int count = 0;
    // From the state before the step to the state after it. It grows when a later edit merges into
    // the step's command, as step() does not add a new Step then.
    Change change;
    std::string what;
    std::set<std::string> targets;      // the items that it worked on, changed or not
    std::size_t before = 0, after = 0;  // the snapshots around it
};

/// A point of a cubic segment, at `t`.
QPointF onSegment(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    // The Bernstein form of the cubic. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so the
    // ends (0,0) and (8,0) with handles (0,8) and (8,8) give (4,6).
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

/// The user and the scripts at a roto node seen in the viewer, following one seed.
class Session {
public:
    // An even seed works on a roto-paint node and an odd one on a roto node, so the two kinds take
    // turns over a range of seeds.
    Session(GuiApp& app, unsigned seed, const std::string& path)
        : app(app), instance(app.firstInstance()), window(instance->getGui()), random(seed), path(path),
          paint(seed % 2 == 0) {}

    GuiApp& app;
    GuiAppInstancePtr instance;
    Gui* window;
    // The one source of chance in a session. Each pick moves it on, so adding, removing or
    // reordering a pick anywhere gives every later choice of a seed another outcome, and a known
    // seed then stands for another history.
    std::mt19937 random;
    std::string path;
    const bool paint;  // a roto-paint node, whose tools paint strokes too
    NodePtr node;
    RotoContextPtr context;
    RotoPanel* panel = nullptr;
    ViewerTab* pane = nullptr;
    ViewerGL* gl = nullptr;
    // The first is the start made by build(). Each recorded window or script step and each midway
    // undo appends one, and nothing is taken out, because the steps refer to snapshots by index.
    std::vector<Snapshot> shots;
    // The window's steps that stand done, oldest first. undoLast() takes the last one off when it
    // leaves it undone, and undoAndRedo() walks the list back and then forth.
    std::vector<Step> steps;
    std::vector<std::string> log, findings;
    std::set<std::string> targets;  // the items that the window's edit under way works on
    int scriptSteps = 0, scripted = 0;

    // A number from 0 to n - 1; an n below 1 is treated as 1 and gives 0. pick(2) serves as a coin
    // and pick(3) == 0 as a chance of one in three.
    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(1, n) - 1)(random); }
    // The list must not be empty, since pick(0) still gives index 0. The callers test for an empty
    // list first.
    template <typename T>
    const T& pickOf(const std::vector<T>& items) { return items[pick(int(items.size()))]; }

    /// Lets the event loop run until the viewer's renders have ended: a shape edited while a render reads it takes
    /// the edit once the render lets it go.
    void settle() {
        // The pane is null until build() has found the viewer, and there is then no render to wait
        // for.
        ViewerInstance* viewer = pane ? pane->getInternalNode() : nullptr;
        const auto idle = [&] { return !viewer || !viewer->getRenderEngine()->hasThreadsWorking(); };
        // Idleness is asked for twice, around GuiApp::settle(): the events handled there can start
        // another render, and a single look before them would miss it.
        EXPECT_TRUE(GuiApp::waitFor([&] { return idle() && (GuiApp::settle(), idle()); }))
            << "the viewer's renders did not end";
    }

    // Sets up the node, its panel and the viewer that shows it, and returns false if one of them
    // is not there. The order matters at the end: the starting shapes come first, then the undo
    // stacks are emptied, then the first snapshot is taken, so that the history begins at a state
    // with nothing behind it to undo.
    bool build() {
        CreateNodeArgs args(paint ? kPluginIdRotoPaint : kPluginIdRoto, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        // The creation of the node must not become an undo step, as the history would otherwise
        // hold a command that removes the node under test.
        args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, true);
        node = instance->createNode(args);
        if (!node) return false;
        context = node->getRotoContext();
        itemOf(node)->setVisibleSettingsPanel(true);
        panel = itemOf(node)->getSettingsPanel()->findChild<RotoPanel*>();
        const std::list<ViewerTab*> viewers = window->getViewersList();
        if (!panel || !context || viewers.empty()) return false;
        pane = viewers.front();
        gl = pane->getViewer();
        // The viewer is connected to the node so that it shows the node's output and its tools.
        pane->getInternalNode()->getNode()->connectInput(node, 0);
        // Gestures are sent at pixel positions, so the viewer needs its real size first.
        // somewhere() keeps 60 pixels from each edge, and a width above 200 leaves it more than 80
        // to choose from.
        if (!GuiApp::waitFor([&] { return gl->isVisible() && gl->width() > 200 && panel->isVisible(); })) return false;
        // Two shapes to start from, made as a script makes them.
        context->makeSquare(300, 300, 200, 1)->setScriptName("Start1");
        context->makeSquare(700, 350, 150, 1)->setScriptName("Start2");
        context->clearSelection(RotoItem::eSelectionReasonOther);
        settle();
        // Whatever the setup pushed is dropped from the stacks of the whole window and not from
        // one alone, as step() watches them all.
        for (QUndoStack* stack : window->getUndoGroup()->stacks()) stack->clear();
        shots.push_back(snapshotOf(instance, node, path));
        return true;
    }

    // ---- the viewer

    bool tool(const char* name) {
        // The tool's name is the second entry of the string list in the action's data, and
        // value(1) gives an empty text where there is none. Hidden buttons are passed over. A
        // false return makes the caller give an empty description, and step() then records
        // nothing.
        for (auto* button : pane->findChildren<ViewerToolButton*>()) {
            if (!button->isVisible()) continue;
            for (QAction* action : button->actions())
                if (action->data().toStringList().value(1) == name) {
                    action->trigger();
                    settle();
                    return true;
                }
        }
        return false;
    }

    QPoint view(const QPointF& canonical) const { return gl->toWidgetCoordinates(canonical).toPoint(); }

    /// A point of the image in sight, away from the viewer's edges.
    QPointF somewhere() {
        // Chosen in widget pixels and then turned into image coordinates, so that the point is in
        // sight whatever the zoom of the viewer is.
        const QRect area = gl->rect().adjusted(60, 60, -60, -60);
        return gl->toZoomCoordinates(QPointF(area.left() + pick(area.width()), area.top() + pick(area.height())));
    }

    double time() const { return instance->getTimeLine()->currentFrame(); }

    /// The shapes that the viewer lets the user edit: shown and not locked.
    std::vector<BezierPtr> editable() const {
        std::vector<BezierPtr> out;
        // Locks are asked for with those of the layers above. Open curves are left out too,
        // because addPoint() takes the last point to be joined to the first.
        for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder())
            if (auto bezier = std::dynamic_pointer_cast<Bezier>(item))
                if (bezier->isGloballyActivated() && !bezier->isLockedRecursive() && bezier->isCurveFinished())
                    out.push_back(bezier);
        return out;
    }

    QPointF positionOf(const BezierCPPtr& point) const {
        double x = 0, y = 0;
        point->getPositionAtTime(false, time(), ViewIdx(0), &x, &y);
        return {x, y};
    }

    bool inSight(const QPointF& canonical) const { return gl->rect().adjusted(10, 10, -10, -10).contains(view(canonical)); }

    // The cursor is put at the place of the event as well, so that code asking QCursor for the
    // position agrees with the event. The release is left to the caller, which may send moves in
    // between.
    void press(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QCursor::setPos(gl->mapToGlobal(at));
        send(gl, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, keys);
    }
    void release(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        send(gl, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, keys);
        QApplication::processEvents();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        gl->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(gl, k, keys);
        settle();
    }

    struct Picked {
        BezierPtr shape;
        int index = -1;
        BezierCPPtr point;
    };
    // A random control or feather point of a random editable shape, or nothing if there is no
    // shape or the point is out of sight, in which case the caller gives up its edit. The shape is
    // noted as a target as soon as a point is found, so a gesture that ends up changing nothing
    // still keeps scripts away from it.
    std::optional<Picked> pickPoint(bool feather = false) {
        const std::vector<BezierPtr> shapes = editable();
        if (shapes.empty()) return std::nullopt;
        const BezierPtr shape = pickOf(shapes);
        const BezierCPs points = feather ? shape->getFeatherPoints_mt_safe() : shape->getControlPoints_mt_safe();
        if (points.empty()) return std::nullopt;
        const int index = pick(int(points.size()));
        const BezierCPPtr point = *std::next(points.begin(), index);
        if (!inSight(positionOf(point))) return std::nullopt;
        targets.insert(shape->getScriptName());
        return Picked{shape, index, point};
    }

    // ---- the roto panel's tree

    RotoTreeWidget* tree() const { return panel->getTree(); }
    // The items depth first, each layer before its children. The walk starts at the children of
    // the context's first layer, so that layer itself is not in the list and is not picked for
    // renaming, moving or deleting.
    std::vector<RotoItemPtr> items() const {
        std::vector<RotoItemPtr> out;
        std::function<void(const RotoLayerPtr&)> walk = [&](const RotoLayerPtr& layer) {
            for (const RotoItemPtr& child : layer->getItems()) {
                out.push_back(child);
                if (auto inner = std::dynamic_pointer_cast<RotoLayer>(child)) walk(inner);
            }
        };
        if (!context->getLayers().empty()) walk(context->getLayers().front());
        return out;
    }
    // Beziers alone: painted strokes are left out, so the parameter and keyframe edits and the
    // scripts work on shapes.
    std::vector<RotoItemPtr> shapesOf() const {
        std::vector<RotoItemPtr> out;
        for (const RotoItemPtr& item : items())
            if (std::dynamic_pointer_cast<Bezier>(item)) out.push_back(item);
        return out;
    }
    QTreeWidgetItem* row(const RotoItemPtr& item) const { return panel->getTreeItemForRotoItem(item); }
    // Notes the items as targets even where an item has no row in the tree. The old selection is
    // cleared first, so that the edit that follows applies to the chosen rows and to no row of an
    // earlier step.
    void selectRows(const std::vector<RotoItemPtr>& chosen) {
        for (const RotoItemPtr& item : chosen) targets.insert(item->getScriptName());
        tree()->clearSelection();
        for (const RotoItemPtr& item : chosen)
            if (QTreeWidgetItem* r = row(item)) r->setSelected(true);
        settle();
    }
    /// Brings `r` into sight in the settings panel; its centre in the tree's viewport.
    QPoint cell(QTreeWidgetItem* r, int column) {
        tree()->scrollToItem(r);
        // Scrolling the tree is not enough, since the tree itself may lie in the hidden part of a
        // scroll area around it. Each scroll area on the way up is scrolled too, with the row's
        // centre mapped into the widget that it scrolls.
        for (QWidget* w = tree()->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                const QRect rect = tree()->visualItemRect(r);
                area->ensureVisible(tree()->viewport()->mapTo(area->widget(), rect.center()).x(),
                                    tree()->viewport()->mapTo(area->widget(), rect.center()).y(), 10, 30);
            }
        settle();
        // The row's rectangle is read again after settling, because the scrolling has moved it.
        // The result is in coordinates of the tree's viewport, where the mouse events are sent.
        const QHeaderView* header = tree()->header();
        return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                tree()->visualItemRect(r).center().y()};
    }
    void clickCell(QTreeWidgetItem* r, int column, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPoint at = cell(r, column);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, keys, at);
        settle();
    }
    /// Opens the menu of `r` with a right click and picks `entry`.
    bool menuOf(QTreeWidgetItem* r, const QString& entry) {
        // The poll has to run before the right click: a menu may run its own event loop inside the
        // mouse press, and the press then returns once the menu is closed, which the timer does
        // from within. The entry is looked up before the menu closes and triggered after it. 100
        // tries of 20 ms end at about 2 s, within the 3 s waited below.
        bool chosen = false;
        QTimer poll;
        poll.setInterval(20);
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                poll.stop();
                QAction* action = GuiApp::menuEntry(*menu, entry);
                menu->close();
                if (action && action->isEnabled()) {
                    action->trigger();
                    chosen = true;
                }
            } else if (++tries > 100) {
                poll.stop();
            }
        });
        poll.start();
        const QPoint at = cell(r, kColumnLabel);
        QTest::mousePress(tree()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(tree()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        GuiApp::waitFor([&] { return !poll.isActive(); }, 3000);
        settle();
        return chosen;
    }

    // The number field of a parameter in the panel, or null where a user could not type into it:
    // hidden, disabled or read only. Callers then give up the edit, as happens when the selection
    // offers no such field.
    SpinBox* field(const char* name, int dimension = 0) const {
        const KnobIPtr knob = node->getKnobByName(name);
        const auto gui = knob ? std::dynamic_pointer_cast<KnobGuiValue>(knob->getKnobGuiPointer()) : nullptr;
        SpinBox* box = nullptr;
        if (gui) gui->getSpinBox(dimension, &box);
        return box && box->isVisible() && box->isEnabled() && !box->isReadOnly() ? box : nullptr;
    }
    // The old text is selected so that typing replaces it, and Return commits the new value.
    void typeInto(SpinBox* box, const std::string& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        settle();
    }

    // ---- the steps of the window

    std::string drawBezier() {
        if (!tool("DrawBezierTool")) return {};
        const QPointF centre = somewhere();
        const int n = 3 + pick(3);
        const double radius = 40 + pick(80);
        std::vector<QPoint> corners;
        for (int i = 0; i < n; ++i) {
            // The corners go round the centre in even steps, each turned by up to 0.29 radians.
            // Even with five corners a step is about 1.26 radians, so the corners keep their order
            // round the centre.
            const double a = 2 * M_PI * i / n + pick(30) / 100.;
            corners.push_back(view(centre + QPointF(radius * std::cos(a), radius * std::sin(a))));
        }
        for (const QPoint& at : corners) {
            press(at);
            if (pick(3) == 0)  // a drag pulls the point's tangents out
                for (int k = 1; k <= 4; ++k)
                    send(gl, QEvent::MouseMove, at + QPoint(4 * k, 2 * k), Qt::NoButton, Qt::LeftButton);
            release(at);
        }
        // A click on the first corner closes the curve. An open one would not be offered by
        // editable() to later steps.
        click(gl, corners.front());
        settle();
        return "draw a Bezier of " + std::to_string(n) + " points around " + number(centre.x()) + "," +
               number(centre.y());
    }

    std::string drawBox() {
        const bool ellipse = pick(2);
        if (!tool(ellipse ? "DrawEllipseTool" : "DrawRectangleTool")) return {};
        const QPointF from = somewhere();
        const QPoint at = view(from);
        drag(gl, at, at + QPoint(30 + pick(120), 30 + pick(90)), pick(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        return std::string("draw ") + (ellipse ? "an ellipse" : "a rectangle") + " from " + number(from.x()) + "," +
               number(from.y());
    }

    std::string paintStroke() {
        // The roto node has no paint tools, so half of the seeds draw a box or an ellipse here.
        if (!paint) return drawBox();
        static const char* const brushes[] = {"PaintSolidTool", "EraserTool", "BlurTool", "DodgeTool"};
        const char* brush = brushes[pick(4)];
        if (!tool(brush)) return {};
        const QPointF from = somewhere();
        const QPoint at = view(from);
        drag(gl, at, at + QPoint(pick(160) - 80, pick(160) - 80));
        settle();
        return std::string("paint with the ") + brush + " from " + number(from.x()) + "," + number(from.y());
    }

    // Selecting is no edit, so step() expects it to leave the recorded state and the undo stacks
    // as they were. It matters for later steps, which find another selection when they begin.
    std::string select() {
        if (!tool("SelectAllTool")) return {};
        const Qt::KeyboardModifiers keys = pick(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
        switch (pick(3)) {
        case 0: {
            const auto p = pickPoint();
            if (!p) return {};
            click(gl, view(positionOf(p->point)), keys);
            return "click point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
        }
        case 1: {
            const QPointF from = somewhere();
            const QPoint at = view(from);
            drag(gl, at, at + QPoint(60 + pick(200), 60 + pick(160)), keys);
            return "box select from " + number(from.x()) + "," + number(from.y());
        }
        default:
            click(gl, view(somewhere()), keys);
            return "click in the viewer";
        }
    }

    std::string movePoint() {
        if (!tool(pick(2) ? "SelectAllTool" : "SelectPointsTool")) return {};
        const auto p = pickPoint();
        if (!p) return {};
        const QPoint at = view(positionOf(p->point));
        drag(gl, at, at + QPoint(pick(60) - 30, pick(60) - 30));
        return "drag point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    std::string moveTangent() {
        if (!tool("SelectAllTool")) return {};
        const auto p = pickPoint();
        if (!p) return {};
        const QPoint at = view(positionOf(p->point));
        // The point is selected first, so that its tangent handles are there to be dragged.
        click(gl, at);
        settle();
        double x = 0, y = 0;
        const bool left = pick(2);
        if (left) p->point->getLeftBezierPointAtTime(false, time(), ViewIdx(0), &x, &y);
        else p->point->getRightBezierPointAtTime(false, time(), ViewIdx(0), &x, &y);
        const QPoint handle = view({x, y});
        // A handle closer than 12 pixels, counted along both axes, is too near to its point to be
        // grabbed apart from it: an offset of (5, 6) makes 11 and is given up, (6, 6) makes 12 and
        // is dragged. A cusp without tangents ends here as well.
        if ((handle - at).manhattanLength() < 12 || !inSight({x, y})) return {};
        drag(gl, handle, handle + QPoint(pick(40) - 20, pick(40) - 20));
        return std::string("drag the ") + (left ? "left" : "right") + " tangent of point " + std::to_string(p->index) +
               " of " + p->shape->getScriptName();
    }

    std::string moveFeather() {
        if (!tool("SelectFeatherTool")) return {};
        const auto p = pickPoint(true);
        if (!p) return {};
        const QPoint at = view(positionOf(p->point));
        drag(gl, at, at + QPoint(pick(40) - 20, pick(40) - 20));
        return "drag feather point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    // The same edit by two ways: the tool that acts on a click, or the point selected and then the
    // Z key, with Shift for a cusp.
    std::string smoothOrCusp() {
        const bool cusp = pick(2);
        const auto p = pickPoint();
        if (!p) return {};
        if (pick(2)) {
            if (!tool(cusp ? "CuspPointsTool" : "SmoothPointsTool")) return {};
            click(gl, view(positionOf(p->point)));
        } else {
            if (!tool("SelectAllTool")) return {};
            click(gl, view(positionOf(p->point)));
            key(Qt::Key_Z, cusp ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return std::string(cusp ? "cusp" : "smooth") + " point " + std::to_string(p->index) + " of " +
               p->shape->getScriptName();
    }

    std::string addPoint() {
        const auto p = pickPoint();
        if (!p) return {};
        const BezierCPs points = p->shape->getControlPoints_mt_safe();
        // Wraps round, as the shapes of pickPoint() are closed: in a shape of four points the
        // segment after point 3 leads back to point 0.
        const BezierCPPtr next = *std::next(points.begin(), (p->index + 1) % int(points.size()));
        double rx = 0, ry = 0, lx = 0, ly = 0;
        p->point->getRightBezierPointAtTime(false, time(), ViewIdx(0), &rx, &ry);
        next->getLeftBezierPointAtTime(false, time(), ViewIdx(0), &lx, &ly);
        // The segment runs from the point by its right tangent and the next point's left tangent
        // to the next point. Its middle lies on the drawn curve however bent it is, which the
        // middle between the two points would not.
        const QPointF on = onSegment(positionOf(p->point), {rx, ry}, {lx, ly}, positionOf(next), 0.5);
        if (!inSight(on) || !tool("AddPointsTool")) return {};
        click(gl, view(on));
        return "add a point after point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    std::string removePoint() {
        const auto p = pickPoint();
        // Shapes of three points or fewer are left alone, so this edit takes away a point and
        // leaves a shape with at least three.
        if (!p || p->shape->getControlPointsCount() <= 3) return {};
        if (pick(2)) {
            if (!tool("RemovePointsTool")) return {};
            click(gl, view(positionOf(p->point)));
        } else {
            if (!tool("SelectAllTool")) return {};
            click(gl, view(positionOf(p->point)));
            key(Qt::Key_Backspace);
        }
        return "remove point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    std::string lockOrHide() {
        const std::vector<RotoItemPtr> all = items();
        if (all.empty()) return {};
        const RotoItemPtr item = pickOf(all);
        QTreeWidgetItem* r = row(item);
        if (!r) return {};
        selectRows({item});
        const int column = pick(2) ? kColumnLocked : kColumnVisible;
        clickCell(r, column);
        return std::string(column == kColumnLocked ? "lock or unlock " : "hide or show ") + item->getScriptName();
    }

    std::string rename() {
        const std::vector<RotoItemPtr> all = items();
        if (all.empty()) return {};
        const RotoItemPtr item = pickOf(all);
        QTreeWidgetItem* r = row(item);
        if (!r) return {};
        const QPoint at = cell(r, kColumnLabel);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QLineEdit* editor = nullptr;
        // The double click opens a line edit inside the tree, found here as the visible one among
        // the tree's children. If none shows within two seconds, nothing was typed and the step
        // does not count.
        GuiApp::waitFor([&] {
            for (QLineEdit* line : tree()->findChildren<QLineEdit*>())
                if (line->isVisible()) editor = line;
            return editor != nullptr;
        }, 2000);
        if (!editor) return {};
        // Six names for many items make it likely that a name is already taken, so that clashes
        // are tried as well. The old script name is read now because the rename may change it.
        const std::string name = "Item" + std::to_string(pick(6)), was = item->getScriptName();
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromStdString(name));
        QTest::keyClick(editor, Qt::Key_Return);
        GuiApp::settle();
        tree()->setCurrentItem(row(context->getLayers().front()));
        settle();
        return "rename " + was + " to " + name;
    }

    std::string reorder() {
        const std::vector<RotoItemPtr> all = items();
        if (all.size() < 2) return {};
        const RotoItemPtr item = pickOf(all), onto = pickOf(all);
        if (item == onto || !row(item) || !row(onto)) return {};
        selectRows({item});
        // The data comes from the tree's own model and the selected rows, as for a real drag, and
        // the drop is then handed to the tree directly. The caller owns the data that mimeData()
        // returns.
        const std::unique_ptr<QMimeData> mime(
            tree()->model()->mimeData(tree()->selectionModel()->selectedIndexes()));
        const bool layer = bool(std::dynamic_pointer_cast<RotoLayer>(onto));
        // A drop onto an item is tried for layers, about half the time; otherwise the item goes
        // above or below the target. Some drops are refused, and dropItems() then returns false
        // and the step does not count.
        const RotoTreeWidget::DropPlace place = layer && pick(2) ? RotoTreeWidget::DropPlace::OnItem
                                                : pick(2)        ? RotoTreeWidget::DropPlace::AboveItem
                                                                 : RotoTreeWidget::DropPlace::BelowItem;
        const QPoint at = cell(row(onto), kColumnLabel);
        if (!tree()->dropItems(mime.get(), at, place)) return {};
        settle();
        return "drag " + item->getScriptName() + (place == RotoTreeWidget::DropPlace::OnItem ? " into " : " beside ") +
               onto->getScriptName();
    }

    std::string addLayer() {
        for (auto* button : panel->findChildren<QAbstractButton*>())
            if (button->text() == "+" && button->isVisible()) {
                const std::vector<RotoItemPtr> all = items();
                // Done for about half of the layers, since the selection may bear on where the new
                // one goes.
                if (!all.empty() && pick(2)) selectRows({pickOf(all)});
                QTest::mouseClick(button, Qt::LeftButton);
                settle();
                return "add a layer";
            }
        return {};
    }

    std::string remove() {
        const std::vector<RotoItemPtr> all = items();
        // One item is kept at the least, so that later steps still have something to work on. The
        // item goes by a key in the tree, by its menu or by a key in the viewer.
        if (all.size() < 2) return {};
        const RotoItemPtr item = pickOf(all);
        QTreeWidgetItem* r = row(item);
        if (!r) return {};
        switch (pick(3)) {
        case 0:
            selectRows({item});
            tree()->setFocus();
            QTest::keyClick(tree(), pick(2) ? Qt::Key_Delete : Qt::Key_Backspace);
            settle();
            return "delete " + item->getScriptName() + " with a key";
        case 1:
            selectRows({item});
            if (!menuOf(r, "Delete")) return {};
            return "delete " + item->getScriptName() + " from its menu";
        default: {
            const auto shape = std::dynamic_pointer_cast<Bezier>(item);
            if (!shape || !shape->isGloballyActivated() || shape->isLockedRecursive() || !tool("SelectShapesTool"))
                return {};
            // Left selected, the items of an earlier step could be deleted along with this one.
            // The click on the first point then selects the shape for the Backspace.
            context->clearSelection(RotoItem::eSelectionReasonOther);
            const BezierCPs points = shape->getControlPoints_mt_safe();
            if (points.empty() || !inSight(positionOf(points.front()))) return {};
            click(gl, view(positionOf(points.front())));
            key(Qt::Key_Backspace);
            return "delete " + item->getScriptName() + " in the viewer";
        }
        }
    }

    /// The operator, overlay colour and colour columns of one or two drawable rows: a pick in the row's operator
    /// box, or a double click on a colour that opens the colour dialog, which takes a colour or is cancelled.
    std::string columns() {
        std::vector<RotoItemPtr> drawables;
        for (const RotoItemPtr& item : items())
            if (std::dynamic_pointer_cast<RotoDrawableItem>(item)) drawables.push_back(item);
        if (drawables.empty()) return {};
        const RotoItemPtr a = pickOf(drawables), b = pickOf(drawables);
        QTreeWidgetItem* r = row(a);
        if (!r) return {};
        // With two rows selected, the edit is still made in the row of `a`; `b` is there to see
        // what the edit does to the rest of a selection.
        selectRows(a == b || pick(2) ? std::vector<RotoItemPtr>{a} : std::vector<RotoItemPtr>{a, b});
        if (pick(3) == 0) {
            auto* combo = qobject_cast<ComboBox*>(tree()->itemWidget(r, kColumnOperator));
            if (!combo || combo->count() < 2) return {};
            const int index = pick(combo->count());
            combo->setCurrentIndex(index);
            settle();
            return "pick operator " + std::to_string(index) + " for " + a->getScriptName();
        }
        const int column = pick(2) ? kColumnOverlayColor : kColumnColor;
        const bool cancel = pick(4) == 0;
        const QColor colour(pick(256), pick(256), pick(256));
        bool shown = false;
        // Set before the clicks, because the modal dialog holds up the double click until it is
        // closed, and this function is what closes it. It refers to local variables and is
        // therefore cleared again before the function returns.
        app.whenModal = [&](QWidget* dialog) {
            shown = true;
            auto* colours = qobject_cast<QColorDialog*>(dialog);
            if (!colours) return QTest::keyClick(dialog, Qt::Key_Escape);
            colours->setCurrentColor(colour);
            if (cancel) colours->reject();
            else colours->accept();
        };
        // As the window system sends it: a click, then the second press as a double click.
        const QPoint at = cell(r, column);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        app.whenModal = nullptr;
        // Without a dialog the double click gave no colour, and the step does not count.
        if (!shown) return {};
        return std::string(cancel ? "cancel a colour for the " : "give a colour to the ") +
               (column == kColumnColor ? "colour of " : "overlay colour of ") + a->getScriptName();
    }

    /// Copy or cut of one or two items of the tree, with their keys or from the menu; a paste of the panel's
    /// clipboard into a layer or onto a shape or stroke; a duplicate of an item into its own layer.
    std::string clipboard() {
        const std::vector<RotoItemPtr> all = items();
        if (all.empty()) return {};
        const RotoItemPtr item = pickOf(all);
        QTreeWidgetItem* r = row(item);
        if (!r) return {};
        const bool keys = pick(2);
        const auto press = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
            tree()->setFocus();
            QTest::keyClick(tree(), k, modifiers);
            settle();
        };
        const auto copy = [&]() -> std::string {
            // The second item may be the first again, and may also be left unselected, so the
            // description says "if selected" rather than claiming both.
            const RotoItemPtr other = pickOf(all);
            selectRows(other == item || pick(2) ? std::vector<RotoItemPtr>{item} : std::vector<RotoItemPtr>{item, other});
            const bool cut = pick(3) == 0;
            if (keys) press(cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            else if (!menuOf(r, cut ? "Cut" : "Copy")) return {};
            return std::string(cut ? "cut " : "copy ") + item->getScriptName() +
                   (other == item ? "" : " (and " + other->getScriptName() + " if selected)");
        };
        const auto paste = [&](const RotoItemPtr& onto) -> std::string {
            QTreeWidgetItem* at = row(onto);
            // An item that was just cut may have no row in the tree any more; there is nothing to
            // paste onto then.
            if (!at || !at->treeWidget()) return {};
            selectRows({onto});
            if (pick(2)) press(Qt::Key_V, Qt::ControlModifier);
            else if (!menuOf(at, "Paste")) return {};
            return "paste onto or into " + onto->getScriptName();
        };
        switch (pick(5)) {
        case 0: return copy();
        case 1:
            selectRows({item});
            if (keys) press(Qt::Key_C, Qt::AltModifier);
            else if (!menuOf(r, "Duplicate")) return {};
            return "duplicate " + item->getScriptName();
        case 2:
        case 3: {
            const std::string copied = copy();
            // Read again after the copy, since a cut has taken items away and the list from the
            // start may name some that are gone. If the paste does not come about, the copy or cut
            // is still reported, as it may have changed the state.
            const std::vector<RotoItemPtr> now = items();
            if (copied.empty() || now.empty()) return copied;
            const std::string pasted = paste(pickOf(now));
            return pasted.empty() ? copied : copied + ", then " + pasted;
        }
        // Pastes whatever the clipboard holds from an earlier step. With an empty clipboard
        // nothing changes, which step() accepts.
        default: return paste(item);
        }
    }

    static constexpr const char* kShapeParameters[] = {"opacity", "feather", "color"};

    std::string keyAtAnotherFrame() {
        const std::vector<RotoItemPtr> shapes = shapesOf();
        if (shapes.empty()) return {};
        const RotoItemPtr shape = pickOf(shapes);
        const int frame = 1 + pick(10);
        // The time moves before the key is set, so that the key lands on the frame named in the
        // description. If the field or its menu entry is missing afterwards, only the time has
        // moved, which is no edit.
        instance->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
        selectRows({shape});
        const char* name = kShapeParameters[pick(3)];
        SpinBox* box = field(name, 0);
        if (!box || !chooseFromMenu(box, "Set Key")) return {};
        settle();
        return std::string("set a key on ") + name + " of " + shape->getScriptName() + " at " + std::to_string(frame);
    }

    std::string typeForTwo() {
        const std::vector<RotoItemPtr> shapes = shapesOf();
        if (shapes.size() < 2) return {};
        const RotoItemPtr a = pickOf(shapes), b = pickOf(shapes);
        if (a == b) return {};
        selectRows({a, b});
        const char* name = kShapeParameters[pick(3)];
        SpinBox* box = field(name, 0);
        if (!box) return {};
        // Eighths from 0 to 1, with a whole number up to 19 added for the feather: 3 gives
        // "0.375", and a feather may get "5.375". Such values are exact in binary and fit in six
        // digits, so the typed text is the stored value.
        const std::string value = number(pick(9) / 8. + (name[0] == 'f' ? pick(20) : 0));
        typeInto(box, value);
        return std::string("type ") + value + " into " + name + " of " + a->getScriptName() + " and " +
               b->getScriptName();
    }

    /// The keyframe bar's add, remove and clear buttons for one or two shapes selected in the tree.
    std::string keyframeBar() {
        const std::vector<RotoItemPtr> shapes = shapesOf();
        if (shapes.empty()) return {};
        const RotoItemPtr a = pickOf(shapes), b = pickOf(shapes);
        instance->getTimeLine()->seekFrame(1 + pick(10), false, nullptr, eTimelineChangeReasonOtherSeek);
        selectRows(a == b || pick(2) ? std::vector<RotoItemPtr>{a} : std::vector<RotoItemPtr>{a, b});
        static const char* const names[] = {"add a shape key", "remove a shape key", "remove the shape animation"};
        const int which = pick(3);
        // The buttons sit at places 4, 5 and 6 of the keyframe bar, in the order of `names`. A
        // change to the bar's order has to be followed here, or the log would name the wrong edit.
        auto* button = qobject_cast<QAbstractButton*>(panel->getKeyframeBarWidget(4 + which));
        if (!button || !button->isEnabled()) return {};
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return std::string(names[which]) + " of " + a->getScriptName() + (a == b ? "" : " and " + b->getScriptName()) +
               " at " + number(time());
    }

    /// Keys of the viewer on the selected points: a nudge with the keypad, or their feather taken away.
    std::string viewerKeys() {
        if (!tool("SelectAllTool")) return {};
        const auto p = pickPoint();
        if (!p) return {};
        click(gl, view(positionOf(p->point)));
        if (pick(3) == 0) {
            key(Qt::Key_E, Qt::ShiftModifier);
            return "remove the feather of point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
        }
        static const Qt::Key arrows[] = {Qt::Key_4, Qt::Key_6, Qt::Key_8, Qt::Key_2};
        const Qt::Key arrow = arrows[pick(4)];
        // One to three nudges in a row. They may merge into one command or leave several, and
        // step() covers both by the distance that the stack's index moved.
        for (int i = 1 + pick(3); i > 0; --i) key(arrow, Qt::KeypadModifier);
        return "nudge point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    /// Every shape selected with Control-A, then dragged by one of its points.
    std::string moveAll() {
        if (!tool("SelectAllTool")) return {};
        const auto p = pickPoint();
        if (!p) return {};
        // The point is picked before everything gets selected, and the drag starts on it, so that
        // it moves the whole selection.
        key(Qt::Key_A, Qt::ControlModifier);
        const QPoint at = view(positionOf(p->point));
        drag(gl, at, at + QPoint(pick(40) - 20, pick(40) - 20));
        return "select all and drag point " + std::to_string(p->index) + " of " + p->shape->getScriptName();
    }

    std::string windowEdit() {
        // The share of cases sets how often an edit comes up: drawing a Bezier, dragging a point
        // and the clipboard have two of 23 each, the others one. An empty text means that the edit
        // could not be made this time.
        switch (pick(23)) {
        case 22: return columns();
        case 20:
        case 21: return clipboard();
        case 17: return keyframeBar();
        case 18: return viewerKeys();
        case 19: return moveAll();
        case 0:
        case 1: return drawBezier();
        case 2: return pick(2) ? drawBox() : paintStroke();
        case 3: return select();
        case 4:
        case 5: return movePoint();
        case 6: return moveTangent();
        case 7: return moveFeather();
        case 8: return smoothOrCusp();
        case 9: return addPoint();
        case 10: return removePoint();
        case 11: return lockOrHide();
        case 12: return rename();
        case 13: return reorder();
        case 14: return pick(2) ? addLayer() : remove();
        case 15: return keyAtAnotherFrame();
        default: return typeForTwo();
        }
    }

    // ---- what scripts do

    bool touched(const std::string& prefix) const {
        // Tells whether a step of the window worked on the item in `prefix` or changed an entry
        // that begins with it. From "roto/Start1/" the name "Start1" is cut out between position 5
        // and the next slash; without a slash the rest of the text is the name.
        for (const Step& step : steps) {
            if (prefix.compare(0, 5, "roto/") == 0 && step.targets.count(prefix.substr(5, prefix.find('/', 5) - 5)))
                return true;
            // The entries are sorted, so if any begins with the prefix, the first one not less
            // than the prefix does. One lookup for each step is enough.
            const auto from = step.change.lower_bound(prefix);
            if (from != step.change.end() && from->first.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

    std::string scriptEdit() {
        const std::string roto = "app1.getNode('" + node->getScriptName() + "').getRotoContext()";
        std::vector<std::string> free;
        for (const RotoItemPtr& item : shapesOf())
            if (!touched("roto/" + item->getScriptName() + "/") && !touched("roto/" + item->getScriptName()))
                free.push_back(item->getScriptName());
        // A new shape goes into a layer's list of items, which is the window's once one of its steps changed it.
        if ((free.empty() || pick(4) == 0) && steps.empty()) {
            const std::string name = "Scripted" + std::to_string(++scripted);
            return "s = " + roto + ".createRectangle(" + std::to_string(200 + pick(600)) + ", " +
                   std::to_string(200 + pick(400)) + ", " + std::to_string(50 + pick(100)) + ", " +
                   std::to_string(1 + pick(9)) + "); s.setScriptName('" + name + "'); s.setLabel('" + name + "')";
        }
        if (free.empty()) return {};
        const std::string shape = roto + ".getItemByName('" + pickOf(free) + "')";
        switch (pick(3)) {
        case 0:
            // Indices 0 to 3 suit the shapes left to scripts, the squares and rectangles made by
            // build() and by the branch above; shapes drawn in the window are recorded in its
            // steps and count as touched.
            return shape + ".movePointByIndex(" + std::to_string(pick(4)) + ", " + number(time()) + ", " +
                   std::to_string(pick(40) - 20) + ", " + std::to_string(pick(40) - 20) + ")";
        case 1: return shape + ".getOpacityParam().setValue(" + number(pick(10) / 10.) + ")";
        default: return shape + ".getFeatherDistanceParam().setValue(" + std::to_string(pick(30)) + ")";
        }
    }

    bool runScript(const std::string& code) {
        ScriptEditor* editor = window->getScriptEditor();
        // The editor's output piles up over the session. Its length before the run tells where the
        // text of this script begins, so that an old error is not counted again.
        const QString before = editor->getOutput();
        editor->setInputScript(QString::fromStdString(code));
        editor->onExecScriptClicked();
        settle();
        const QString output = editor->getOutput().mid(before.size());
        return !output.contains("Error") && !output.contains("Traceback");
    }

    // ---- the history

    std::map<QUndoStack*, int> indexes() const {
        std::map<QUndoStack*, int> out;
        for (QUndoStack* stack : window->getUndoGroup()->stacks()) out[stack] = stack->index();
        return out;
    }

    // Makes one step and records it; a false return ends the history. The order is fixed: stack
    // indices are noted, the edit is made, the viewer settles, then the state is recorded and
    // compared with the last snapshot. The edit must leave its mark on exactly one undo stack,
    // merge into an earlier step, or change nothing.
    bool step(int index) {
        if (pick(8) == 0) {  // the time moves between edits, which is no edit
            instance->getTimeLine()->seekFrame(1 + pick(10), false, nullptr, eTimelineChangeReasonOtherSeek);
            settle();
        }
        if (pick(25) == 0 && !steps.empty()) return undoLast(index);
        const bool script = pick(10) < 2;
        const std::map<QUndoStack*, int> before = indexes();
        // QUndoStack signals its index also when a pushed command merges into the one on top and
        // the index stays the same. That signal is how a merge is told from an edit that pushed
        // nothing.
        std::set<QUndoStack*> signalled;
        std::vector<QMetaObject::Connection> watches;
        for (QUndoStack* stack : window->getUndoGroup()->stacks())
            watches.push_back(QObject::connect(stack, &QUndoStack::indexChanged, [&signalled, stack] {
                signalled.insert(stack);
            }));
        std::string what;
        if (script) {
            what = scriptEdit();
            if (!what.empty() && !runScript(what)) {
                findings.push_back("step " + std::to_string(index) + ": the script failed: " + what + "\n" +
                                   window->getScriptEditor()->getOutput().right(400).toStdString());
                return false;
            }
        } else {
            targets.clear();
            what = windowEdit();
        }
        settle();
        for (const auto& watch : watches) QObject::disconnect(watch);
        // Nothing was done, so neither a snapshot nor a log entry is made, and the next step
        // compares with the same snapshot as this one would have.
        if (what.empty()) return true;
        shots.push_back(snapshotOf(instance, node, path));
        const Change change = changes(shots[shots.size() - 2].state, shots.back().state);
        // The stacks whose index moved, and by how much. A stack that appeared during the edit,
        // such as that of a panel just opened, counts from 0.
        std::vector<std::pair<QUndoStack*, int>> grown;
        for (const auto& [stack, now] : indexes()) {
            const auto found = before.find(stack);
            const int was = found == before.end() ? 0 : found->second;
            if (now != was) grown.emplace_back(stack, now - was);
        }
        log.push_back((script ? "script: " : "window: ") + what);
        if (qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_VERBOSE")) {
            // As it goes too, for a history that does not come to its end.
            std::fprintf(stderr, "step %d: %s\n", index, log.back().c_str());
            std::fflush(stderr);
        }
        if (qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_VERBOSE")) {
            for (const auto& [stack, count] : grown)
                log.back() += " [" + std::to_string(count) + ": " + stack->text(stack->index() - 1).toStdString() + "]";
            log.back() += "\n" + describe(change, 40);
        }
        const std::string where = "step " + std::to_string(index) + " (" + what + ")";
        // A script's change stays in the snapshots but gets no Step, so the later undo leaves it
        // in the expected state.
        if (script) {
            ++scriptSteps;
            if (!grown.empty()) findings.push_back(where + ": a script made an undo step");
            return grown.empty();
        }
        // An edit has to land on a single stack, or one undo could not take it back. A negative
        // distance means that commands went away instead of being added.
        if (grown.size() > 1 || (grown.size() == 1 && grown.front().second < 0)) {
            findings.push_back(where + " moved " + std::to_string(grown.size()) + " undo stacks");
            return false;
        }
        if (grown.empty()) {
            // Merged with the command on top of its stack: the step it merged with now covers this one too.
            for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
                if (!signalled.count(it->stack)) continue;
                for (const auto& [key, sides] : change) {
                    // The first side stays and the second is replaced: an opacity typed from 1 to
                    // 0.5 and then to 0.25 becomes one change from 1 to 0.25, which is what a
                    // single undo has to take back.
                    const auto found = it->change.find(key);
                    if (found == it->change.end()) it->change[key] = sides;
                    else found->second.second = sides.second;
                }
                it->what += "; " + what;
                it->targets.insert(targets.begin(), targets.end());
                return true;
            }
            // No stack signalled a merge, so an edit that still changed something could not be
            // undone. An edit without effect, such as a selection, is fine and is marked in the
            // log.
            if (!change.empty()) {
                findings.push_back(where + " changed the roto state and made no undo step:\n" + describe(change));
                return false;
            }
            log.back() += " (nothing)";
            return true;
        }
        steps.push_back(
            {grown.front().first, grown.front().second, change, what, targets, shots.size() - 2, shots.size() - 1});
        return true;
    }

    /// The last step of the window undone midway, and now and then redone at once. One left undone is gone from the
    /// history: the next edit on its stack takes its place, and an edit on another stack leaves it to be redone
    /// after the steps before it, where the end of the history does not come.
    bool undoLast(int index) {
        // A copy, because the step may be taken off the list below while its description and
        // changes are still in use.
        const Step last = steps.back();
        const std::string where = "step " + std::to_string(index) + ": ";
        // Starts from the present state and not from the snapshot before the step, and puts back
        // just the entries that the step changed. What scripts changed since is thereby expected
        // to stay.
        State expected = shots.back().state;
        if (!trigger(last, true)) {
            findings.push_back(where + "undo of " + last.what + ": no undo");
            return false;
        }
        for (const auto& [key, sides] : last.change) {
            if (sides.first) expected[key] = *sides.first;
            else expected.erase(key);
        }
        if (!check(expected, last.before, where + "undo of " + last.what)) return false;
        log.push_back("window: undo (" + last.what + ")");
        if (pick(2)) {
            if (!trigger(last, false)) {
                findings.push_back(where + "redo of " + last.what + ": no redo");
                return false;
            }
            for (const auto& [key, sides] : last.change) {
                if (sides.second) expected[key] = *sides.second;
                else expected.erase(key);
            }
            if (!check(expected, last.after, where + "redo of " + last.what)) return false;
            log.back() += ", then redo it";
        } else {
            steps.pop_back();
        }
        // The next step compares with the last snapshot, which therefore has to show the state
        // after the undo, or else that step would be charged with the undo's changes.
        shots.push_back(snapshotOf(instance, node, path));
        return true;
    }

    /// Undo (or redo) of `step` with the window's undo (or redo) action, as the Edit menu does for its stack.
    bool trigger(const Step& step, bool undo) {
        // The pointer is compared with the stacks in the window's group before anything is called
        // on it; a stack that is no longer among them makes the undo fail.
        if (!window->getUndoGroup()->stacks().contains(step.stack)) return false;
        for (int i = 0; i < step.count; ++i) {
            // Set anew for each command, since the undo or the settling after it may bring another
            // stack to the front, and the action would then work on that one.
            window->getUndoGroup()->setActiveStack(step.stack);
            QAction* action = undo ? window->getCurrentUndoAction() : window->getCurrentRedoAction();
            if (!action || !action->isEnabled()) return false;
            action->trigger();
            settle();
        }
        return true;
    }

    /// Compares the state with `expected`; where no script changed anything since the snapshot `shot`, the values
    /// at the frames and the node's saved text too.
    bool check(const State& expected, std::size_t shot, const std::string& where) {
        const Snapshot now = snapshotOf(instance, node, path);
        const Change wrong = changes(expected, now.state);
        if (!wrong.empty()) {
            findings.push_back(where + ":\n" + describe(wrong));
            return false;
        }
        // A snapshot holds the values and text of its own moment. If scripts have changed other
        // parts since, these would differ without any fault of the undo, so they are compared only
        // where the expected state is that of the snapshot.
        if (shots[shot].state != expected) return true;
        const Change values = changes(shots[shot].values, now.values);
        if (!values.empty()) {
            findings.push_back(where + ", values at frames:\n" + describe(values));
            return false;
        }
        if (shots[shot].saved != now.saved) {
            // Both texts are written out whole, to be compared by hand; the finding shows just the
            // first difference.
            if (qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_VERBOSE")) {
                QFile expectedText(QStringLiteral("/tmp/roto-history-expected.txt")), isText(QStringLiteral("/tmp/roto-history-is.txt"));
                if (expectedText.open(QIODevice::WriteOnly)) expectedText.write(shots[shot].saved);
                if (isText.open(QIODevice::WriteOnly)) isText.write(now.saved);
            }
            findings.push_back(where + ", saved text:\n" + firstDifference(shots[shot].saved, now.saved));
            return false;
        }
        return true;
    }

    bool undoAndRedo() {
        State expected = shots.back().state;
        // Recorded state, values and text must still hold before the first undo, so that a fault
        // found later belongs to the undo and not to a late change.
        if (!check(expected, shots.size() - 1, "after the last step")) return false;
        // The index is unsigned, so it is tested before it is lowered: with three steps the loop
        // runs over 2, 1 and 0 and ends without going below zero.
        for (std::size_t i = steps.size(); i-- > 0;) {
            const Step& s = steps[i];
            if (!trigger(s, true)) {
                findings.push_back("undo of step " + std::to_string(i) + " (" + s.what + "): no undo");
                return false;
            }
            // The expected state is worked out entry by entry. If a window step set a label from
            // "A" to "B" and a script then set another shape's opacity to 0.5, undoing the step
            // expects the label "A" and the opacity still 0.5.
            for (const auto& [key, sides] : s.change) {
                if (sides.first) expected[key] = *sides.first;
                else expected.erase(key);
            }
            if (!check(expected, s.before, "undo of " + s.what)) return false;
        }
        // The redos run in the order in which the steps were made, each adding its second sides to
        // the state that the undos ended at.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            if (!trigger(s, false)) {
                findings.push_back("redo of step " + std::to_string(i) + " (" + s.what + "): no redo");
                return false;
            }
            for (const auto& [key, sides] : s.change) {
                if (sides.second) expected[key] = *sides.second;
                else expected.erase(key);
            }
            if (!check(expected, s.after, "redo of " + s.what)) return false;
        }
        // Compares two worked-out results: all changes taken back and made again have to add up to
        // the state recorded last. This holds while script edits and window steps keep to
        // different entries, the rule that touched() keeps.
        if (expected != shots.back().state) {
            findings.push_back("after the redos the state is not as it was after the last step:\n" +
                               describe(changes(shots.back().state, expected)));
            return false;
        }
        return true;
    }

    std::string history() const {
        std::string out;
        for (std::size_t i = 0; i < log.size(); ++i) out += "  " + std::to_string(i) + ". " + log[i] + "\n";
        return out;
    }
};

struct Counts {
    // Totals for the line printed at the end. `faults` counts the seeds with at least one finding,
    // not the findings.
    int seeds = 0, steps = 0, windowSteps = 0, scriptSteps = 0, faults = 0;
};

// Runs one seed in a window of its own and returns what went wrong, with an empty list for
// success. The folder outlives both programs, as the second one opens the file that the first one
// saved.
std::vector<std::string> runSeed(unsigned seed, int length, Counts& counts) {
    const TempDir folder;
    const std::string path = folder.file("roto.oxp");
    std::vector<std::string> findings;
    Snapshot last;
    std::string name;
    {
        GuiApp program;
        program.settings["maxPanels"] = 0;
        const int status = program.run({}, [&](GuiApp& app) {
            Session session(app, seed, path);
            if (!session.build()) {
                findings.push_back("no roto node in a viewer with its panel open");
                return;
            }
            bool going = true;
            for (int i = 0; i < length && going; ++i) going = session.step(i);
            // The undo and redo pass is run when each step went well, since a broken history would
            // only give faults that follow from the first.
            if (going) going = session.undoAndRedo();
            // Taken for its file as much as for its content: it saves the project in its final
            // state, the one opened below. After a fault `last` stays empty.
            if (going) last = snapshotOf(session.instance, session.node, path);
            name = session.node->getScriptName();
            counts.steps += int(session.log.size());
            counts.windowSteps += int(session.steps.size());
            counts.scriptSteps += session.scriptSteps;
            // Taken over before the session ends with this function, and followed by the whole
            // history, so that a fault can be retraced step by step.
            findings = session.findings;
            if (qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_VERBOSE"))
                std::printf("history of seed %u:\n%s", seed, session.history().c_str());
            if (!findings.empty()) findings.push_back("history of seed " + std::to_string(seed) + ":\n" + session.history());
        });
        if (status != 0) findings.push_back("the program ended with status " + std::to_string(status));
    }
    // The first program has ended with its block, so the two do not run at once. Reopening is
    // tried when the history passed, and needs a saved text to compare with.
    if (findings.empty() && !last.saved.isEmpty()) {
        // Saved, then opened in a fresh window: the same shapes, and the same text once saved again.
        GuiApp program;
        const int status = program.run({QString::fromStdString(path)}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            NodePtr node;
            // The project may still be loading when this function starts, so the node is waited
            // for by its name.
            GuiApp::waitFor([&] { return bool(node = instance->getProject()->getNodeByName(name)); });
            if (!node || !node->getRotoContext()) {
                findings.push_back("reopened, the project has no " + name);
                return;
            }
            const TempDir again;
            // Saved to another folder, which leaves the opened file as it was.
            const Snapshot reopened = snapshotOf(instance, node, again.file("again.oxp"));
            const Change wrong = changes(last.state, reopened.state);
            if (!wrong.empty()) findings.push_back("reopened:\n" + describe(wrong));
            const Change values = changes(last.values, reopened.values);
            if (!values.empty()) findings.push_back("reopened, values at frames:\n" + describe(values));
            // When the states differ, the texts would differ for the same reason, so the text is
            // reported when it is the one thing that does.
            if (wrong.empty() && reopened.saved != last.saved)
                findings.push_back("reopened, saved text:\n" + firstDifference(last.saved, reopened.saved));
        });
        if (status != 0) findings.push_back("reopened, the program ended with status " + std::to_string(status));
    }
    ++counts.seeds;
    counts.faults += !findings.empty();
    return findings;
}

TEST(RotoHistory, EveryRandomRotoHistoryUndoesToItsStartRedoesToItsEndAndReopensAsSaved) {
    const bool byHand =
        qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_SEEDS") || qEnvironmentVariableIsSet("OMBRIX_ROTO_HISTORY_STEPS");
    const std::vector<int> seeds = listOf("OMBRIX_ROTO_HISTORY_SEEDS", {1, 2});
    const std::vector<int> lengths = listOf("OMBRIX_ROTO_HISTORY_STEPS", {25});
    std::vector<std::pair<int, int>> runs;
    for (const int seed : seeds) {
        // The length follows from the seed and the list of lengths alone, so a seed run by itself
        // gets the same length as within a range, as long as the list is the same.
        std::mt19937 lengthOf(seed);
        runs.emplace_back(seed, lengths[std::uniform_int_distribution<int>(0, int(lengths.size()) - 1)(lengthOf)]);
    }
    // A longer history at its own length. Before the clipboard, column and midway undo steps came into the histories,
    // this one dragged a dodge stroke below the other items and painted another over them all, whose viewer render
    // walked the node's tree round and round; the steps it makes now are others.
    if (!byHand) runs.emplace_back(1624, 70);
    Counts counts;
    for (const auto& [seed, length] : runs) {
        // A finding does not end the test, so the seeds after a faulty one still run and one run
        // shows them all.
        for (const std::string& finding : runSeed(unsigned(seed), length, counts))
            ADD_FAILURE() << "seed " << seed << ": " << finding;
    }
    std::printf("roto histories: %d seeds, %d steps (%d of the window, %d of scripts), %d with faults\n", counts.seeds,
                counts.steps, counts.windowSteps, counts.scriptSteps, counts.faults);
}

}  // namespace
}  // namespace Ombrix::Test
