#include "gui/panes/ProjectGui.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <cmath>
#include <functional>
#include <set>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/AddFormatDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/python/Interpreter.h"
#include "engine/python/Variables.h"
#include "gui/panes/LayoutRestore.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/viewer/ViewerProjection.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The node whose settings the panel shows. A tracker's panel holds the parameters of its table of tracks rather than
/// the tracker's own, so the node is asked of the panel before its holder.
NodePtr nodeOfPanel(const DockablePanel& panel) {
    if (const auto* settings = dynamic_cast<const NodeSettingsPanel*>(&panel)) {
        if (const NodeGuiPtr item = settings->getNodeGui()) return item->getNode();
    }
    const auto* effect = dynamic_cast<const EffectInstance*>(panel.getHolder());
    return effect ? effect->getNode() : NodePtr();
}

/// The settings as stored, but for those that would show nothing, which a damaged or crafted file may hold: a
/// projection with a zoom outside those the viewer takes (a dot or a single pixel's inside) or a corner that is no
/// number or lies farther than the viewer pans (the viewer fits its image instead), and a gain that is no positive number (the neutral gain is taken; the gain is set in f-stops, so no
/// other can be set by hand).
ViewerData withShowableSettings(const ViewerData& data) {
    ViewerData shown = data;
    if (!(data.zoomFactor >= ViewerProjection::kMinZoom && data.zoomFactor <= ViewerProjection::kMaxZoom &&
          std::abs(data.zoomLeft) <= ViewerProjection::kMaxPan &&
          std::abs(data.zoomBottom) <= ViewerProjection::kMaxPan)) {
        shown.zoomLeft = 0;
        shown.zoomBottom = 0;
        shown.zoomFactor = 1;
        shown.zoomOrPanSinceLastFit = false;
    }
    if (!(std::isfinite(data.gain) && data.gain > 0)) shown.gain = 1;
    return shown;
}

void restoreNodeGui(const NodeCollection& project, const NodeGuiSerialization& record,
                    const std::map<std::string, ViewerData>& viewers, int first, int last) {
    const NodePtr node = project.getNodeByFullySpecifiedName(record.fullyQualifiedName);
    if (!node) return;
    const ProjectGuiItems& items = ProjectGui::items();
    if (items.restoreNode) items.restoreNode(node, record);
    if (record.colorWasFound) {
        const QColor byDefault = defaultNodeColor(*node);
        const float defaults[3] = {float(byDefault.redF()), float(byDefault.greenF()), float(byDefault.blueF())};
        const float saved[3] = {record.r, record.g, record.b};
        if (differsFromDefaultColor(saved, defaults) && items.setNodeColor) {
            items.setNodeColor(node, record.r, record.g, record.b);
        }
        if (record.hasOverlayColor && items.setOverlayColor) {
            items.setOverlayColor(node, record.overlayR, record.overlayG, record.overlayB);
        }
    }
    if (node->isEffectViewer() && items.restoreViewer) {
        // A viewer inside a group does not take the entry of a top-level viewer of the same script name.
        const auto isTopLevelNode = [&project](const std::string& name) {
            return project.getNodeByFullySpecifiedName(name) != nullptr;
        };
        if (const ViewerData* data = findViewerData(viewers, record.fullyQualifiedName, isTopLevelNode)) {
            items.restoreViewer(node, withShowableSettings(*data), first, last);
        } else if (items.fitViewer) {
            items.fitViewer(node);
        }
    }
    for (const auto& child : record.children) restoreNodeGui(project, *child, viewers, first, last);
}

/// A backdrop of an old project becomes a backdrop node whose label is the record's name.
void restoreOldBackdrop(AppInstance& app, const ProjectPtr& project, const NodeBackdropSerialization& record) {
    CreateNodeArgs args("velkafx.built-in.BackDrop", project);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    const NodePtr node = app.createNode(args);
    if (!node) return;
    if (ProjectGui::items().restoreOldBackdrop) ProjectGui::items().restoreOldBackdrop(node, record);
    node->setLabel(record.name);
}

