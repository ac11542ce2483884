// Random histories of an artist's edits in the real window, interleaved with edits that scripts make: every step is
// recorded, then the whole history is undone step by step, the last one first, on the stack that each step went to,
// and redone. A script's edit makes no step of its own: the undo of a step of the window gives back what that step
// changed, as it was before it, and keeps what the scripts changed around it. Links and expressions may close a
// cycle of reads, which the program ends where it comes back: what the dimensions of a cycle, and those that read
// them, give at a frame depends on the order of evaluation, and is not compared; their parts and the saved project are.
//
// What the steps may touch: a script edits only what no step of the window has edited or needs for its undo, so that
// each part has one answer. A seed gives the history. By hand: OMBRIX_EDIT_HISTORY_SEEDS ("1-300", "7,9") and
// OMBRIX_EDIT_HISTORY_STEPS ("30-60") run others than the fixed few, OMBRIX_EDIT_HISTORY_VERBOSE prints each history
// with what each step changed, and OMBRIX_EDIT_HISTORY_OVERLAP lets scripts set values where the window's steps set them.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUndoGroup>
#include <QUndoStack>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/ScriptEditor.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/artist/Hands.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// What a step may change, one entry per smallest part: a node and each of its inputs and its place, each
/// dimension's static value, keys, expression and link, each roto shape's points. Absent entries are absent parts.
using State = std::map<std::string, std::string>;

std::string number(double v) {
    char text[32];
    // Through 12 digits first: two values a rounding apart (a drag's steps added one by one, its redo adding their
    // sum) would otherwise fall on either side of a 6-digit boundary.
    std::snprintf(text, sizeof text, "%.12g", v);
    v = std::strtod(text, nullptr);
    std::snprintf(text, sizeof text, "%.6g", std::abs(v) < 1e-9 ? 0. : v);
    return text;
}

std::string valueOf(const KnobIPtr& knob, int d, std::optional<double> time = {}) {
    if (auto k = std::dynamic_pointer_cast<Knob<double>>(knob))
        return number(time ? k->getValueAtTime(*time, d) : k->getValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<int>>(knob))
        return std::to_string(time ? k->getValueAtTime(*time, d) : k->getValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<bool>>(knob))
        return (time ? k->getValueAtTime(*time, d) : k->getValue(d)) ? "true" : "false";
    if (auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob))
        return time ? k->getValueAtTime(*time, d) : k->getValue(d);
    return {};
}

/// The value that `knob` keeps for dimension `d` beside its keys and its expression, which it shows once they go.
/// A menu's is the option it stands on: its place follows the layers that the menu's source offers, and those hang
/// on more than the parts a step changed (a script's connection into the source may give it other layers than it
/// had when the step was made). A value past the menu's end is its place, kept for the option that went.
std::string rawValueOf(const KnobIPtr& knob, int d) {
    if (auto k = std::dynamic_pointer_cast<KnobChoice>(knob)) {
        const int index = k->getRawValue(d);
        const std::vector<ChoiceOption> options = k->getEntries_mt_safe();
        return index >= 0 && index < int(options.size()) ? options[index].id : "#" + std::to_string(index);
    }
    if (auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) return number(k->getRawValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) return std::to_string(k->getRawValue(d));
    if (auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) return k->getRawValue(d) ? "true" : "false";
    if (auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) return k->getRawValue(d);
    return {};
}

/// The parts of `knob`, under `prefix`; the values it gives at a few frames into `values`.
void addKnob(State& state, State& values, const std::string& prefix, const KnobIPtr& knob) {
    if (!knob->getIsPersistent() || (valueOf(knob, 0).empty() && !std::dynamic_pointer_cast<Knob<std::string>>(knob)))
        return;
    for (int d = 0; d < knob->getDimension(); ++d) {
        const std::string at = prefix + knob->getName() + "/" + std::to_string(d) + "/";
        for (const double frame : {1., 4., 9.}) values[at + "@" + number(frame)] = valueOf(knob, d, frame);
        // A linked dimension is its link: what it reads through it is its master's.
        const auto [masterDimension, master] = knob->getMaster(d);
        if (master) {
            auto* holder = dynamic_cast<EffectInstance*>(master->getHolder());
            state[at + "link"] = (holder ? holder->getNode()->getScriptName() : std::string("?")) + "." +
                                 master->getName() + "." + std::to_string(masterDimension);
            continue;
        }
        const std::string expression = knob->getExpression(d);
        if (!expression.empty()) state[at + "expr"] = expression;
        const CurvePtr curve = knob->getCurve(ViewSpec(0), d, true);
        const KeyFrameSet keys = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
        for (const KeyFrame& key : keys)
            state[at + "key@" + number(key.getTime())] =
                number(key.getValue()) + " " + std::to_string(int(key.getInterpolation()));
        // The value kept beside keys or an expression shows only once they go; an undo of a value typed over them
        // gives back the value shown then, not the one kept (see projectText()).
        if (keys.empty() && expression.empty()) state[at + "static"] = rawValueOf(knob, d);
    }
}

struct Snapshot {
    State state;
    State values;
    QByteArray saved;
    std::set<std::string> inCycles;  // the dimensions whose values come through a cycle of reads
};

