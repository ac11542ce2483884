#include "gui/python/PyPanel.h"

#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "engine/knobs/core/KnobI.h"
#include "engine/python/ScriptNames.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/Param.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/GuiApp.h"
#include "gui/python/MainThreadOnly.h"
#include "gui/python/PyModalDialog.h"
#include "gui/window/Gui.h"

using namespace Ombrix;

namespace Scripting {

namespace {

/// `name` as an identifier, with the first of 1, 2, 3... appended that no tab of the window has; a viewer or a group
/// graph whose tab holds the name gives it up. A name that leaves no identifier (empty, or only signs) gives way to
/// the label's, and that to "panel": a panel without a script name could be neither found nor saved with the project.
/// A word that Python keeps for itself would name a pane's attribute that no script can write after a dot: it takes
/// the form a node's name does ("class" gives "pClass").
QString uniqueTabName(Gui* gui, const QString& name, const QString& label) {
    std::string base = Python::makeNameScriptFriendly(name.toStdString());
    if (base.empty()) base = Python::makeNameScriptFriendly(label.toStdString());
    if (base.empty()) base = "panel";
    if (Python::isPythonKeyword(base)) {
        base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
        base = "p" + base;
    }
    if (!gui) return QString::fromStdString(base);
    gui->yieldTabName(base);
    std::string candidate = base;
    for (int number = 1; gui->findExistingTab(candidate); ++number) candidate = base + std::to_string(number);
    return QString::fromStdString(candidate);
}

/// The window of a panel about to be made, refused off the main thread before any widget is.
Gui* windowOfNewPanel(GuiApp* app) {
    requireMainThread("PyPanel", "__init__");
    return app ? app->getGui() : nullptr;
}

}  // namespace

// -- PyPanel ----------------------------------------------------------------------------------------------------------

PyPanel::PyPanel(const QString& scriptName, const QString& label, bool useUserParameters, GuiApp* app)
    : QWidget(windowOfNewPanel(app)), UserParamHolder(), PanelWidget(this, app ? app->getGui() : nullptr) {
    Gui* gui = getGui();
    setLabel(label);
    _label = label;
    setScriptName(uniqueTabName(gui, scriptName, label));
    if (gui) gui->registerTab(this, this);
    if (!useUserParameters) return;

    _params = std::make_unique<DialogParams>(gui, getScriptName(), this, this);
    _params->mainLayout()->addStretch();
}

PyPanel::~PyPanel() {
    if (Gui* gui = getGui()) {
        gui->unregisterPyPanel(this);
        // Leaving its pane first, while the panel is whole, also takes its name off the pane's script attributes;
        // a pane that only saw the widget go could not tell what it was. A closing window deletes its panes before
        // the panels that they no longer hold.
        if (!gui->isAboutToClose()) {
            const std::list<TabWidget*> panes = gui->getPanes();
            for (TabWidget* pane : panes) pane->removeTab(this, false);
        }
        gui->unregisterTab(this);
    }
    _params.reset();
}

void PyPanel::onTabClosed() {
    onRemovedFromPane();
}

void PyPanel::onRemovedFromPane() {
    if (_params) _params->endColourPicking();
}

QString PyPanel::getPanelScriptName() const {
    return getScriptName();
}

QString PyPanel::getPanelLabel() const {
    return getLabel();
}

void PyPanel::setPanelLabel(const QString& label) {
    requireMainThread("PyPanel", "setPanelLabel");
    setLabel(label);
    bool changed = false;
    {
        QMutexLocker guard(&_serializationMutex);
        changed = _label != label;
        _label = label;
    }
    // The pane that lists the panel renames its tab.
    if (Gui* gui = getGui()) {
        for (TabWidget* pane : gui->getPanes()) pane->setTabLabel(this, label);
    }
    // The label is saved with the project, which finds the panel by it when it opens again.
    const GuiAppInstancePtr app = changed && getGui() ? getGui()->getApp() : GuiAppInstancePtr();
    if (app) app->triggerAutoSave();
}

QString PyPanel::getPanelLabel_mt_safe() const {
    QMutexLocker guard(&_serializationMutex);
    return _label;
}

Param* PyPanel::getParam(const QString& scriptName) const {
    return _params ? _params->getParam(scriptName) : nullptr;
}

std::list<Param*> PyPanel::getParams() const {
    std::list<Param*> params;
    if (!_params) return params;
    for (const KnobIPtr& knob : _params->holder()->getKnobs_mt_safe()) {
        if (Param* param = Effect::createParamWrapperForKnob(knob)) params.push_back(param);
    }
    return params;
}

void PyPanel::setParamChangedCallback(const QString& callback) {
    if (_params) _params->holder()->setParamChangedCallback(callback);
}

void PyPanel::insertWidget(int index, QWidget* widget) {
    requireMainThread("PyPanel", "insertWidget");
    if (_params) _params->insertWidget(index, widget);
}

void PyPanel::addWidget(QWidget* widget) {
    requireMainThread("PyPanel", "addWidget");
    if (_params) _params->addWidget(widget);
}

void PyPanel::onUserDataChanged() {
    // Called without the lock: a save() that asks for the project to be saved, or for its own data again, would
    // otherwise wait for itself.
    _saveFailed = false;
    const QString data = save();
    if (_saveFailed) return;
    {
        QMutexLocker guard(&_serializationMutex);
        _serialization = data;
    }
    // The data is saved with the project.
    const GuiAppInstancePtr app = getGui() ? getGui()->getApp() : GuiAppInstancePtr();
    if (app) app->triggerAutoSave();
}

void PyPanel::markSaveFailed() {
    _saveFailed = true;
}

QString PyPanel::save_serialization_thread() const {
    QMutexLocker guard(&_serializationMutex);
    return _serialization;
}

void PyPanel::restore(const QString&) {}

void PyPanel::restoreFromProject(const QString& data) {
    // A project saved again before the script calls onUserDataChanged() keeps the data that it came with.
    {
        QMutexLocker guard(&_serializationMutex);
        _serialization = data;
    }
    restore(data);
}

QString PyPanel::save() {
    return QString();
}

DialogParamHolder* PyPanel::getKnobsHolder() const {
    return _params ? _params->holder() : nullptr;
}

void PyPanel::mousePressEvent(QMouseEvent* event) {
    takeClickFocus();
    QWidget::mousePressEvent(event);
}

void PyPanel::keyPressEvent(QKeyEvent* event) {
    // The keys the panel leaves reach the main window's shortcuts, from a floating window too.
    handleUnCaughtKeyPressEvent(event);
    QWidget::keyPressEvent(event);
}

void PyPanel::keyReleaseEvent(QKeyEvent* event) {
    handleUnCaughtKeyUpEvent(event);
    QWidget::keyReleaseEvent(event);
}

void PyPanel::enterEvent(QEvent* event) {
    enterEventBase();
    QWidget::enterEvent(event);
}

void PyPanel::leaveEvent(QEvent* event) {
    leaveEventBase();
    QWidget::leaveEvent(event);
}

// -- PyTabWidget ------------------------------------------------------------------------------------------------------

struct PyTabWidget::Pane {
    QPointer<TabWidget> pane;
};

PyTabWidget::PyTabWidget(TabWidget* pane) : _pane(std::make_unique<Pane>(Pane{pane})) {}

PyTabWidget::~PyTabWidget() = default;

TabWidget* PyTabWidget::getInternalPane() const {
    // A closed pane waits for its deletion outside the window's panes: a pane split from it, or a tab put into it,
    // would go with it.
    TabWidget* pane = _pane->pane.data();
    Gui* gui = pane ? pane->getGui() : nullptr;
    if (!gui) return nullptr;
    const std::list<TabWidget*>& panes = gui->getPanes();
    return std::find(panes.begin(), panes.end(), pane) != panes.end() ? pane : nullptr;
}

namespace {

/// A pane takes only the panels of its own window: the window keeps the tabs of its panes, and a panel of none
/// (or of another) would outlive that record or never be in it.
bool belongsTo(TabWidget* pane, PyPanel* panel) {
    return pane && panel && panel->getGui() && panel->getGui() == pane->getGui();
}

/// A panel is the tab of one pane at most: false when `pane` holds it already; otherwise it leaves the pane it sits
/// in, if any, so that no pane keeps a tab whose widget went elsewhere.
bool takeOutForPane(TabWidget* pane, PyPanel* panel) {
    const auto holds = [panel](TabWidget* candidate) {
        for (int i = 0; i < candidate->count(); ++i) {
            if (candidate->tabAt(i) == panel) return true;
        }
        return false;
    };
    if (holds(pane)) return false;
    // Whichever other pane lists it lets it go.
    const std::list<TabWidget*> panes = pane->getGui()->getPanes();
    for (TabWidget* holder : panes) {
        if (holder != pane && holds(holder)) holder->removeTab(panel, false);
    }
    return true;
}

}  // namespace

bool PyTabWidget::appendTab(PyPanel* panel) {
    requireMainThread("PyTabWidget", "appendTab");
    TabWidget* pane = getInternalPane();
    return belongsTo(pane, panel) && takeOutForPane(pane, panel) && pane->appendTab(panel, panel);
}

void PyTabWidget::insertTab(int index, PyPanel* panel) {
    requireMainThread("PyTabWidget", "insertTab");
    TabWidget* pane = getInternalPane();
    if (belongsTo(pane, panel) && takeOutForPane(pane, panel)) pane->insertTab(index, QIcon(), panel, panel);
}

namespace {

/// Takes the tab at `index` out of `pane`, hidden; a script panel taken out picks no more colours.
void takeTabOut(TabWidget* pane, int index) {
    if (index < 0 || index >= pane->count()) return;
    auto* panel = dynamic_cast<PyPanel*>(pane->tabAt(index));
    if (pane->removeTab(index, false) && panel) panel->onRemovedFromPane();
}

}  // namespace

void PyTabWidget::removeTab(QWidget* tab) {
    requireMainThread("PyTabWidget", "removeTab");
    TabWidget* pane = getInternalPane();
    auto* panel = dynamic_cast<PyPanel*>(tab);
    if (!pane || !panel) return;
    for (int i = 0; i < pane->count(); ++i) {
        if (pane->tabAt(i) == static_cast<PanelWidget*>(panel)) return takeTabOut(pane, i);
    }
}

void PyTabWidget::removeTab(int index) {
    requireMainThread("PyTabWidget", "removeTab");
    if (TabWidget* pane = getInternalPane()) takeTabOut(pane, index);
}

void PyTabWidget::closeTab(int index) {
    requireMainThread("PyTabWidget", "closeTab");
    TabWidget* pane = getInternalPane();
    // The close of the tab's own button: a viewer's node goes with it, undoably, as it does for closeCurrentTab().
    if (pane && index >= 0 && index < pane->count()) pane->closeTab(index);
}

QString PyTabWidget::getTabLabel(int index) const {
    requireMainThread("PyTabWidget", "getTabLabel");
    TabWidget* pane = getInternalPane();
    return pane ? pane->getTabLabel(index) : QString();
}

int PyTabWidget::count() {
    requireMainThread("PyTabWidget", "count");
    TabWidget* pane = getInternalPane();
    return pane ? pane->count() : 0;
}

QWidget* PyTabWidget::currentWidget() {
    requireMainThread("PyTabWidget", "currentWidget");
    TabWidget* pane = getInternalPane();
    PanelWidget* panel = pane ? pane->currentWidget() : nullptr;
    return panel ? panel->getWidget() : nullptr;
}

void PyTabWidget::setCurrentIndex(int index) {
    requireMainThread("PyTabWidget", "setCurrentIndex");
    TabWidget* pane = getInternalPane();
    if (pane && index >= 0 && index < pane->count()) pane->makeCurrentTab(index);
}

int PyTabWidget::getCurrentIndex() const {
    requireMainThread("PyTabWidget", "getCurrentIndex");
    TabWidget* pane = getInternalPane();
    return pane ? pane->activeIndex() : -1;
}

PyTabWidget* PyTabWidget::splitHorizontally() {
    requireMainThread("PyTabWidget", "splitHorizontally");
    TabWidget* pane = getInternalPane();
    TabWidget* made = pane ? pane->splitHorizontally(true) : nullptr;
    return made ? new PyTabWidget(made) : nullptr;
}

PyTabWidget* PyTabWidget::splitVertically() {
    requireMainThread("PyTabWidget", "splitVertically");
    TabWidget* pane = getInternalPane();
    TabWidget* made = pane ? pane->splitVertically(true) : nullptr;
    return made ? new PyTabWidget(made) : nullptr;
}

void PyTabWidget::closePane() {
    requireMainThread("PyTabWidget", "closePane");
    TabWidget* pane = getInternalPane();
    Gui* gui = pane ? pane->getGui() : nullptr;
    if (!gui) return;
    // The pane that fills the main window is the last one there, whatever floats beside it.
    if (gui->getPanes().size() == 1 || gui->getCentralWidget() == pane) {
        if (const GuiAppInstancePtr app = gui->getApp()) {
            app->appendToScriptEditor(
                QObject::tr("Cannot close pane when this is the last one remaining.").toStdString());
        }
        return;
    }
    pane->closePane();
}

void PyTabWidget::floatPane() {
    requireMainThread("PyTabWidget", "floatPane");
    if (TabWidget* pane = getInternalPane()) pane->floatPane(nullptr);
}

void PyTabWidget::setNextTabCurrent() {
    requireMainThread("PyTabWidget", "setNextTabCurrent");
    if (TabWidget* pane = getInternalPane()) pane->moveToNextTab();
}

void PyTabWidget::floatCurrentTab() {
    requireMainThread("PyTabWidget", "floatCurrentTab");
    if (TabWidget* pane = getInternalPane()) pane->floatCurrentWidget();
}

void PyTabWidget::closeCurrentTab() {
    requireMainThread("PyTabWidget", "closeCurrentTab");
    if (TabWidget* pane = getInternalPane()) pane->closeCurrentWidget();
}

QString PyTabWidget::getScriptName() const {
    requireMainThread("PyTabWidget", "getScriptName");
    TabWidget* pane = getInternalPane();
    return pane ? pane->objectName_mt_safe() : QString();
}

}  // namespace Scripting