/// Runs the function that makes each script panel, then gives the panel its saved text and parameters. A function
/// is only ever called by its dotted name, and only when that names a function of the user's scripts: a built-in
/// (such as one that waits for input), a function of Python's own library or of an installed package (which the
/// user's modules reach as attributes) or any other object is not called, and a saved text that is anything else is
/// skipped; both are reported.
/// `projectWasClosed` tells whether a panel's function closed the project or loaded another: the panels of the
/// project that the records came from are then not made.
void restorePythonPanels(Gui* gui, AppInstance& app, const std::list<std::shared_ptr<PythonPanelSerialization>>& panels,
                         const std::function<bool()>& projectWasClosed) {
    if (!Python::isInterpreterRunning()) return;
    if (!Python::aliasVariable("app", app.getAppIDString())) {
        throw std::runtime_error(
            QCoreApplication::translate("ProjectGui", "ProjectGui::load(): interpretPythonScript(%1) failed!")
                .arg(QString::fromStdString("app = " + app.getAppIDString() + "\n"))
                .toStdString());
    }
    constexpr char kMadePanel[] = "_ombrixRestoredPanel";
    std::set<QWidget*> claimed;
    size_t restored = 0;
    for (const auto& panel : panels) {
        if (projectWasClosed()) return;
        // Each record runs its function and makes a panel: a damaged or crafted file may hold thousands.
        if (restored++ == kMaxRestoredPythonPanels) {
            app.appendToScriptEditor(
                QCoreApplication::translate("ProjectGui",
                                            "The project lists %1 user panels: only the first %2 are restored.\n")
                    .arg(panels.size())
                    .arg(kMaxRestoredPythonPanels)
                    .toStdString());
            break;
        }
        if (!isDottedIdentifier(panel->pythonFunction)) {
            app.appendToScriptEditor(
                QCoreApplication::translate("ProjectGui",
                                            "The panel \"%1\" was not restored: \"%2\" is not a function name.\n")
                    .arg(QString::fromStdString(panel->name), QString::fromStdString(panel->pythonFunction))
                    .toStdString());
            continue;
        }
        if (Python::isVariableDefined(panel->pythonFunction) && !Python::isUserScriptFunction(panel->pythonFunction)) {
            app.appendToScriptEditor(
                QCoreApplication::translate(
                    "ProjectGui", "The panel \"%1\" was not restored: %2 is not a function of the user's scripts.\n")
                    .arg(QString::fromStdString(panel->name), QString::fromStdString(panel->pythonFunction))
                    .toStdString());
            continue;
        }
        const std::map<QWidget*, std::string> before = gui ? gui->getPythonPanels() : std::map<QWidget*, std::string>();
        // A panel that the window shows already for this function (the project opened again in its own window, or
        // a start-up script's) takes the record: running the function again would add a twin beside it.
        QWidget* made = nullptr;
        for (const auto& [shown, function] : before) {
            if (function == panel->pythonFunction && !claimed.count(shown)) {
                made = shown;
                break;
            }
        }
        if (made) {
            claimed.insert(made);
            if (ProjectGui::items().restorePythonPanel) ProjectGui::items().restorePythonPanel(gui, *panel, made);
            // The closed project's layout took it out of its pane: it comes back beside the viewers, where a
            // panel's function usually puts it.
            auto* tab = dynamic_cast<PanelWidget*>(made);
            if (tab && !tab->getParentPane()) gui->appendTabToDefaultViewerPane(tab, tab);
            continue;
        }
        // A panel that the function makes without listing it is found by its name; one that bore that name before
        // is another's (or an earlier record's), and keeps its own state.
        const auto named = [&]() -> QWidget* {
            const PanelWidget* tab = gui ? gui->findExistingTab(panel->name) : nullptr;
            return tab ? tab->getWidget() : nullptr;
        };
        QWidget* const namedBefore = named();
        std::string error;
        if (Python::declareVariable(kMadePanel, panel->pythonFunction, {}, &error)) {
            Python::deleteVariable(kMadePanel);
        } else {
            // The interpreter's own text tells the artist why.
            if (!error.empty() && error.back() != '\n') error += '\n';
            app.appendToScriptEditor(
                QCoreApplication::translate("ProjectGui", "The function %1 that makes the panel \"%2\" failed.\n")
                    .arg(QString::fromStdString(panel->pythonFunction), QString::fromStdString(panel->name))
                    .toStdString() +
                error);
        }
        // A function that closed the project or loaded another: the panel it made is not the closed project's, and
        // the record's state would go into the project that took its place.
        if (projectWasClosed()) return;
        // The record belongs to the panel that its function registered, whatever its label now.
        if (gui) {
            for (const auto& entry : gui->getPythonPanels()) {
                if (!before.count(entry.first)) made = entry.first;
            }
        }
        if (!made && named() != namedBefore) made = named();
        if (made) claimed.insert(made);
        if (ProjectGui::items().restorePythonPanel) ProjectGui::items().restorePythonPanel(gui, *panel, made);
    }
}

}  // namespace