/// The dimensions of `knobs` (each under its prefix, as in the state) that lie on a cycle of reads through links and
/// expressions, or read one. Such a cycle is ended where it comes back, so what they give depends on which dimension
/// was evaluated first: not on the edits alone.
std::set<std::string> readingCycles(const std::vector<std::pair<std::string, KnobIPtr>>& knobs) {
    using Dimension = std::pair<const KnobI*, int>;
    std::map<Dimension, std::vector<Dimension>> reads;
    for (const auto& [prefix, knob] : knobs) {
        for (int d = 0; d < knob->getDimension(); ++d) {
            std::vector<Dimension>& out = reads[{knob.get(), d}];
            if (const auto [masterDimension, master] = knob->getMaster(d); master)
                out.emplace_back(master.get(), masterDimension);
            KnobI::ExpressionDependencies dependencies;
            knob->getExpressionDependencies(d, dependencies);
            for (const auto& [weak, dimension] : dependencies) {
                const KnobIPtr read = weak.lock();
                if (!read) continue;
                for (int i = 0; i < read->getDimension(); ++i)
                    if (dimension == -1 || dimension == i) out.emplace_back(read.get(), i);
            }
        }
    }
    // Each dimension: whether it reaches a cycle; 0 unknown, 1 on the path being followed, 2 no, 3 yes.
    std::map<Dimension, int> mark;
    const std::function<bool(const Dimension&)> reaches = [&](const Dimension& at) {
        int& m = mark[at];
        if (m) return m != 2;
        m = 1;
        bool cyclic = false;
        for (const Dimension& next : reads[at]) cyclic = reaches(next) || cyclic;
        mark[at] = cyclic ? 3 : 2;
        return cyclic;
    };
    std::set<std::string> out;
    for (const auto& [prefix, knob] : knobs)
        for (int d = 0; d < knob->getDimension(); ++d)
            if (reaches({knob.get(), d})) out.insert(prefix + knob->getName() + "/" + std::to_string(d) + "/");
    return out;
}

