#include "gui/python/GuiModule.h"

#include <memory>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/project/Project.h"
#include "engine/python/PythonApi.h"
#include "engine/python/Variables.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/PyPanel.h"
#include "gui/window/Gui.h"

extern "C" PyObject* PyInit_OmbrixGui();

namespace Ombrix::Python {

namespace {

/// Parameters whose values a project keeps for a script panel: all but groups, pages and buttons.
bool keepsValue(const KnobIPtr& knob) {
    return knob && !std::dynamic_pointer_cast<KnobGroup>(knob) && !std::dynamic_pointer_cast<KnobPage>(knob) &&
           !std::dynamic_pointer_cast<KnobButton>(knob);
}

/// Any thread: reads only what the panels keep for this, and calls no Python. The panels are read inside the
/// window's visit of them: a panel that the main thread closes meanwhile waits to be destroyed until it is read.
/// Its script's own class may be going already, which changes the panel's dynamic type under this thread: the panel
/// is taken as what the list holds, script panels alone, and not asked for its type.
std::list<std::shared_ptr<PythonPanelSerialization>> capturePythonPanels(Gui* gui) {
    std::list<std::shared_ptr<PythonPanelSerialization>> records;
    if (!gui) return records;
    gui->visitPythonPanels([&records](QWidget* widget, const std::string& function) {
        auto* panel = static_cast<Scripting::PyPanel*>(widget);
        if (!panel) return;
        auto record = std::make_shared<PythonPanelSerialization>();
        record->name = panel->getPanelLabel_mt_safe().toStdString();
        record->pythonFunction = function;
        if (Scripting::DialogParamHolder* holder = panel->getKnobsHolder()) {
            for (const KnobIPtr& knob : holder->getKnobs_mt_safe()) {
                if (keepsValue(knob)) record->knobs.push_back(std::make_shared<KnobSerialization>(knob));
            }
        }
        record->userData = panel->save_serialization_thread().toStdString();
        records.push_back(record);
    });
    return records;
}

void restorePythonPanel(Gui*, const PythonPanelSerialization& record, QWidget* made) {
    // Only the panel that the record's function made takes its state: any other that the window shows under its label
    // or name is another tool's, or an earlier record's.
    auto* panel = dynamic_cast<Scripting::PyPanel*>(made);
    if (!panel) return;
    panel->restoreFromProject(QString::fromUtf8(record.userData.c_str()));
    Scripting::DialogParamHolder* holder = panel->getKnobsHolder();
    if (!holder) return;
    for (const auto& saved : record.knobs) {
        if (!saved || !saved->getKnob()) continue;
        if (const KnobIPtr live = holder->getKnobByName(saved->getName())) live->cloneAndUpdateGui(saved->getKnob().get());
    }
}

}  // namespace

void registerGuiModule() {
    if (PyImport_AppendInittab(kGuiModuleName, PyInit_OmbrixGui) == -1) {
        throw std::runtime_error("Failed to initialize built-in Python module.");
    }
    ProjectGuiItems& items = ProjectGui::items();
    items.capturePythonPanels = capturePythonPanels;
    items.restorePythonPanel = restorePythonPanel;
}

void importGuiModule() {
    // The modules it builds on come first, so that a failure among them shows its own cause: the module's own import
    // of them would only say which one could not be imported.
    const ScriptResult result = runScript(
        "import sys\nimport PySide2.QtCore, PySide2.QtGui, PySide2.QtWidgets\nimport OmbrixGui\n"
        "OmbrixGui.ombrix = OmbrixGui.PyGuiApplication()\n");
    if (!result.succeeded()) {
        throw std::runtime_error(std::string("Error while loading python module ") + kGuiModuleName + ": " +
                                 result.error);
    }
}

bool declareGuiAppVariable(const AppInstance& instance) {
    const std::string app = instance.getNumberedVariableName();
    bool declared = declareVariable(app, std::string(kGuiModuleName) + ".ombrix.getGuiInstance", {instance.getAppID()});
    if (!declared) return false;
    if (const ProjectPtr project = instance.getProject()) {
        for (const KnobIPtr& knob : project->getKnobs()) {
            declared &= declareVariable(app + '.' + knob->getName(), app + ".getProjectParam", {knob->getName()});
        }
    }
    return declared;
}

}  // namespace Ombrix::Python