bool isDottedIdentifier(const std::string& text) {
    if (text.empty()) return false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = std::min(text.find('.', start), text.size());
        if (!isPlainIdentifier(QString::fromStdString(text.substr(start, dot - start)))) return false;
        start = dot + 1;
    }
    return true;
}

bool differsFromDefaultColor(const float saved[3], const float defaults[3]) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(saved[i] - defaults[i]) > 0.05f) return true;
    }
    return false;
}

ProjectGuiItems& ProjectGui::items() {
    static ProjectGuiItems items;
    return items;
}

ProjectGui::ProjectGui(Gui* gui) : _gui(gui) {
    if (!items().captureNode) installNodeItemHooks(items());
    if (!items().histograms) installHistogramHooks(items());
    if (!items().captureViewer) installViewerHooks(items());
}

ProjectGui::~ProjectGui() = default;

void ProjectGui::create(const ProjectPtr& project, QVBoxLayout* container, QWidget* parent) {
    _project = project;
    connect(project.get(), &Project::mustCreateFormat, this, &ProjectGui::createNewFormat);
    connect(project.get(), &Project::knobsInitialized, this, &ProjectGui::initializeKnobsGui);
    _panel =
        new DockablePanel(_gui, project.get(), container, DockablePanel::eHeaderModeNameLabel, false, {},
                          QCoreApplication::translate("ProjectGui", "Project Settings"),
                          QCoreApplication::translate("ProjectGui", "The settings of the current project."), parent);
    _created = true;
}

ProjectPtr ProjectGui::getProject() const {
    return _project.lock();
}

bool ProjectGui::isVisible() const {
    return _panel && _panel->isVisible();
}

void ProjectGui::setVisible(bool visible) {
    if (_panel) _panel->setClosed(!visible);
}

void ProjectGui::initializeKnobsGui() {
    if (_panel) _panel->initializeKnobs();
}

void ProjectGui::createNewFormat() {
    const ProjectPtr project = getProject();
    if (!project) return;
    AddFormatDialog dialog(project.get(), _gui);
    if (dialog.exec()) project->setOrAddProjectFormat(dialog.getFormat(), false);
}

void ProjectGui::registerNewColorPicker(const std::shared_ptr<KnobColor>& knob) {
    clearColorPickers();
    if (knob) _colorPickers.push_back(knob);
}

void ProjectGui::removeColorPicker(const std::shared_ptr<KnobColor>& knob) {
    const auto found = std::find(_colorPickers.begin(), _colorPickers.end(), knob);
    if (found != _colorPickers.end()) _colorPickers.erase(found);
}

void ProjectGui::clearColorPickers() {
    // Turning picking off makes the widgets unregister themselves, which changes the list: walk a copy.
    const std::vector<std::shared_ptr<KnobColor>> pickers = _colorPickers;
    for (const auto& knob : pickers) Q_EMIT knob->pickingEnabled(false);
    _colorPickers.clear();
}

namespace {

/// A picking parameter whose node is gone for good (a script destroyed it): the parameter has no holder, or no node,
/// any more, and its widgets may have gone with the node.
bool isGonePicker(const std::shared_ptr<KnobColor>& knob) {
    KnobHolder* holder = knob->getHolder();
    if (!holder) return true;
    const auto* effect = dynamic_cast<const EffectInstance*>(holder);
    return effect && !effect->getNode();
}

}  // namespace

bool ProjectGui::hasPickers() const {
    return std::any_of(_colorPickers.begin(), _colorPickers.end(), [](const auto& knob) { return !isGonePicker(knob); });
}