/// The parts of a saved project that the history is about: without what changes from one save to the next, the
/// current frame, which tab of a pane is in front, the order of the open panels, the script editor's copy of its
/// input (the text that the last script left there), which are no edits, nor the value that a dimension keeps beside
/// its keys or its expression, which it does not show.
QByteArray projectText(const QByteArray& project) {
    static const QRegularExpression underKeys(QStringLiteral("(</Curve>\\s*<Value>)[^<]*"));
    // A linked dimension takes its master's expression with the link, and keeps a value of its own beside it too.
    static const QRegularExpression underExpression(QStringLiteral(
        "<Value>[^<]*(</Value>\\s*<Default>[^<]*</Default>\\s*<HasMaster>[01]</HasMaster>\\s*"
        "(?:<Master[^>]*>(?:\\s*<[A-Za-z]+>[^<]*</[A-Za-z]+>)*\\s*</Master>\\s*)?<Expression>[^<])"));
    static const QRegularExpression script(QStringLiteral("<ScriptEditorInput>[^<]*</ScriptEditorInput>"));
    static const QRegularExpression time(QStringLiteral("<Timeline_current_time>[^<]*</Timeline_current_time>"));
    static const QRegularExpression tab(QStringLiteral("<Index>[0-9]+</Index>(?=\\s*<Name>)"));
    static const QRegularExpression panels(QStringLiteral("<OpenedPanels>.*?</OpenedPanels>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("<item>([^<]*)</item>"));
    static const QRegularExpression real(QStringLiteral("-?[0-9]\\.[0-9]{17}e[-+][0-9]+"));
    QString text = QString::fromUtf8(comparable(project))
                       .replace(time, QStringLiteral("<Timeline_current_time/>"))
                       .replace(tab, QStringLiteral("<Index/>"))
                       .replace(script, QStringLiteral("<ScriptEditorInput/>"))
                       .replace(underKeys, QStringLiteral("\\1"))
                       .replace(underExpression, QStringLiteral("<Value>\\1"));
    // Numbers to 12 digits: a difference in the last digit of a saved number is rounding, not a lost edit.
    QString rounded;
    int from = 0;
    for (auto it = real.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rounded += text.mid(from, m.capturedStart() - from) + QString::number(m.captured().toDouble(), 'g', 12);
        from = m.capturedEnd();
    }
    text = rounded + text.mid(from);
    const QRegularExpressionMatch open = panels.match(text);
    if (open.hasMatch()) {
        QStringList names;
        for (auto it = item.globalMatch(open.captured()); it.hasNext();) names << it.next().captured(1);
        names.sort();
        text.replace(open.capturedStart(), open.capturedLength(), "<OpenedPanels>" + names.join(' ') + "</OpenedPanels>");
    }
    return text.toUtf8();
}

/// The nodes of the project but its viewer; with `shown`, only those that the graph shows.
std::vector<NodePtr> activeNodes(const ProjectPtr& project, bool shown = false) {
    std::vector<NodePtr> nodes;
    for (const NodePtr& node : project->getNodes())
        if (node->isActivated() && node->isPartOfProject() && !node->getEffectInstance()->asViewer() &&
            (!shown || itemOf(node)))
            nodes.push_back(node);
    return nodes;
}

Snapshot snapshotOf(const GuiAppInstancePtr& instance, const std::string& path) {
    Snapshot shot;
    const ProjectPtr project = instance->getProject();
    std::vector<std::pair<std::string, KnobIPtr>> knobs;
    for (const NodePtr& node : project->getNodes()) {
        if (!node->isActivated() || !node->isPartOfProject()) continue;
        const std::string name = node->getScriptName();
        shot.state["node/" + name] = node->getPluginID();
        for (int i = 0; i < node->getNInputs(); ++i) {
            const NodePtr input = node->getInput(i);
            shot.state["node/" + name + "/in" + std::to_string(i)] = input ? input->getScriptName() : "-";
        }
        if (const NodeGuiPtr item = itemOf(node)) {
            const QPointF at = item->getPos_mt_safe();
            shot.state["node/" + name + "/pos"] = number(std::round(at.x())) + "," + number(std::round(at.y()));
        }
        for (const KnobIPtr& knob : node->getKnobs()) {
            addKnob(shot.state, shot.values, "knob/" + name + "/", knob);
            knobs.emplace_back("knob/" + name + "/", knob);
        }
        const RotoContextPtr roto = node->getRotoContext();
        if (!roto) continue;
        for (const RotoDrawableItemPtr& item : roto->getCurvesByRenderOrder()) {
            const std::string at = "roto/" + name + "/" + item->getScriptName();
            shot.state[at] = "item";
            for (const KnobIPtr& knob : item->getKnobs()) {
                addKnob(shot.state, shot.values, at + "/", knob);
                knobs.emplace_back(at + "/", knob);
            }
            const auto bezier = std::dynamic_pointer_cast<Bezier>(item);
            if (!bezier) continue;
            std::set<double> times;
            bezier->getKeyframeTimes(&times);
            if (times.empty()) times.insert(1.);
            int i = 0;
            for (const BezierCPPtr& point : bezier->getControlPoints_mt_safe()) {
                for (const double time : times) {
                    double x = 0, y = 0;
                    point->getPositionAtTime(false, time, ViewIdx(0), &x, &y);
                    shot.state[at + "/cp" + std::to_string(i) + "@" + number(time)] = number(x) + "," + number(y);
                }
                ++i;
            }
        }
    }
    shot.inCycles = readingCycles(knobs);
    if (instance->getGui()->saveProjectAs(path)) shot.saved = projectText(contentsOf(QString::fromStdString(path)));
    return shot;
}

/// The keys where `a` and `b` differ, with the value of each side (nullopt when absent).
using Change = std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>>;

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

std::string describe(const Change& change, const std::set<std::string>& skip = {}, int limit = 8) {
    std::ostringstream out;
    int shown = 0;
    for (const auto& [key, sides] : change) {
        if (skip.count(key)) continue;
        if (shown++ == limit) {
            out << "  ...\n";
            break;
        }
        out << "  " << key << ": expected " << sides.first.value_or("(none)") << ", is "
            << sides.second.value_or("(none)") << "\n";
    }
    return out.str();
}

/// One step of the window's history: the stack that it went to, how many commands it left there, and what it
/// changed, each part from what to what.
struct GuiStep {
    QUndoStack* stack = nullptr;
    int count = 0;
    Change change;
    std::string what;
    std::set<std::string> nodes;  // the nodes that it edited, or that its undo needs
    std::set<std::string> fields;  // the fields that it edited: a value typed that was there already is still set
    bool absolute = false;         // a value set, whose undo sets the value it found, whatever came since
    std::size_t before = 0;  // the index of the snapshot before it
    std::size_t after = 0;   // and after it
};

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

/// The user and the scripts at one window, following one seed.
class Session {
public:
    Session(GuiApp& app, unsigned seed, const std::string& path)
        : app(app), instance(app.firstInstance()), window(instance->getGui()), graph(window->getNodeGraph()),
          random(seed), path(path) {}

    GuiApp& app;
    GuiAppInstancePtr instance;
    Gui* window;
    NodeGraph* graph;
    std::mt19937 random;
    std::string path;
    std::vector<Snapshot> shots;
    std::vector<GuiStep> steps;
    std::set<std::string> unchecked;  // parts that a script and an earlier step of the window both changed
    std::vector<std::string> log;
    std::vector<std::string> findings;
    int scriptSteps = 0;
    int scriptedNodes = 0;
    std::set<std::string> targets;  // the nodes that the last edit of the window went to
    std::set<std::string> hit;      // and its fields
    bool absolute = false;          // and whether it set their values
    // Scripts set values that steps of the window set before: the undo of such a step sets the value that the step
    // found, over the script's (a value command keeps the values it replaced, not the change it made).
    const bool overlap = qEnvironmentVariableIsSet("OMBRIX_EDIT_HISTORY_OVERLAP");

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    template <typename T>
    const T& pickOf(const std::vector<T>& items) { return items[pick(int(items.size()))]; }

    void settle() {
        QApplication::processEvents();
        GuiApp::wait(10);
        QApplication::processEvents();
    }

    void build() {
        const auto make = [&](const char* plugin, double x, double y) {
            CreateNodeArgs args(plugin, std::static_pointer_cast<NodeCollection>(instance->getProject()));
            args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, true);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, x, 0);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, y, 1);
            const NodePtr node = instance->createNode(args);
            if (node && itemOf(node)) itemOf(node)->setVisibleSettingsPanel(true);
            return node;
        };
        make(kPluginIdOfxConstant, 0, 0);
        make(kPluginIdOfxConstant, 300, 0);
        make(kPluginIdOfxTransform, 0, 150);
        make(kPluginIdOfxMerge, 150, 300);
        make(kPluginIdOfxBlur, 150, 450);
        make(kPluginIdRoto, 400, 150);
        settle();
        for (QUndoStack* stack : window->getUndoGroup()->stacks()) stack->clear();
        shots.push_back(snapshotOf(instance, path));
    }

    // ---- what the window offers to edit

    struct Field {
        NodePtr node;
        KnobIPtr knob;
        std::shared_ptr<KnobGuiValue> widget;
        int dimension;
        SpinBox* box;
        std::string key() const { return "knob/" + node->getScriptName() + "/" + knob->getName() + "/" +
                                         std::to_string(dimension) + "/"; }
    };

    /// The numeric fields shown in the open panels.
    std::vector<Field> fields() {
        std::vector<Field> out;
        for (const NodePtr& node : activeNodes(instance->getProject())) {
            // A roto node's parameters of its shapes edit whichever shapes are selected when they apply: scripts
            // change the selection, so their edits are left to the scripts, which edit each shape's own.
            std::set<std::string> ofShapes;
            if (const RotoContextPtr roto = node->getRotoContext())
                for (const RotoDrawableItemPtr& item : roto->getCurvesByRenderOrder())
                    for (const KnobIPtr& knob : item->getKnobs()) ofShapes.insert(knob->getName());
            for (const KnobIPtr& knob : node->getKnobs()) {
                if (!std::dynamic_pointer_cast<Knob<double>>(knob) && !std::dynamic_pointer_cast<Knob<int>>(knob))
                    continue;
                if (ofShapes.count(knob->getName())) continue;
                const auto widget = std::dynamic_pointer_cast<KnobGuiValue>(knob->getKnobGuiPointer());
                if (!widget) continue;
                for (int d = 0; d < knob->getDimension(); ++d) {
                    SpinBox* box = nullptr;
                    widget->getSpinBox(d, &box);
                    if (box && box->isVisible() && box->isEnabled() && !box->isReadOnly())
                        out.push_back({node, knob, widget, d, box});
                }
            }
        }
        return out;
    }

    /// Whether a step of the window changed a part under `prefix`.
    bool touched(const std::string& prefix) const {
        for (const GuiStep& step : steps) {
            const auto from = step.change.lower_bound(prefix);
            if (from != step.change.end() && from->first.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

    /// Whether a step of the window edited the node `name` or needs it for its undo: it changed one of its parts,
    /// an input or a link from it, or went to the undo stack of its panel.
    bool needed(const std::string& name) const {
        if (touched("knob/" + name + "/") || touched("node/" + name) || touched("roto/" + name + "/")) return true;
        for (const GuiStep& step : steps) {
            if (step.nodes.count(name)) return true;
            for (const auto& [key, sides] : step.change) {
                for (const auto& side : {sides.first, sides.second}) {
                    if (side && (*side == name || side->compare(0, name.size() + 1, name + ".") == 0)) return true;
                }
            }
        }
        return false;
    }

    void showGraph() {
        if (TabWidget* pane = graph->getParentPane()) pane->setCurrentWidget(graph);
        graph->centerOnAllNodes();
        settle();
    }

    QPoint viewPointOf(const NodePtr& node) const {
        const NodeGuiPtr item = itemOf(node);
        return graph->mapFromScene(item->mapToScene(item->boundingRect().center()));
    }

    QPoint emptyPlace() {
        const QRect area = graph->viewport()->rect();
        for (int tries = 0; tries < 50; ++tries) {
            const QPoint at(20 + pick(std::max(1, area.width() - 40)), 20 + pick(std::max(1, area.height() - 40)));
            if (!graph->itemAt(at) && !graph->itemAt(at + QPoint(30, 30)) && !graph->itemAt(at - QPoint(30, 30)))
                return at;
        }
        return area.bottomRight() - QPoint(5, 5);
    }

    void typeInto(SpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    /// A value in the range of the field: one outside it is kept as typed but shown, keyed and saved clamped.
    std::string valueText(const Field& f) {
        if (auto k = std::dynamic_pointer_cast<Knob<int>>(f.knob))
            return std::to_string(std::clamp(pick(40) - 10, k->getMinimum(f.dimension), k->getMaximum(f.dimension)));
        const auto k = std::dynamic_pointer_cast<Knob<double>>(f.knob);
        const double v = (pick(400) - 200) / 4.;
        if (k->getMaximum(f.dimension) - k->getMinimum(f.dimension) < 50)
            return number(k->getMinimum(f.dimension) +
                          pick(9) / 8. * (k->getMaximum(f.dimension) - k->getMinimum(f.dimension)));
        return number(std::clamp(v, k->getMinimum(f.dimension), k->getMaximum(f.dimension)));
    }

    /// One edit of the window's, as the user makes it; a description, or empty when the window offers none now.
    std::string guiEdit() {
        std::vector<Field> shown = fields();
        switch (pick(14)) {
        case 0:
        case 1: {  // a value typed into a field
            if (shown.empty()) return {};
            const Field f = pickOf(shown);
            const std::string v = valueText(f);
            typeInto(f.box, QString::fromStdString(v));
            targets = {f.node->getScriptName()};
            hit = {f.key()};
            absolute = true;
            return "type " + v + " into " + f.key();
        }
        case 2: {  // a slider dragged
            std::vector<Field> sliders;
            for (const Field& f : shown)
                if (f.dimension == 0 && f.widget->getSlider() && f.widget->getSlider()->isVisible())
                    sliders.push_back(f);
            if (sliders.empty()) return {};
            const Field f = pickOf(sliders);
            ScaleSliderQWidget* slider = f.widget->getSlider();
            const QPoint from = slider->rect().center() + QPoint(pick(40) - 20, 0);
            drag(slider, from, from + QPoint(pick(60) - 30, 0));
            targets = {f.node->getScriptName()};
            hit = {f.key()};
            absolute = true;
            return "drag the slider of " + f.key();
        }
        case 3:
        case 4: {  // a key set or removed from the field's menu
            if (shown.empty()) return {};
            const Field f = pickOf(shown);
            const bool onKey = f.knob->getCurve(ViewSpec(0), f.dimension, true) &&
                               f.knob->getCurve(ViewSpec(0), f.dimension, true)->getKeyFramesCount() > 0;
            const char* entry = onKey && pick(2) ? (pick(3) ? "Remove Key" : "Remove animation") : "Set Key";
            if (!chooseFromMenu(f.box, entry)) return {};
            targets = {f.node->getScriptName()};
            hit = {f.key()};
            return std::string(entry) + " on " + f.key();
        }
        case 5: {  // an expression typed into a field
            if (shown.empty()) return {};
            const Field f = pickOf(shown);
            const std::string e = pick(2) ? "frame * " + std::to_string(1 + pick(4)) : std::to_string(pick(9)) + " + frame";
            typeInto(f.box, QString::fromStdString("=" + e));
            targets = {f.node->getScriptName()};
            hit = {f.key()};
            return "type the expression " + e + " into " + f.key();
        }
        case 6: {  // a link copied from one field and pasted onto another of the same kind
            if (shown.size() < 2) return {};
            const Field from = pickOf(shown), to = pickOf(shown);
            if (from.knob == to.knob || from.knob->typeName() != to.knob->typeName()) return {};
            if (!chooseFromMenu(from.box, "Copy Link") || !chooseFromMenu(to.box, "Paste Link")) return {};
            targets = {from.node->getScriptName(), to.node->getScriptName()};
            hit = {to.key()};
            return "link " + to.key() + " to " + from.key();
        }
        case 13: {  // a field dragged onto another with Control, or Control and Shift for an expression
            if (shown.size() < 2) return {};
            const Field from = pickOf(shown), to = pickOf(shown);
            if (from.knob == to.knob || from.knob->typeName() != to.knob->typeName()) return {};
            const bool expression = pick(2);
            const Qt::KeyboardModifiers keys =
                expression ? Qt::ControlModifier | Qt::ShiftModifier : Qt::KeyboardModifiers(Qt::ControlModifier);
            // Recorded as a drag that starts on the source field records it.
            instance->setKnobDnDData(nullptr, from.knob, from.dimension);
            QMimeData data;
            data.setData("KnobLink", QByteArray());
            const QPoint at = to.box->rect().center();
            QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(to.box, &enter);
            QDropEvent drop(at, Qt::LinkAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(to.box, &drop);
            instance->setKnobDnDData(nullptr, nullptr, -1);
            targets = {from.node->getScriptName(), to.node->getScriptName()};
            hit = {to.key()};
            return std::string(expression ? "drag an expression of " : "drag a link of ") + from.key() + " onto " +
                   to.key();
        }
        case 7: {  // an input connected by dragging its edge onto a node
            showGraph();
            std::vector<NodePtr> nodes = activeNodes(instance->getProject(), true);
            if (nodes.empty()) return {};
            const NodePtr node = pickOf(nodes), source = pickOf(nodes);
            if (node == source || node->getNInputs() == 0) return {};
            const int input = pick(std::min(2, node->getNInputs()));
            click(graph->viewport(), viewPointOf(node));
            Edge* edge = itemOf(node)->getInputArrow(input);
            if (!edge) return {};
            const QPoint p1 = graph->mapFromScene(edge->mapToScene(edge->line().p1()));
            const QPoint p2 = graph->mapFromScene(edge->mapToScene(edge->line().p2()));
            const QPoint grab = edge->getSource() ? graph->mapFromScene(edge->mapToScene(edge->line().pointAt(0.5)))
                                                  : p2 + (p1 - p2) / 8;
            drag(graph->viewport(), grab, viewPointOf(source));
            return "connect " + node->getScriptName() + " input " + std::to_string(input) + " to " +
                   source->getScriptName();
        }
        case 8: {  // an input disconnected by dragging its edge onto empty space
            showGraph();
            std::vector<std::pair<NodePtr, int>> connected;
            for (const NodePtr& node : activeNodes(instance->getProject(), true))
                for (int i = 0; i < node->getNInputs(); ++i)
                    if (node->getInput(i) && itemOf(node)->getInputArrow(i)) connected.emplace_back(node, i);
            if (connected.empty()) return {};
            const auto [node, input] = pickOf(connected);
            Edge* edge = itemOf(node)->getInputArrow(input);
            drag(graph->viewport(), graph->mapFromScene(edge->mapToScene(edge->line().pointAt(0.5))), emptyPlace());
            return "disconnect " + node->getScriptName() + " input " + std::to_string(input);
        }
        case 9: {  // a node moved
            showGraph();
            const std::vector<NodePtr> nodes = activeNodes(instance->getProject(), true);
            if (nodes.empty()) return {};
            const NodePtr node = pickOf(nodes);
            const QPoint from = viewPointOf(node);
            drag(graph->viewport(), from, from + QPoint(pick(120) - 60, pick(80) - 40));
            return "move " + node->getScriptName();
        }
        case 10: {  // a node deleted, or made with the creation dialog
            showGraph();
            const std::vector<NodePtr> nodes = activeNodes(instance->getProject(), true);
            if (nodes.size() > 4 && pick(2)) {
                const NodePtr node = pickOf(nodes);
                click(graph->viewport(), viewPointOf(node));
                graph->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(graph, Qt::Key_Delete);
                return "delete " + node->getScriptName();
            }
            const QPoint at = emptyPlace();
            click(graph->viewport(), at);
            graph->setFocus(Qt::MouseFocusReason);
            QCursor::setPos(graph->viewport()->mapToGlobal(at));
            QTest::keyClick(graph, Qt::Key_Tab);
            NodeCreationDialog* dialog = nullptr;
            if (!GuiApp::waitFor([&] {
                    dialog = graph->findChild<NodeCreationDialog*>();
                    return dialog && dialog->isVisible() && QApplication::focusWidget() == dialog->getLineEdit();
                }, 10000))
                return {};
            const QString plugin = pick(2) ? "Transform" : "Merge";
            QTest::keyClicks(QApplication::focusWidget(), plugin);
            QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
            settle();
            return "create a " + plugin.toStdString();
        }
        case 11: {  // a key moved up or down in the curve editor
            const std::vector<std::pair<NodePtr, KnobIPtr>> keyed = keyedKnobs();
            if (keyed.empty()) return {};
            const auto [node, knob] = pickOf(keyed);
            CurveEditor* editor = curveEditorOf(window);
            if (!editor) return {};
            if (TabWidget* pane = editor->getParentPane()) pane->setCurrentWidget(editor);
            CurveWidget* view = editor->getCurveWidget();
            GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; }, 2000);
            QTreeWidget* tree = editor->getTreeWidget();
            const QList<QTreeWidgetItem*> rows = tree->findItems(QString::fromStdString(node->getLabel()),
                                                                 Qt::MatchExactly | Qt::MatchRecursive);
            if (rows.isEmpty()) return {};
            tree->clearSelection();
            rows.front()->setSelected(true);
            view->frameAll();
            // A drag of keys that are still selected from the last one would merge into its step.
            view->setSelectedKeys({});
            view->repaint();
            const KeyFrameSet keys = knob->getCurve(ViewSpec(0), 0, true)->getKeyFrames_mt_safe();
            auto key = keys.begin();
            std::advance(key, pick(int(keys.size())));
            const QPoint at = view->toWidgetCoordinates(key->getTime(), key->getValue()).toPoint();
            drag(view, at, at + QPoint(0, pick(2) ? -30 : 30));
            targets = {node->getScriptName()};
            return "move a key of " + node->getScriptName() + "." + knob->getName() + " in the curve editor";
        }
        default: {  // a key moved a frame in the dope sheet
            const std::vector<std::pair<NodePtr, KnobIPtr>> keyed = keyedKnobs();
            if (keyed.empty()) return {};
            const auto [node, knob] = pickOf(keyed);
            DopeSheetEditor* dope = window->getDopeSheetEditor();
            if (TabWidget* pane = dope->getParentPane()) pane->setCurrentWidget(dope);
            DopeSheetView* view = dope->getDopesheetView();
            GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; }, 2000);
            view->centerOn(0, 12);
            QTreeWidgetItem* row = nullptr;
            if (const DSNodePtr item = dope->getModel()->findDSNode(node.get()))
                for (const auto& [treeItem, dsKnob] : item->getItemKnobMap())
                    if (dsKnob->getInternalKnob() == knob && dsKnob->getDimension() == 0) row = treeItem;
            if (!row) return {};
            HierarchyView* hierarchy = dope->getHierarchyView();
            if (!GuiApp::waitFor([&] {
                    for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
                    hierarchy->scrollToItem(row);
                    return hierarchy->visualItemRect(row).height() > 0;
                }, 2000))
                return {};
            dope->getModel()->getSelectionModel()->clearKeyframeSelection();
            view->repaint();
            QApplication::processEvents();
            const KeyFrameSet keys = knob->getCurve(ViewSpec(0), 0, true)->getKeyFrames_mt_safe();
            auto key = keys.begin();
            std::advance(key, pick(int(keys.size())));
            const double perFrame = view->keyframePosition(1, nullptr).x() - view->keyframePosition(0, nullptr).x();
            const QPoint at = view->keyframePosition(key->getTime(), row).toPoint();
            drag(view, at, at + QPoint(int((pick(2) ? 1.4 : -1.4) * perFrame), 0));
            targets = {node->getScriptName()};
            return "move a key of " + node->getScriptName() + "." + knob->getName() + " in the dope sheet";
        }
        }
    }

    std::vector<std::pair<NodePtr, KnobIPtr>> keyedKnobs() {
        std::vector<std::pair<NodePtr, KnobIPtr>> out;
        for (const Field& f : fields()) {
            const CurvePtr curve = f.knob->getCurve(ViewSpec(0), 0, true);
            if (f.dimension == 0 && curve && curve->getKeyFramesCount() > 0) out.emplace_back(f.node, f.knob);
        }
        return out;
    }

    // ---- what scripts do

    static std::string py(const NodePtr& node) { return "app1.getNode('" + node->getScriptName() + "')"; }

    /// A script run in the script editor; the text run, or empty when there is nothing for it to do.
    std::string scriptEdit() {
        std::vector<Field> free;
        // With overlap, a field that only values were set into may take a script's value too.
        bool overlapping = false;
        const auto edited = [&](const Field& f, bool onlyByOthersThanValues) {
            for (const GuiStep& step : steps) {
                if (onlyByOthersThanValues && step.absolute) continue;
                if (step.fields.count(f.key())) return true;
                const auto from = step.change.lower_bound(f.key());
                if (from != step.change.end() && from->first.compare(0, f.key().size(), f.key()) == 0) return true;
            }
            return false;
        };
        const State& now = shots.back().state;
        const bool pickOverlap = overlap && pick(2);
        for (const Field& f : fields()) {
            if (!edited(f, false)) {
                if (!pickOverlap) free.push_back(f);
            } else if (pickOverlap && !edited(f, true) && now.count(f.key() + "static")) {
                free.push_back(f);
            }
        }
        overlapping = pickOverlap;
        const std::vector<NodePtr> nodes = activeNodes(instance->getProject());
        const auto param = [](const Field& f) { return py(f.node) + ".getParam('" + f.knob->getName() + "')"; };
        const auto untouchedNode = [&](const NodePtr& node) { return !needed(node->getScriptName()); };
        switch (overlapping ? 0 : pick(9)) {
        case 0:
        case 1: {
            if (free.empty()) return {};
            const Field f = pickOf(free);
            return param(f) + ".setValue(" + valueText(f) + ", " + std::to_string(f.dimension) + ")";
        }
        case 2: {
            if (free.empty()) return {};
            const Field f = pickOf(free);
            return param(f) + ".setValueAtTime(" + valueText(f) + ", " + std::to_string(1 + pick(10)) + ", " +
                   std::to_string(f.dimension) + ")";
        }
        case 3: {
            if (free.empty()) return {};
            const Field f = pickOf(free);
            return param(f) + ".setExpression('frame + " + std::to_string(pick(5)) + "', False, " +
                   std::to_string(f.dimension) + ")";
        }
        case 4: {
            if (free.empty()) return {};
            const Field f = pickOf(free);
            // What a script refers to is no part that a step of the window made: undone, it would take the script's
            // edit away with it.
            const Field master = pickOf(fields());
            if (master.knob == f.knob || master.knob->typeName() != f.knob->typeName() || !untouchedNode(master.node))
                return {};
            return param(f) + ".slaveTo(" + param(master) + ", " + std::to_string(f.dimension) + ", " +
                   std::to_string(master.dimension) + ")";
        }
        case 5: {
            const NodePtr node = pickOf(nodes), source = pickOf(nodes);
            if (node == source || node->getNInputs() == 0) return {};
            const int input = pick(std::min(2, node->getNInputs()));
            const std::string key = "node/" + node->getScriptName() + "/in" + std::to_string(input);
            if (touched(key) || !untouchedNode(source)) return {};
            return py(node) + ".connectInput(" + std::to_string(input) + ", " + py(source) + ")";
        }
        case 6: {
            if (nodes.size() > 8) return {};
            // Named apart: a node deleted in the window gives its name up, and would take another when undone.
            return std::string("app1.createNode('") + (pick(2) ? kPluginIdOfxBlur : kPluginIdOfxTransform) +
                   "').setScriptName('Scripted" + std::to_string(++scriptedNodes) + "')";
        }
        case 7: {
            std::vector<NodePtr> candidates;
            for (const NodePtr& node : nodes) {
                if (!untouchedNode(node)) continue;
                bool feeds = false;
                for (const NodePtr& other : nodes)
                    for (int i = 0; i < other->getNInputs(); ++i)
                        feeds = feeds || (other->getInput(i) == node && touched("node/" + other->getScriptName() +
                                                                                "/in" + std::to_string(i)));
                if (!feeds) candidates.push_back(node);
            }
            if (nodes.size() <= 4 || candidates.empty()) return {};
            return py(pickOf(candidates)) + ".destroy(False)";
        }
        default: {  // a roto shape made, one of its points moved or its opacity set
            NodePtr roto;
            for (const NodePtr& node : nodes)
                if (node->getRotoContext()) roto = node;
            if (!roto) return {};
            const std::string context = py(roto) + ".getRotoContext()";
            std::vector<std::string> shapes;
            for (const RotoDrawableItemPtr& item : roto->getRotoContext()->getCurvesByRenderOrder())
                if (!touched("roto/" + roto->getScriptName() + "/" + item->getScriptName()))
                    shapes.push_back(item->getScriptName());
            if (shapes.empty() || pick(3) == 0)
                return context + ".createRectangle(" + std::to_string(pick(100)) + ", " + std::to_string(pick(100)) +
                       ", " + std::to_string(20 + pick(50)) + ", 1)";
            const std::string shape = context + ".getItemByName('" + pickOf(shapes) + "')";
            if (pick(2))
                return shape + ".movePointByIndex(" + std::to_string(pick(4)) + ", 1, " + std::to_string(pick(20) - 10) +
                       ", " + std::to_string(pick(20) - 10) + ")";
            return shape + ".setOpacity(" + number(pick(10) / 10.) + ", 1)";
        }
        }
    }

    bool runScript(const std::string& code) {
        ScriptEditor* editor = window->getScriptEditor();
        const QString before = editor->getOutput();
        editor->setInputScript(QString::fromStdString(code));
        editor->onExecScriptClicked();
        settle();
        const QString output = editor->getOutput().mid(before.size());
        return output.contains(QString::fromStdString(code)) && !output.contains("Error") &&
               !output.contains("Traceback");
    }

    // ---- the history

    std::map<QUndoStack*, int> indexes() const {
        std::map<QUndoStack*, int> out;
        for (QUndoStack* stack : window->getUndoGroup()->stacks()) out[stack] = stack->index();
        return out;
    }

    /// One step, of the window or of a script; false once the session cannot go on.
    bool step(int number) {
        if (pick(10) == 0) {  // the time moves between edits, which is no edit
            instance->getTimeLine()->seekFrame(1 + pick(10), false, nullptr, eTimelineChangeReasonOtherSeek);
            settle();
        }
        const bool script = pick(10) < 4;
        const std::map<QUndoStack*, int> before = indexes();
        std::set<QUndoStack*> signalled;
        // Which stacks report a change during the step: a command that merges with the top one leaves the index.
        struct Watches {
            std::vector<QMetaObject::Connection> list;
            ~Watches() {
                for (const auto& watch : list) QObject::disconnect(watch);
            }
        } watches;
        for (QUndoStack* stack : window->getUndoGroup()->stacks())
            watches.list.push_back(QObject::connect(stack, &QUndoStack::indexChanged, [&signalled, stack] {
                signalled.insert(stack);
            }));
        std::string what;
        if (script) {
            what = scriptEdit();
            if (!what.empty() && !runScript(what)) {
                findings.push_back("step " + std::to_string(number) + ": the script failed: " + what + "\n" +
                                   window->getScriptEditor()->getOutput().right(400).toStdString());
                return false;
            }
        } else {
            targets.clear();
            hit.clear();
            absolute = false;
            what = guiEdit();
        }
        settle();
        if (what.empty()) return true;
        shots.push_back(snapshotOf(instance, path));
        const Change change = changes(shots[shots.size() - 2].state, shots.back().state);
        const std::map<QUndoStack*, int> after = indexes();
        std::vector<std::pair<QUndoStack*, int>> grown;
        for (const auto& [stack, index] : after) {
            const auto found = before.find(stack);
            const int was = found == before.end() ? 0 : found->second;
            if (index != was) grown.emplace_back(stack, index - was);
        }
        log.push_back((script ? "script: " : "window: ") + what);
        if (qEnvironmentVariableIsSet("OMBRIX_EDIT_HISTORY_VERBOSE")) log.back() += "\n" + describe(change, {}, 40);
        if (script) {
            ++scriptSteps;
            if (!grown.empty())
                findings.push_back("step " + std::to_string(number) + ": a script made an undo step: " + what);
            for (const auto& [key, sides] : change)
                if (touched(key) && !overlap) unchecked.insert(key);
            return grown.empty();
        }
        if (grown.size() > 1 || (grown.size() == 1 && grown.front().second < 0)) {
            findings.push_back("step " + std::to_string(number) + ": " + what + " moved " +
                               std::to_string(grown.size()) + " undo stacks");
            return false;
        }
        if (grown.empty()) {
            // A command merged with the one on top of its stack: the step it merged with now covers this one too.
            for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
                if (!signalled.count(it->stack)) continue;
                for (const auto& [key, sides] : change) {
                    const auto found = it->change.find(key);
                    if (found == it->change.end()) it->change[key] = sides;
                    else found->second.second = sides.second;
                }
                it->what += "; " + what;
                it->nodes.insert(targets.begin(), targets.end());
                it->fields.insert(hit.begin(), hit.end());
                it->absolute = it->absolute && absolute;
                return true;
            }
            if (!change.empty()) {
                findings.push_back("step " + std::to_string(number) + ": " + what +
                                   " changed the project and made no undo step:\n" + describe(change));
                return false;
            }
            log.back() += " (nothing)";
            return true;
        }
        // A value set where one stood already changed nothing, but its undo still sets the value it found.
        Change covered = change;
        if (absolute) {
            for (const std::string& field : hit) {
                const auto found = shots.back().state.find(field + "static");
                if (found != shots.back().state.end() && !covered.count(found->first))
                    covered[found->first] = {found->second, found->second};
            }
        }
        steps.push_back({grown.front().first, grown.front().second, covered, what, targets, hit, absolute,
                         shots.size() - 2, shots.size() - 1});
        return true;
    }

    /// Undo (or redo) of `step` with the window's undo (or redo) action, as the Edit menu does for its stack.
    bool trigger(const GuiStep& step, bool undo) {
        if (!window->getUndoGroup()->stacks().contains(step.stack)) return false;
        for (int i = 0; i < step.count; ++i) {
            window->getUndoGroup()->setActiveStack(step.stack);
            QAction* action = undo ? window->getCurrentUndoAction() : window->getCurrentRedoAction();
            if (!action || !action->isEnabled()) return false;
            action->trigger();
            settle();
        }
        return true;
    }

    /// Compares the window's state with `expected`; when that is the state of the snapshot `shot` (the one taken
    /// where the undo or redo has come back to), the saved project and the values at the frames too.
    bool check(const State& expected, std::size_t shot, const std::string& where) {
        const Snapshot now = snapshotOf(instance, path);
        Change wrong = changes(expected, now.state);
        for (const std::string& key : unchecked) wrong.erase(key);
        if (!wrong.empty()) {
            findings.push_back(where + ":\n" + describe(wrong));
            return false;
        }
        if (!unchecked.empty() || shots[shot].state != expected) return true;
        Change values = changes(shots[shot].values, now.values);
        // What comes through a cycle of reads depends on the order in which it was evaluated, which no undo keeps.
        for (auto it = values.begin(); it != values.end();) {
            const std::string dimension = it->first.substr(0, it->first.rfind('@'));
            it = shots[shot].inCycles.count(dimension) || now.inCycles.count(dimension) ? values.erase(it) : ++it;
        }
        if (!values.empty()) {
            findings.push_back(where + ", values at frames:\n" + describe(values));
            return false;
        }
        if (shots[shot].saved != now.saved) {
            findings.push_back(where + ", saved project:\n" + firstDifference(shots[shot].saved, now.saved));
            return false;
        }
        return true;
    }

    bool undoAndRedo() {
        State expected = shots.back().state;
        if (!check(expected, shots.size() - 1, "after the last step")) return false;
        for (std::size_t i = steps.size(); i-- > 0;) {
            const GuiStep& s = steps[i];
            if (!trigger(s, true)) {
                findings.push_back("undo of step " + std::to_string(i) + " (" + s.what + "): no undo");
                return false;
            }
            for (const auto& [key, sides] : s.change) {
                if (sides.first) expected[key] = *sides.first;
                else expected.erase(key);
            }
            if (!check(expected, s.before, "undo of " + s.what)) return false;
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const GuiStep& s = steps[i];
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
        // With overlap, a value that a script set over a step's is set again by the step's redo.
        if (!overlap && unchecked.empty() && expected != shots.back().state) {
            findings.push_back("after the redos the project is not as it was after the last step:\n" +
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
    int seeds = 0, steps = 0, windowSteps = 0, scriptSteps = 0, faults = 0;
};

/// Runs the history of `seed` in a window of its own; the findings, empty when every state was as expected.
std::vector<std::string> runSeed(unsigned seed, int length, Counts& counts) {
    const TempDir folder;
    std::vector<std::string> findings;
    GuiApp program;
    program.settings["maxPanels"] = 0;  // no panel closes because another opened
    const int status = program.run({}, [&](GuiApp& app) {
        Session session(app, seed, folder.file("history.oxp"));
        session.build();
        bool going = true;
        for (int i = 0; i < length && going; ++i) going = session.step(i);
        if (going) going = session.undoAndRedo();
        counts.steps += int(session.log.size());
        counts.windowSteps += int(session.steps.size());
        counts.scriptSteps += session.scriptSteps;
        findings = session.findings;
        if (qEnvironmentVariableIsSet("OMBRIX_EDIT_HISTORY_VERBOSE"))
            std::printf("history of seed %u:\n%s", seed, session.history().c_str());
        if (!findings.empty()) findings.push_back("history of seed " + std::to_string(seed) + ":\n" + session.history());
    });
    if (status != 0) findings.push_back("the program ended with status " + std::to_string(status));
    ++counts.seeds;
    counts.faults += !findings.empty();
    return findings;
}

TEST(EditHistory, EveryRandomHistoryUndoesToItsStartAndRedoesToItsEndAroundTheScriptsEdits) {
    const std::vector<int> seeds = listOf("OMBRIX_EDIT_HISTORY_SEEDS", {1, 2, 3});
    const std::vector<int> lengths = listOf("OMBRIX_EDIT_HISTORY_STEPS", {30});
    Counts counts;
    for (const int seed : seeds) {
        std::mt19937 lengthOf(seed);
        const int length = lengths.size() == 1 ? lengths.front()
                                                : lengths[std::uniform_int_distribution<int>(
                                                      0, int(lengths.size()) - 1)(lengthOf)];
        const std::vector<std::string> findings = runSeed(unsigned(seed), length, counts);
        for (const std::string& finding : findings) ADD_FAILURE() << "seed " << seed << ": " << finding;
    }
    std::printf("edit histories: %d seeds, %d steps (%d of the window, %d of scripts), %d with faults\n", counts.seeds,
                counts.steps, counts.windowSteps, counts.scriptSteps, counts.faults);
}

}  // namespace
}  // namespace Ombrix::Test
