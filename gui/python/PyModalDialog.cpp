#include "gui/python/PyModalDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/python/Callback.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/Param.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/MainThreadOnly.h"
#include "gui/python/PyPanel.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"

using namespace Ombrix;

namespace Scripting {

namespace {

/// The bits of StandardButtonEnum that have a button.
constexpr int kButtonBits = 0x0FFFFC00;

const Python::CallbackMessages& callbackMessages() {
    static const Python::CallbackMessages messages = {
        "Failed to run onParamChanged callback: ",
        "The param changed callback supports the following signature(s):\n- callback(paramName,app,userEdited)",
        "Failed to execute callback: ", {}};
    return messages;
}

}  // namespace

// -- DialogParamHolder ------------------------------------------------------------------------------------------------

DialogParamHolder::DialogParamHolder(const QString& uniqueID, const AppInstancePtr& app, UserParamHolder* owner)
    : NamedKnobHolder(app), _uniqueID(uniqueID.toStdString()), _owner(owner) {}

DialogParamHolder::~DialogParamHolder() = default;

void DialogParamHolder::setParamChangedCallback(const QString& callback) {
    QMutexLocker guard(&_callbackMutex);
    _callback = callback.toStdString();
}

void DialogParamHolder::forgetOwner() {
    QMutexLocker guard(&_callbackMutex);
    _callback.clear();
    _owner = nullptr;
}

std::string DialogParamHolder::getScriptName_mt_safe() const {
    return _uniqueID;
}

bool DialogParamHolder::onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                           bool originatedFromMainThread) {
    std::string callback;
    UserParamHolder* owner = nullptr;
    {
        QMutexLocker guard(&_callbackMutex);
        callback = _callback;
        owner = _owner;
    }
    // A script panel's parameters are saved with the project, those of a modal dialog are not.
    const bool saved = knob && knob->getIsPersistent() && dynamic_cast<PyPanel*>(owner) &&
                       reason != eValueChangedReasonTimeChanged && reason != eValueChangedReasonSlaveRefresh;
    if (const AppInstancePtr app = saved ? getApp() : AppInstancePtr()) app->triggerAutoSave();
    if (callback.empty()) {
        if (owner) owner->onKnobValueChanged(knob, reason, time, view, originatedFromMainThread);
        return false;
    }
    const AppInstancePtr app = getApp();
    if (!app || !knob) return false;
    const bool userEdited = reason == eValueChangedReasonUserEdited || reason == eValueChangedReasonOmbrixGuiEdited;
    // A callback that was called has handled the change, even if it raised; one that is missing or takes other
    // arguments has not.
    const Python::CallbackResult result =
        Python::runCallback(*app, callback,
                            {{"paramName", knob->getName()},
                             {"app", Python::Variable{app->getAppIDString()}},
                             {"userEdited", userEdited}},
                            callbackMessages());
    return result.status != Python::eCallbackStatusNotRun;
}

// -- DialogParams -----------------------------------------------------------------------------------------------------

DialogParams::DialogParams(Gui* gui, const QString& uniqueID, UserParamHolder* owner, QWidget* widget)
    : _owner(owner), _widget(widget) {
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    _holder = std::make_shared<DialogParamHolder>(uniqueID, app, owner);
    owner->setHolder(_holder.get());
    _holder->initializeKnobsPublic();

    _mainLayout = new QVBoxLayout(widget);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* centerContainer = new QWidget(widget);
    _centerLayout = new QVBoxLayout(centerContainer);
    _centerLayout->setContentsMargins(0, 0, 0, 0);
    _panel = new DockablePanel(gui, _holder.get(), _mainLayout, DockablePanel::eHeaderModeHidden, false, {},
                               QString(), QString(), centerContainer);
    _panel->turnOffPages();
    _centerLayout->insertWidget(0, _panel);
    _mainLayout->addWidget(centerContainer);
}

DialogParams::~DialogParams() {
    endColourPicking();
    _owner->setHolder(nullptr);
    _holder->forgetOwner();
    const std::shared_ptr<DialogParamHolder> holder = std::move(_holder);
    if (!holder->keepAliveUntilChangesEnd(holder)) {
        // The parameter panel reads the holder while it goes.
        delete _panel;
        return;
    }
    // A callback deletes the dialog or panel while the holder delivers the change that called it, which may come
    // from one of the parameter panel's widgets, still at work under this call (a spin box, the panel's undo
    // stack): the parameter panel goes with the next events, and the holder after it and after that delivery.
    _panel->hide();
    _panel->setParent(nullptr);
    QObject::connect(_panel, &QObject::destroyed, [holder] {});
    _panel->deleteLater();
}