void ProjectGui::setPickersColor(double r, double g, double b, double a) {
    // A pick never writes into a node that a script destroyed: it would reach widgets that went with it.
    _colorPickers.erase(std::remove_if(_colorPickers.begin(), _colorPickers.end(), isGonePicker), _colorPickers.end());
    const std::vector<std::shared_ptr<KnobColor>> pickers = _colorPickers;
    for (const auto& knob : pickers) {
        if (!knob->areAllDimensionsEnabled()) Q_EMIT knob->mustActivateAllDimensions();
        // A pick is the user's edit of the parameter, undone from its panel as one made there is; picks that follow
        // one another, as while the pointer drags over the viewer, make one step.
        if (const auto widget = std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer())) {
            const int count = knob->getDimension();
            std::list<double> before, after;
            const double picked[4] = {r, g, b, a};
            for (int d = 0; d < count; ++d) {
                before.push_back(knob->getValue(d));
                after.push_back(d < 4 ? picked[d] : knob->getValue(d));
            }
            widget->pushUndoCommand(new KnobUndoCommand<double>(widget, before, after, true));
            continue;
        }
        if (knob->getDimension() == 3) {
            knob->setValues(r, g, b, ViewSpec::all(), eValueChangedReasonOmbrixGuiEdited);
        } else {
            knob->setValues(r, g, b, a, ViewSpec::all(), eValueChangedReasonOmbrixGuiEdited);
        }
    }
}

void ProjectGui::save(boost::archive::xml_oarchive& archive) const {
    ProjectGuiSerialization record;
    record.initialize(this);
    writeProjectGuiSection(archive, record);
}

void ProjectGui::load(bool isAutoSave, boost::archive::xml_iarchive& archive) {
    ProjectGuiSerialization record;
    // The section comes last, after every node of the project is made: one that a damaged or hand-edited file no
    // longer reads would fail the whole opening, leave the project without its name and add a viewer to it. The
    // project opens instead, with nothing of the section applied, and the user is told.
    try {
        readProjectGuiSection(archive, record);
    } catch (const std::exception& error) {
        const GuiAppInstancePtr app = _gui ? _gui->getApp() : GuiAppInstancePtr();
        if (app) {
            app->appendToScriptEditor(
                QCoreApplication::translate("ProjectGui",
                                            "The project's window settings could not be read (%1): its nodes are "
                                            "open, but not their places in the graph, its open panels or its "
                                            "workspace.\n")
                    .arg(QString::fromUtf8(error.what()))
                    .toStdString());
        }
        if (_gui) _gui->centerAllNodeGraphsWithTimer();
        return;
    }
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    apply(record, isAutoSave || (settings && settings->getLoadProjectWorkspce()));
}