void DialogParams::endColourPicking() const {
    if (!_panel) return;
    for (const auto& entry : _panel->getKnobsMapping())
        if (auto* color = dynamic_cast<KnobGuiColor*>(entry.second.get())) color->setPickingEnabled(false);
}

namespace {

bool wouldHoldItself(const QWidget* holder, const QWidget* widget) {
    for (const QWidget* ancestor = holder; ancestor && widget; ancestor = ancestor->parentWidget()) {
        if (ancestor == widget) return true;
    }
    return false;
}

/// Whether `widget` is the window's rather than a script's: it is, or lies inside, a panel of the program's own, a
/// pane, a floating window or the main window. What a script's dialog or panel holds is the script's.
bool isPartOfTheWindow(const QWidget* widget) {
    for (const QWidget* part = widget; part; part = part->parentWidget()) {
        if (dynamic_cast<const PyPanel*>(part) || dynamic_cast<const PyModalDialog*>(part)) return false;
        if (dynamic_cast<const PanelWidget*>(part) || dynamic_cast<const TabWidget*>(part) ||
            dynamic_cast<const FloatingWidget*>(part) || dynamic_cast<const Gui*>(part)) {
            return true;
        }
    }
    return false;
}

/// Whether a pane of the panel's window lists it as a tab, the pane's current one or not.
bool isTabOfAPane(const PyPanel* panel) {
    Gui* gui = panel->getGui();
    if (!gui) return false;
    for (TabWidget* pane : gui->getPanes()) {
        for (int i = 0; i < pane->count(); ++i) {
            if (pane->tabAt(i) == static_cast<const PanelWidget*>(panel)) return true;
        }
    }
    return false;
}

}  // namespace

std::string whyNotHeld(const QWidget* holder, const QWidget* widget) {
    if (wouldHoldItself(holder, widget)) return "A widget cannot go inside itself or inside a widget it holds.";
    // Its pane would go on showing it as its tab, with nothing in its place.
    if (const auto* panel = dynamic_cast<const PyPanel*>(widget); panel && isTabOfAPane(panel)) {
        return "A panel that is a tab of a pane cannot go inside a dialog or panel: remove it from its pane first.";
    }
    if (isPartOfTheWindow(widget)) {
        return "A widget of the window's own panels or panes cannot go inside a script's dialog or panel.";
    }
    return {};
}

void DialogParams::refuseHolderOf(QWidget* widget) const {
    const std::string refusal = whyNotHeld(_widget, widget);
    if (!refusal.empty()) throw std::invalid_argument(refusal);
}

void DialogParams::insertWidget(int index, QWidget* widget) {
    if (!widget) return;
    refuseHolderOf(widget);
    _centerLayout->insertWidget(index, widget);
}

void DialogParams::addWidget(QWidget* widget) {
    if (!widget) return;
    refuseHolderOf(widget);
    _centerLayout->addWidget(widget);
}

Param* DialogParams::getParam(const QString& scriptName) const {
    const KnobIPtr knob = _holder->getKnobByName(scriptName.toStdString());
    return knob ? Effect::createParamWrapperForKnob(knob) : nullptr;
}

// -- PyModalDialog ----------------------------------------------------------------------------------------------------

PyModalDialog::PyModalDialog(Gui* gui, int buttons) : QDialog(gui), _params(gui, QString(), this, this) {
    _params.panel()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* buttonBox = new DialogButtonBox(QDialogButtonBox::StandardButtons(buttons & kButtonBits), Qt::Horizontal, this);
    buttonBox->setFocusPolicy(Qt::TabFocus);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _params.mainLayout()->addWidget(buttonBox);
}

PyModalDialog::~PyModalDialog() = default;

DialogParamHolder* PyModalDialog::getKnobsHolder() const {
    return _params.holder();
}

void PyModalDialog::insertWidget(int index, QWidget* widget) {
    requireMainThread("PyModalDialog", "insertWidget");
    _params.insertWidget(index, widget);
}

void PyModalDialog::addWidget(QWidget* widget) {
    requireMainThread("PyModalDialog", "addWidget");
    _params.addWidget(widget);
}

void PyModalDialog::setParamChangedCallback(const QString& callback) {
    _params.holder()->setParamChangedCallback(callback);
}

Param* PyModalDialog::getParam(const QString& scriptName) const {
    return _params.getParam(scriptName);
}

void PyModalDialog::hideEvent(QHideEvent* event) {
    _params.endColourPicking();
    QDialog::hideEvent(event);
}

}  // namespace Scripting