void ProjectGui::apply(const ProjectGuiSerialization& record, bool restoreWorkspace) {
    const ProjectPtr project = getProject();
    const GuiAppInstancePtr app = _gui ? _gui->getApp() : GuiAppInstancePtr();
    const ProjectGuiItems& hooks = items();
    // Each status lets events through: a project closed or replaced meanwhile gets nothing more of this section.
    const unsigned resets = project ? project->getResetCount() : 0;
    const auto wasClosed = [&] { return project && project->getResetCount() != resets; };
    const auto showStatus = [&](const char* status) {
        if (app) app->updateProjectLoadStatus(QCoreApplication::translate("ProjectGui", status));
        return !wasClosed();
    };
    if (project) {
        double first = 1;
        double last = 1;
        project->getFrameRange(&first, &last);
        for (const NodeGuiSerialization& node : record.serializedNodes) {
            restoreNodeGui(*project, node, record.viewersData, static_cast<int>(first), static_cast<int>(last));
        }
    }
    if (project) refreshNodeItems(*project);
    if (app && project) {
        for (const NodeBackdropSerialization& backdrop : record.backdrops) restoreOldBackdrop(*app, project, backdrop);
    }
    if (!showStatus(QT_TRANSLATE_NOOP("ProjectGui", "Restoring settings panels"))) return;
    // A new window opens the project's own panel; a section that keeps the open panels and leaves it out had it
    // closed.
    const std::list<std::string>& opened = record.openedPanelsOrdered;
    if (_panel && record.version >= 4 &&
        std::find(opened.begin(), opened.end(), kProjectSettingsPanelName) == opened.end()) {
        _panel->setClosed(true);
    }
    for (auto it = record.openedPanelsOrdered.rbegin(); it != record.openedPanelsOrdered.rend(); ++it) {
        if (*it == kProjectSettingsPanelName) {
            if (_panel && _gui) {
                _panel->setClosed(false);
                _gui->addVisibleDockablePanel(_panel);
            }
            continue;
        }
        const NodePtr node = project ? project->getNodeByFullySpecifiedName(*it) : NodePtr();
        if (node && items().openSettingsPanel) items().openSettingsPanel(node);
    }
    if (app && !record.pythonPanels.empty()) {
        if (!showStatus(QT_TRANSLATE_NOOP("ProjectGui", "Restoring user panels"))) return;
        restorePythonPanels(_gui, *app, record.pythonPanels, wasClosed);
    }
    // The histograms exist before the layout is rebuilt, so that each goes back to the pane and place that it had;
    // one that the layout leaves out joins the viewers.
    std::vector<PanelWidget*> histograms;
    const auto makeHistograms = [&] {
        if (!hooks.makeHistogram) return;
        for (const std::string& name : record.histograms) {
            // A damaged or crafted file may list thousands: each is a pane's tab, and the window would freeze for
            // minutes placing them.
            if (histograms.size() == kMaxRestoredHistograms) {
                if (app) {
                    app->appendToScriptEditor(
                        QCoreApplication::translate("ProjectGui",
                                                    "The project lists %1 histograms: only the first %2 are restored.\n")
                            .arg(record.histograms.size())
                            .arg(kMaxRestoredHistograms)
                            .toStdString());
                }
                break;
            }
            if (PanelWidget* histogram = hooks.makeHistogram(_gui, name)) histograms.push_back(histogram);
        }
    };
    // Before the histograms are made, so that none is left out of every pane.
    if (!showStatus(QT_TRANSLATE_NOOP("ProjectGui", "Restoring layout"))) return;
    if (restoreWorkspace && _gui) makeHistograms();
    if (restoreWorkspace && _gui) {
        // Sections older than version 7 described their layout in a form that is not rebuilt: those get the
        // default one. A saved workspace that cannot be rebuilt does too, and the user is told.
        try {
            _gui->restoreLayout(true, record.version < 7, record.layoutSerialization);
        } catch (const std::exception& error) {
            if (app) {
                app->appendToScriptEditor(
                    QCoreApplication::translate(
                        "ProjectGui", "The project's workspace could not be restored (%1); the default one is shown.\n")
                        .arg(QString::fromUtf8(error.what()))
                        .toStdString());
            }
            _gui->restoreLayout(true, true, record.layoutSerialization);
        }
    }
    if (!restoreWorkspace || !_gui) makeHistograms();
    for (PanelWidget* histogram : histograms) {
        if (!histogram->getParentPane()) _gui->appendTabToDefaultViewerPane(histogram, histogram);
    }
    if (record.version < 8) clearGraphSelection(_gui);
    if (hooks.setScriptEditorInput) hooks.setScriptEditorInput(_gui, record.scriptEditorInput);
    if (_gui) _gui->centerAllNodeGraphsWithTimer();
}

void ProjectGuiSerialization::initialize(const ProjectGui* projectGui) {
    const ProjectPtr project = projectGui->getProject();
    Gui* gui = projectGui->getGui();
    const ProjectGuiItems& items = ProjectGui::items();
    serializedNodes.clear();
    viewersData.clear();
    if (project) {
        NodesList nodes;
        project->getActiveNodesExpandGroups(&nodes);
        for (const NodePtr& node : nodes) {
            NodeGuiSerialization record;
            if (!items.captureNode || !items.captureNode(node, &record)) continue;
            if (!dynamic_cast<NodeGroup*>(node->getGroup().get())) serializedNodes.push_back(record);
            ViewerData data;
            if (node->isEffectViewer() && items.captureViewer && items.captureViewer(node, &data)) {
                data.version = 14;
                viewersData.emplace(node->getFullyQualifiedName(), data);
            }
        }
    }
    if (gui) layoutSerialization.initialize(gui);
    histograms = items.histograms && gui ? items.histograms(gui) : std::list<std::string>();
    scriptEditorInput = items.scriptEditorInput ? items.scriptEditorInput(gui) : std::string();
    pythonPanels = items.capturePythonPanels ? items.capturePythonPanels(gui)
                                             : std::list<std::shared_ptr<PythonPanelSerialization>>();
    openedPanelsOrdered.clear();
    if (gui) {
        // Every open panel, shown or not: the bin that holds it may sit behind another tab of its pane.
        for (DockablePanel* panel : gui->getVisiblePanels()) {
            if (panel->isClosed() || !panel->getHolder()) continue;
            if (panel->getHolder() == project.get()) {
                openedPanelsOrdered.push_back(kProjectSettingsPanelName);
            } else if (const NodePtr node = nodeOfPanel(*panel)) {
                openedPanelsOrdered.push_back(node->getFullyQualifiedName());
            }
        }
    }
}

}  // namespace Ombrix
