#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiRef.h"

#include "gui/curves/CurveEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QUndoCommand>
#include <map>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/export/KnobLinkExport.h"
#include "engine/knobs/core/KnobHelper.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoItem.h"
#include "engine/roto/params/RotoContextParams.h"
#include "gui/knobs/CustomParamInteract.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/panel/KnobGuiContainerI.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

KnobGuiPrivate::KnobGuiPrivate(KnobGuiContainerI* owner)
    : container(owner), inViewerContext(owner && owner->isViewerUIContainer()) {}

QMenu* KnobGuiPrivate::ensureRightClickMenu() {
    // Made at the first right-click: most rows are never right-clicked, and every widget that lives costs its share
    // of each restyle of the window.
    if (!rightClickMenuMade) {
        rightClickMenuMade = true;
        rightClickMenu = new MenuWithToolTips(container ? container->containerWidget : nullptr);
    }
    return rightClickMenu;
}

void KnobGuiPrivate::removeFromKnobsOnSameLineVector(const KnobIPtr& knob) {
    for (auto it = knobsOnSameLine.begin(); it != knobsOnSameLine.end(); ++it) {
        if (it->lock() == knob) {
            knobsOnSameLine.erase(it);
            return;
        }
    }
}

KnobGui::KnobGui(const KnobIPtr& /*knob*/, KnobGuiContainerI* container)
    : QObject(nullptr), _imp(std::make_unique<KnobGuiPrivate>(container)) {}

KnobGui::~KnobGui() {
    // Key edits made here while the node renders outlive the widget, until the parameter takes them.
    if (const KnobIPtr knob = _imp->curvesKnob.lock()) knob->keepWaitingGuiCurves(weak_from_this(), _imp->guiCurves);
    // The markers of a widget that goes are the panel's that closes.
    if (const AppInstancePtr app = _imp->markersApp.lock()) {
        if (!_imp->markers.empty()) {
            app->removeMultipleKeyframeIndicator(std::list<int>(_imp->markers.begin(), _imp->markers.end()), true);
        }
    }
    // The menu's parent, the container, outlives the widgets that it rebuilds. The menu may be running: a choice
    // from it can rebuild the panel.
    if (QMenu* menu = _imp->rightClickMenu.data()) {
        if (menu->parent()) {
            menu->deleteLater();
        } else {
            delete menu;
        }
    }
}

void KnobGui::initialize() {
    const KnobIPtr knob = getKnob();
    const KnobGuiPtr self = shared_from_this();
    if (!knob) return;
    if (!_imp->inViewerContext) knob->setKnobGuiPointer(self);
    if (std::dynamic_pointer_cast<KnobHelper>(knob)) {
        if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
            KnobSignalSlotHandler* h = handler.get();
            connect(h, &KnobSignalSlotHandler::redrawGuiCurve, this, &KnobGui::onRedrawGuiCurve);
            connect(h, &KnobSignalSlotHandler::valueChanged, this, &KnobGui::onInternalValueChanged);
            connect(h, &KnobSignalSlotHandler::keyFrameSet, this, &KnobGui::onInternalKeySet);
            connect(h, &KnobSignalSlotHandler::keyFrameRemoved, this, &KnobGui::onInternalKeyRemoved);
            connect(h, &KnobSignalSlotHandler::keyFrameMoved, this, &KnobGui::onKeyFrameMoved);
            connect(h, &KnobSignalSlotHandler::multipleKeyFramesSet, this, &KnobGui::onMultipleKeySet);
            connect(h, &KnobSignalSlotHandler::multipleKeyFramesRemoved, this, &KnobGui::onMultipleKeyRemoved);
            connect(h, &KnobSignalSlotHandler::secretChanged, this, &KnobGui::setSecret);
            connect(h, &KnobSignalSlotHandler::enabledChanged, this, &KnobGui::setEnabledSlot);
            connect(h, &KnobSignalSlotHandler::knobSlaved, this, &KnobGui::onKnobSlavedChanged);
            connect(h, &KnobSignalSlotHandler::animationRemoved, this, [this] { onInternalAnimationRemoved(); });
            connect(h, &KnobSignalSlotHandler::setValueWithUndoStack, this, &KnobGui::onSetValueUsingUndoStack);
            connect(h, &KnobSignalSlotHandler::dirty, this, &KnobGui::onSetDirty);
            connect(h, &KnobSignalSlotHandler::animationLevelChanged, this, &KnobGui::onAnimationLevelChanged);
            connect(h, &KnobSignalSlotHandler::appendParamEditChange, this, &KnobGui::onAppendParamEditChanged);
            connect(h, &KnobSignalSlotHandler::frozenChanged, this, &KnobGui::onFrozenChanged);
            connect(h, &KnobSignalSlotHandler::helpChanged, this, &KnobGui::onHelpChanged);
            connect(h, &KnobSignalSlotHandler::expressionChanged, this, &KnobGui::onExprChanged);
            connect(h, &KnobSignalSlotHandler::hasModificationsChanged, this, &KnobGui::onHasModificationsChanged);
            connect(h, &KnobSignalSlotHandler::labelChanged, this, &KnobGui::onLabelChanged);
            connect(h, &KnobSignalSlotHandler::dimensionNameChanged, this, &KnobGui::onDimensionNameChanged);
            connect(h, &KnobSignalSlotHandler::viewerContextSecretChanged, this,
                    &KnobGui::onViewerContextSecretChanged);
        }
    }
    if (!_imp->inViewerContext) {
        const int dims = knob->getDimension();
        _imp->guiCurves.resize(dims);
        _imp->curvesKnob = knob;
        if (knob->canAnimate()) {
            for (int d = 0; d < dims; ++d) {
                // Edits that a widget gone before it left waiting for a render stay shown and editable here.
                const CurvePtr waiting = knob->takeWaitingGuiCurve(d);
                const CurvePtr curve = knob->getCurve(ViewSpec(0), d);
                _imp->guiCurves[d] = waiting ? waiting : curve ? std::make_shared<Curve>(*curve) : CurvePtr();
            }
        }
    }
}

void KnobGui::createGUI(QWidget* fieldContainer, QWidget* labelContainer, QLabel* label, QLabel* warningIndicator,
                        QHBoxLayout* layout, bool isOnNewLine, int lastKnobSpacing,
                        const std::vector<KnobIPtr>& knobsOnSameLine) {
    const KnobIPtr knob = getKnob();
    _imp->guiRemoved = false;
    _imp->containerLayout = layout;
    for (const KnobIPtr& other : knobsOnSameLine) _imp->knobsOnSameLine.push_back(other);
    _imp->fieldContainer = fieldContainer;
    _imp->labelContainer = labelContainer;
    _imp->descriptionLabel = label;
    _imp->warningIndicator = warningIndicator;
    _imp->isOnNewLine = isOnNewLine;
    _imp->rowSpacing = nullptr;
    if (!knob) return;

    if (!isOnNewLine && layout) {
        // The parameter asks for its spacing in points; the container answers its own in pixels already.
        int spacing = int(logicalDPIRatioX() * lastKnobSpacing);
        if (_imp->container && (_imp->container->isViewerUIContainer() || lastKnobSpacing == 0)) {
            spacing = _imp->container->getItemsSpacingOnSameLine();
        }
        if (spacing > 0) {
            layout->addSpacing(spacing);
            _imp->rowSpacing = layout->itemAt(layout->count() - 1)->spacerItem();
        }
        if (label) {
            if (warningIndicator) layout->addWidget(warningIndicator);
            layout->addWidget(label);
        }
    }
    if (label) label->setToolTip(toolTip());

    const bool parametric = bool(std::dynamic_pointer_cast<KnobParametric>(knob));
    if (!parametric && knob->getCustomInteract()) {
        auto* interact = new CustomParamInteract(shared_from_this(), knob->getOfxParamHandle(),
                                                 knob->getCustomInteract());
        _imp->customInteract = interact;
        if (layout) layout->addWidget(interact);
    } else {
        createWidget(layout);
        onHasModificationsChanged();
        updateToolTip();
    }
    _imp->widgetCreated = true;
    for (int d = 0; d < knob->getDimension(); ++d) onExprChanged(d);
    refreshKeyframeMarkers();
}

void KnobGui::addKnobOnSameLine(const KnobIPtr& knob) {
    _imp->knobsOnSameLine.push_back(knob);
}

void KnobGui::removeGui() {
    const KnobIPtr knob = getKnob();
    QHBoxLayout* const layout = _imp->fieldContainer ? _imp->containerLayout : nullptr;
    // The parameter after this one in the row, which starts the row once this one, the first, is gone.
    KnobGuiPtr nextInRow;
    for (const KnobIWPtr& weak : _imp->knobsOnSameLine) {
        const KnobIPtr other = weak.lock();
        if (!other || !_imp->container) continue;
        if (const KnobGuiPtr otherGui = _imp->container->getKnobGui(other)) {
            otherGui->_imp->removeFromKnobsOnSameLineVector(knob);
            if (!nextInRow && _imp->isOnNewLine && layout && otherGui.get() != this && !otherGui->_imp->guiRemoved &&
                otherGui->_imp->containerLayout == layout) {
                nextInRow = otherGui;
            }
        }
    }
    if (!_imp->knobsOnSameLine.empty()) {
        // The row stays for the others: only this parameter's spacing, label and warnings leave it.
        if (layout && _imp->rowSpacing && layout->indexOf(_imp->rowSpacing) >= 0) {
            layout->removeItem(_imp->rowSpacing);
            delete _imp->rowSpacing;
        }
        // The next parameter now starts the row: it starts flush, without the space that parted it from this one.
        if (nextInRow) {
            KnobGuiPrivate& next = *nextInRow->_imp;
            if (next.rowSpacing && layout->indexOf(next.rowSpacing) >= 0) {
                layout->removeItem(next.rowSpacing);
                delete next.rowSpacing;
            }
            next.rowSpacing = nullptr;
            next.isOnNewLine = true;
        }
        if (_imp->descriptionLabel) _imp->descriptionLabel->deleteLater();
        if (_imp->warningIndicator) _imp->warningIndicator->deleteLater();
        // The next parameter's label moves into the label cell that this one leaves, and the cell is its own from
        // now on: it goes with that parameter, rather than stay empty before the row for as long as the panel lives.
        if (nextInRow && _imp->labelContainer) {
            KnobGuiPrivate& next = *nextInRow->_imp;
            if (QLayout* cell = _imp->labelContainer->layout()) {
                for (QLabel* gone : {_imp->warningIndicator.data(), _imp->descriptionLabel.data()})
                    if (gone) cell->removeWidget(gone);
                if (auto* box = qobject_cast<QBoxLayout*>(cell)) {
                    int at = 0;
                    for (QLabel* moved : {next.warningIndicator.data(), next.descriptionLabel.data()}) {
                        if (!moved) continue;
                        // The indicator keeps showing as its warnings say; the label shows and hides with its cell,
                        // unless it was left empty.
                        const bool shown = moved == next.descriptionLabel ? !next.labelEmpty : !moved->isHidden();
                        layout->removeWidget(moved);
                        box->insertWidget(at++, moved);
                        moved->setVisible(shown);
                    }
                }
            }
            _imp->labelContainer->setVisible(!next.hidden);
            next.labelContainer = _imp->labelContainer;
            _imp->labelContainer = nullptr;
        }
        _imp->descriptionLabel = nullptr;
        _imp->warningIndicator = nullptr;
    } else {
        if (_imp->isOnNewLine && _imp->labelContainer) {
            _imp->labelContainer->deleteLater();
            _imp->labelContainer = nullptr;
        }
        if (_imp->fieldContainer) {
            _imp->fieldContainer->deleteLater();
            _imp->fieldContainer = nullptr;
        }
    }
    _imp->rowSpacing = nullptr;
    // A plug-in's interact stands in the row in place of the type's own editors, and goes with them.
    if (_imp->customInteract) {
        _imp->customInteract->hide();
        _imp->customInteract->deleteLater();
    }
    _imp->customInteract = nullptr;
    removeSpecificGui();
    _imp->guiRemoved = true;
    // A parameter removed while its menu is open (by a script) takes the menu with it: an entry chosen then would edit
    // a parameter that the node no longer has, in a step of the panel's history.
    if (_imp->rightClickMenu && _imp->rightClickMenu->isVisible()) _imp->rightClickMenu->close();
    refreshKeyframeMarkers();
}

void KnobGui::setGuiRemoved() {
    _imp->guiRemoved = true;
    refreshKeyframeMarkers();
}

bool KnobGui::isGuiRemoved() const { return _imp->guiRemoved; }

KnobGuiContainerI* KnobGui::getContainer() const {
    return _imp->container;
}

Gui* KnobGui::getGui() const {
    return _imp->container ? _imp->container->getGui() : nullptr;
}

bool KnobGui::hasWidgetBeenCreated() const {
    return _imp->widgetCreated;
}

int KnobGui::getKnobsCountOnSameLine() const {
    return int(_imp->knobsOnSameLine.size());
}

QWidget* KnobGui::getFieldContainer() const {
    return _imp->fieldContainer;
}

bool KnobGui::isViewerUIKnob() const {
    return _imp->inViewerContext;
}

CustomParamInteract* KnobGui::getCustomInteract() const {
    return _imp->customInteract;
}

std::string KnobGui::getDescriptionLabel() const {
    const KnobIPtr knob = getKnob();
    return knob ? knob->getLabel() : std::string();
}

void KnobGui::pushUndoCommand(QUndoCommand* command) {
    const KnobIPtr knob = getKnob();
    // A node deleted while one of its widgets was in use (a script deleted it under an open menu or a field being
    // typed in) takes no edit from it: the undo of the deletion would bring it back so edited. The widget shows
    // again what the parameter holds.
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (node && !node->isActivated()) {
        delete command;
        updateGuiInternal(-1);
        return;
    }
    // A viewer row's parameters often ask for no render (they set up the next stroke or track), yet the user made
    // the edit in sight and expects to undo it from the node's panel.
    const bool viewerRow = _imp->container && _imp->container->isViewerUIContainer();
    if (knob && knob->getCanUndo() && (knob->getEvaluateOnChange() || viewerRow) && _imp->container) {
        _imp->container->pushUndoCommand(command);
        return;
    }
    // No stack to keep it (or the parameter keeps no history): the edit still happens, once.
    command->redo();
    delete command;
}

// State propagation

bool KnobGui::isSecretRecursive() const {
    const KnobIPtr knob = getKnob();
    if (!knob) return true;
    const bool viewer = _imp->container && _imp->container->isViewerUIContainer();
    auto flag = [viewer](const KnobI& k) { return viewer ? k.getInViewerContextSecret() : k.getIsSecret(); };
    if (flag(*knob)) return true;
    KnobIPtr parent = knob->getParentKnob();
    while (const auto group = std::dynamic_pointer_cast<KnobGroup>(parent)) {
        if (flag(*group)) return true;
        // A folded group hides its children. Its value is its unfolded state.
        if (!viewer && !group->isTab() && !group->getValue()) return true;
        parent = group->getParentKnob();
    }
    return false;
}

bool KnobGui::isRowHidden() const { return _imp->hidden; }

void KnobGui::setSecret() {
    if (isSecretRecursive()) {
        hide();
    } else {
        show();
    }
    refreshKeyframeMarkers();
}

void KnobGui::onViewerContextSecretChanged() {
    setSecret();
}

void KnobGui::show(int /*index*/) {
    if (_imp->customInteract) {
        _imp->customInteract->show();
    } else {
        _show();
    }
    if (_imp->fieldContainer) {
        _imp->fieldContainer->show();
        if (_imp->container) _imp->container->refreshTabWidgetMaxHeight();
    }
    if (_imp->labelContainer) {
        _imp->labelContainer->show();
    } else if (_imp->descriptionLabel && !_imp->labelEmpty) {
        _imp->descriptionLabel->show();
    }
    _imp->hidden = false;
    if (_imp->warningIndicator) refreshKnobWarningIndicatorVisibility();
    // A disabled dimension stays out of the curve editor.
    const KnobIPtr knob = getKnob();
    const KnobGuiPtr self = weak_from_this().lock();
    if (CurveEditor* editor = knob && self && !isViewerUIKnob() ? curveEditorOf(getGui()) : nullptr) {
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (knob->isEnabled(d)) editor->showCurve(self, d);
        }
    }
}

bool KnobGui::isOutOfCurveEditor() const {
    // A parameter that a folded group hides keeps its curves in the curve editor; a secret one, or one in a secret
    // group, leaves it.
    const KnobIPtr knob = getKnob();
    bool secret = !knob || knob->getIsSecret();
    for (KnobIPtr parent = knob ? knob->getParentKnob() : KnobIPtr(); parent && !secret;
         parent = parent->getParentKnob()) {
        secret = parent->getIsSecret();
    }
    return secret;
}

void KnobGui::hide() {
    const KnobGuiPtr self = weak_from_this().lock();
    if (CurveEditor* editor = isOutOfCurveEditor() && self && !isViewerUIKnob() ? curveEditorOf(getGui()) : nullptr) {
        editor->hideCurves(self);
    }
    if (_imp->customInteract) {
        _imp->customInteract->hide();
    } else {
        _hide();
    }
    bool othersSecret = true;
    for (const KnobIWPtr& weak : _imp->knobsOnSameLine) {
        const KnobIPtr other = weak.lock();
        const KnobGuiPtr otherGui = other && _imp->container ? _imp->container->getKnobGui(other) : KnobGuiPtr();
        if (otherGui && !otherGui->isSecretRecursive()) {
            othersSecret = false;
            break;
        }
    }
    if (_imp->fieldContainer) {
        if (othersSecret) {
            _imp->fieldContainer->hide();
            if (_imp->container) _imp->container->refreshTabWidgetMaxHeight();
        } else if (!_imp->fieldContainer->isVisible()) {
            _imp->fieldContainer->show();
        }
    }
    if (_imp->labelContainer) {
        _imp->labelContainer->hide();
    } else if (_imp->descriptionLabel) {
        _imp->descriptionLabel->hide();
    }
    // On a row that it shares, the indicator stands in the row beside the label, not in a label column.
    _imp->hidden = true;
    if (_imp->warningIndicator) _imp->warningIndicator->hide();
}

void KnobGui::setEnabledSlot() {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    if (!_imp->customInteract) setEnabled();
    if (_imp->descriptionLabel) _imp->descriptionLabel->setProperty("readOnly", !knob->isEnabled(0));
    // A render freezes its nodes' editors: a row made while it runs (a panel opened meanwhile), or enabled meanwhile,
    // is frozen with the others until the render ends.
    if (const KnobHolder* holder = knob->getHolder(); holder && holder->areKnobsFrozen()) onFrozenChanged(true);
    // A disabled dimension's curve leaves the curve editor until it is enabled again; a secret parameter's curves
    // stay out of it, enabled or not.
    const KnobGuiPtr self = weak_from_this().lock();
    if (CurveEditor* editor = self && !isViewerUIKnob() ? curveEditorOf(getGui()) : nullptr) {
        const bool secret = isOutOfCurveEditor();
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (knob->isEnabled(d) && !secret) {
                editor->showCurve(self, d);
            } else {
                editor->hideCurve(self, d);
            }
        }
    }
}

void KnobGui::setReadOnly_(bool readOnly, int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    if (!_imp->customInteract) setReadOnly(readOnly, dimension);
    if (_imp->descriptionLabel) {
        bool anyEnabled = false;
        for (int d = 0; d < knob->getDimension(); ++d) anyEnabled = anyEnabled || knob->isEnabled(d);
        _imp->descriptionLabel->setProperty("readOnly", !anyEnabled);
    }
}

void KnobGui::onFrozenChanged(bool frozen) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    if (const auto button = std::dynamic_pointer_cast<KnobButton>(knob)) {
        if (!button->isRenderButton()) return;
    }
    bool anyExpression = false;
    for (int d = 0; d < knob->getDimension(); ++d) {
        if (!knob->isEnabled(d)) continue;
        if (frozen) {
            setReadOnly_(true, d);
        } else if (knob->hasExpression(d)) {
            anyExpression = true;
        } else if (!knob->isSlave(d)) {
            setReadOnly_(false, d);
        }
    }
    // Under an expression each type decides: a number stays editable (typing edits the expression), a check box or
    // a menu does not. The editors get back the state they had before the freeze.
    if (anyExpression && !_imp->customInteract) setEnabled();
}

void KnobGui::onSetDirty(bool dirty) {
    if (!_imp->customInteract) setDirty(dirty);
}

void KnobGui::onInternalValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    if (_imp->guiRemoved || reason == eValueChangedReasonUserEdited || !_imp->widgetCreated) return;
    if (_imp->keyEditsHeld > 0) {
        _imp->heldValueChanges.insert({dimension, reason});
        return;
    }
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    // -1 is every dimension: each editor shows its own.
    const int first = dimension == -1 ? 0 : dimension;
    const int last = dimension == -1 ? knob->getDimension() - 1 : dimension;
    bool anyExpression = false;
    for (int d = first; d <= last; ++d) {
        updateGuiInternal(d);
        anyExpression = anyExpression || !knob->getExpression(d).empty();
    }
    if (anyExpression) Q_EMIT refreshCurveEditor();
    // A master's keys reach a linked dimension as a refresh of its value: its markers follow them.
    if (reason == eValueChangedReasonSlaveRefresh) scheduleKeyframeMarkersRefresh();
}

void KnobGui::updateGuiInternal(int dimension) {
    if (_imp->customInteract) {
        _imp->customInteract->update();
    } else {
        updateGUI(dimension);
    }
}

void KnobGui::onRedrawGuiCurve(int reason, ViewSpec /*view*/, int /*dimension*/) {
    if (_imp->keyEditsHeld > 0) {
        _imp->heldRedraws.insert(reason);
        return;
    }
    switch (reason) {
        case eCurveChangeReasonFromCurveEditor:
            Q_EMIT refreshDopeSheet();
            break;
        case eCurveChangeReasonFromDopeSheet:
            Q_EMIT refreshCurveEditor();
            break;
        case eCurveChangeReasonFromEngine:
            Q_EMIT refreshDopeSheet();
            Q_EMIT refreshCurveEditor();
            break;
        default:
            break;
    }
}

void KnobGui::onKnobSlavedChanged(int /*dimension*/, bool slaved) {
    if (slaved) {
        Q_EMIT keyFrameRemoved();
    } else {
        Q_EMIT keyFrameSet();
    }
    refreshKeyframeMarkers();
}

void KnobGui::onHasModificationsChanged() {
    if (_imp->guiRemoved) return;
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    if (_imp->descriptionLabel) _imp->descriptionLabel->setProperty("altered", !knob->hasModifications());
    reflectModificationsState();
}

void KnobGui::onLabelChanged() {
    if (_imp->descriptionLabel) {
        const KnobIPtr knob = getKnob();
        if (!knob || !knob->getIconLabel(false).empty()) return;
        // A viewer row names the parameter by its viewer label, which a change of its panel label leaves alone.
        const std::string viewerLabel = knob->getInViewerContextLabel();
        const std::string text = !_imp->inViewerContext ? getDescriptionLabel()
                                 : viewerLabel.empty()  ? std::string()
                                                        : viewerLabel + ":";
        _imp->labelEmpty = text.empty();
        if (!text.empty()) {
            if (auto* clickable = qobject_cast<ClickableLabel*>(_imp->descriptionLabel.data())) {
                clickable->setText_overload(QString::fromStdString(text));
            } else {
                _imp->descriptionLabel->setText(QString::fromStdString(text));
            }
            // A hidden parameter's label comes back with it.
            if (!_imp->hidden) _imp->descriptionLabel->show();
        } else {
            _imp->descriptionLabel->hide();
        }
    }
    onLabelChangedInternal();
}

void KnobGui::onDimensionNameChanged(int dimension) {
    refreshDimensionName(dimension);
}

// Right-click menu

void KnobGui::enableRightClickMenu(QWidget* widget, int dimension) {
    if (!widget) return;
    widget->setObjectName(QStringLiteral("dim-") + QString::number(dimension));
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this, &KnobGui::onRightClickClicked);
}

void KnobGui::onRightClickClicked(const QPoint& pos) {
    const auto* widget = qobject_cast<QWidget*>(sender());
    if (!widget) return;
    QString name = widget->objectName();
    name.remove(QStringLiteral("dim-"));
    showRightClickMenuForDimension(pos, name.toInt());
}

void KnobGui::showRightClickMenuForDimension(const QPoint& /*pos*/, int dimension) {
    const KnobIPtr knob = getKnob();
    // A viewer's tool bar shows parameters that the node's panel hides (the settings of the next paint stroke, say):
    // there only the tool bar's own flag hides the menu.
    const bool secret = knob && (_imp->inViewerContext ? knob->getInViewerContextSecret() : knob->getIsSecret());
    if (!knob || secret) return;
    // A menu that its container took with it leaves the widget without one.
    QMenu* menu = _imp->ensureRightClickMenu();
    if (!menu) return;
    createAnimationMenu(menu, dimension);
    addRightClickMenuEntries(menu);
    // A node deleted while the menu is open (by a script, a callback) takes the menu with it: an entry chosen then
    // would edit the deleted node, and the undo of the deletion would bring it back so edited.
    auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    QMetaObject::Connection closing;
    if (node) closing = connect(node.get(), &Node::deactivated, menu, &QMenu::close);
    // So does a link that a script makes meanwhile: the entries were made for a free dimension, and a key, a default
    // or a paste taken then would go under the link, an edit that nothing shows.
    QMetaObject::Connection linking;
    if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
        linking = connect(handler.get(), &KnobSignalSlotHandler::knobSlaved, menu, [menu](int, bool slaved) {
            if (slaved) menu->close();
        });
    }
    // The field hands over what was typed in it as the menu takes the keyboard, while the menu opens: that edit may
    // take the row away (a file of another format brings another decoder, whose parameters replace the row), and the
    // menu with it, before it has shown. A loop that started then would wait for a close that has already come, with
    // no menu on the screen; this one runs only while the menu shows.
    QEventLoop shown;
    connect(menu, &QMenu::aboutToHide, &shown, &QEventLoop::quit);
    connect(menu, &QObject::destroyed, &shown, &QEventLoop::quit);
    const QPointer<QMenu> open(menu);
    menu->popup(QCursor::pos());
    if (open && open->isVisible()) shown.exec();
    disconnect(closing);
    disconnect(linking);
}

QMenu* KnobGui::rightClickMenu() const {
    return _imp->ensureRightClickMenu();
}

void KnobGui::setEditorEnabled(QWidget* editor, bool enabled) {
    if (!editor) return;
    QWidget* focus = enabled ? nullptr : editor->window()->focusWidget();
    if (focus && (focus == editor || editor->isAncestorOf(focus))) {
        QWidget* holder = editor->parentWidget();
        while (holder && !(holder->isEnabled() && (holder->focusPolicy() & Qt::ClickFocus))) {
            holder = holder->parentWidget();
        }
        if (holder) {
            holder->setFocus(Qt::OtherFocusReason);
        } else {
            focus->clearFocus();
        }
    }
    editor->setEnabled(enabled);
}

int KnobGui::getActualIndexInLayout() const {
    QWidget* widget = isLabelOnSameColumn() ? _imp->labelContainer.data() : _imp->fieldContainer.data();
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    auto* grid = parent ? qobject_cast<QGridLayout*>(parent->layout()) : nullptr;
    if (!grid) return -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            if (!item || !item->widget()) continue;
            if (item->widget() == _imp->labelContainer || item->widget() == _imp->fieldContainer) return row;
        }
    }
    return -1;
}

int KnobGui::senderActionDimension(bool* ok) const {
    const auto* action = qobject_cast<QAction*>(sender());
    if (ok) *ok = action != nullptr;
    return action ? action->data().toInt() : 0;
}

// Overlay support: the plug-in's interact, when it replaces the editors

void KnobGui::swapOpenGLBuffers() {
    if (_imp->customInteract) _imp->customInteract->swapOpenGLBuffers();
}

void KnobGui::redraw() {
    if (_imp->customInteract) _imp->customInteract->redraw();
}

void KnobGui::getViewportSize(double& width, double& height) const {
    if (_imp->customInteract) _imp->customInteract->getViewportSize(width, height);
}

void KnobGui::getPixelScale(double& xScale, double& yScale) const {
    if (_imp->customInteract) _imp->customInteract->getPixelScale(xScale, yScale);
}

double KnobGui::getScreenPixelRatio() const {
    return _imp->customInteract ? _imp->customInteract->getScreenPixelRatio() : 1.;
}

void KnobGui::getBackgroundColour(double& r, double& g, double& b) const {
    if (_imp->customInteract) _imp->customInteract->getBackgroundColour(r, g, b);
}

void KnobGui::saveOpenGLContext() {
    if (_imp->customInteract) _imp->customInteract->saveOpenGLContext();
}

void KnobGui::restoreOpenGLContext() {
    if (_imp->customInteract) _imp->customInteract->restoreOpenGLContext();
}

RectD KnobGui::getViewportRect() const {
    return _imp->customInteract ? _imp->customInteract->getViewportRect() : RectD(0, 0, 0, 0);
}

void KnobGui::getCursorPosition(double& x, double& y) const {
    if (_imp->customInteract) _imp->customInteract->getCursorPosition(x, y);
}

void KnobGui::toWidgetCoordinates(double* x, double* y) const {
    if (_imp->customInteract) _imp->customInteract->toWidgetCoordinates(x, y);
}

void KnobGui::toCanonicalCoordinates(double* x, double* y) const {
    if (_imp->customInteract) _imp->customInteract->toCanonicalCoordinates(x, y);
}

int KnobGui::getWidgetFontHeight() const {
    if (_imp->customInteract) return _imp->customInteract->getWidgetFontHeight();
    return QFontMetrics(QApplication::font()).height();
}

int KnobGui::getStringWidthForCurrentFont(const std::string& text) const {
    if (_imp->customInteract) return _imp->customInteract->getStringWidthForCurrentFont(text);
    return QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(text));
}

void KnobGui::setKnobGuiPointer() {
    const KnobGuiPtr self = shared_from_this();
    if (const KnobIPtr knob = getKnob()) knob->setKnobGuiPointer(self);
}

bool KnobGui::isGuiFrozenForPlayback() const {
    const KnobIPtr knob = getKnob();
    const AppInstancePtr app = knob && knob->getHolder() ? knob->getHolder()->getApp() : AppInstancePtr();
    return getGui() && app && app->isGuiFrozen();
}

CurvePtr KnobGui::getCurve(ViewSpec /*view*/, int dimension) const {
    if (dimension < 0 || dimension >= int(_imp->guiCurves.size())) return {};
    return _imp->guiCurves[dimension];
}

namespace {

/// The roto context of which `knob` is a node-level parameter, whose edits go to the selected items; null for any
/// other parameter.
RotoContextPtr itemsContextOf(const KnobIPtr& knob) {
    const auto* effect = knob ? dynamic_cast<const EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : nullptr;
    const RotoContextPtr context = node ? node->getRotoContext() : nullptr;
    const RotoContextParams* params = context ? context->getParameters() : nullptr;
    return params && params->get(knob->getName()) == knob ? context : nullptr;
}

/// The multi-instance panel of which `knob` is a parameter, mirroring the instances' own; null for any other.
MultiInstancePanel* instancesPanelOf(const KnobIPtr& knob) {
    return knob ? dynamic_cast<MultiInstancePanel*>(knob->getHolder()) : nullptr;
}

}  // namespace

std::vector<KnobIPtr> itemParametersShownBy(const KnobIPtr& knob) {
    std::vector<KnobIPtr> parameters;
    const RotoContextPtr context = itemsContextOf(knob);
    if (!context) return parameters;
    for (const RotoDrawableItemPtr& item : context->getSelectedCurves()) {
        KnobIPtr own = item->getKnobByName(knob->getName());
        if (own && KnobI::areTypesCompatibleForSlave(own.get(), knob.get())) parameters.push_back(std::move(own));
    }
    return parameters;
}

KnobIPtr itemParameterShownBy(const KnobIPtr& knob) {
    const std::vector<KnobIPtr> parameters = itemParametersShownBy(knob);
    return parameters.size() == 1 ? parameters.front() : knob;
}

std::pair<NodePtr, std::string> scriptPathOf(const KnobIPtr& knob) {
    if (!knob) return {};
    if (const auto* effect = dynamic_cast<const EffectInstance*>(knob->getHolder())) {
        return {effect->getNode(), knob->getName()};
    }
    // A roto item's parameter has no holder of its own: it is its roto node's, read through its item.
    const NodePtr node = knob->getHolder() ? nullptr : nodeOfKnob(*knob);
    const RotoContextPtr shapes = node ? node->getRotoContext() : nullptr;
    const RotoDrawableItemPtr item = shapes ? shapes->getItemOwningKnob(*knob) : nullptr;
    if (!item) return {};
    return {node, "getRotoContext().getItemByName(\"" + item->getScriptName() + "\").getParam(\"" + knob->getName() +
                      "\")"};
}

KnobItemsScope::KnobItemsScope(const KnobIPtr& knob) : _knob(knob) {
    if (const RotoContextPtr context = itemsContextOf(knob)) {
        _forItems = true;
        for (const RotoItemPtr& item : context->getSelectedItems()) _items.push_back(item);
        for (const RotoDrawableItemPtr& item : context->getSelectedCurves()) {
            const KnobIPtr own = item->getKnobByName(knob->getName());
            if (own && KnobI::areTypesCompatibleForSlave(own.get(), knob.get()))
                _itemKnobs.emplace_back(own, createDetachedCopyOfKnob(own));
        }
    } else if (const MultiInstancePanel* panel = instancesPanelOf(knob)) {
        _forInstances = true;
        // A multi-instance panel's parameter edits the instances whose rows are selected; those it reaches are the
        // linked ones.
        std::list<Node*> selected;
        panel->getSelectedInstances(&selected);
        for (Node* node : selected) _instances.push_back(node->shared_from_this());
        for (const auto& [weak, linked] : panel->getInstances()) {
            const NodePtr node = weak.lock();
            const KnobIPtr own = node && linked ? node->getKnobByName(knob->getName()) : KnobIPtr();
            if (own && KnobI::areTypesCompatibleForSlave(own.get(), knob.get()))
                _itemKnobs.emplace_back(own, createDetachedCopyOfKnob(own));
        }
    }
}

std::vector<KnobIPtr> KnobItemsScope::itemParameters() const {
    std::vector<KnobIPtr> parameters;
    // An instance takes the edit from the panel itself.
    if (!_forItems) return parameters;
    for (const auto& [weak, state] : _itemKnobs) {
        if (KnobIPtr own = weak.lock()) parameters.push_back(std::move(own));
    }
    return parameters;
}

void KnobItemsScope::noteWhatWasLeft() {
    _itemLeft.clear();
    for (const auto& [weak, state] : _itemKnobs) _itemLeft.push_back(createDetachedCopyOfKnob(weak.lock()));
}

void KnobItemsScope::retakeItems() {
    for (auto& [weak, state] : _itemKnobs) {
        if (const KnobIPtr own = weak.lock()) state = createDetachedCopyOfKnob(own);
    }
}

void KnobItemsScope::noteWhatItemsHold() {
    _itemNow.clear();
    for (const auto& [weak, state] : _itemKnobs) _itemNow.push_back(createDetachedCopyOfKnob(weak.lock()));
}

void KnobItemsScope::restoreItems(int dimension) const {
    for (std::size_t i = 0; i < _itemKnobs.size(); ++i) {
        const auto& [weak, state] = _itemKnobs[i];
        const KnobIPtr own = weak.lock();
        if (!own || !state) continue;
        if (dimension >= own->getDimension()) continue;
        // A key set on the item's own parameter since the step (in the curve editor, the dope sheet or a script)
        // stays beside those that come back.
        const KnobIPtr left = i < _itemLeft.size() ? _itemLeft[i] : KnobIPtr();
        // The parameter's old value reached every item selected: the item first holds again what it held before.
        if (const KnobIPtr now = i < _itemNow.size() ? _itemNow[i] : KnobIPtr())
            own->cloneAndUpdateGui(now.get(), dimension < 0 ? -1 : dimension, dimension < 0 ? -1 : dimension);
        giveBackKeepingKeysSince(own, state, left, dimension < 0 ? -1 : dimension);
        // A copy gives expressions but takes none away: a dimension that had none loses the one it was given.
        for (int d = 0; d < own->getDimension(); ++d) {
            if (dimension >= 0 && d != dimension) continue;
            if (!state->hasExpression(d) && own->hasExpression(d)) own->clearExpression(d, true);
        }
    }
}

void KnobItemsScope::restore() const {
    if (MultiInstancePanel* panel = instancesPanelOf(_knob.lock())) {
        std::list<Node*> rows;
        for (const std::weak_ptr<Node>& weak : _instances) {
            const NodePtr node = weak.lock();
            // An instance whose row went (a step undone, a script) is not selected again.
            if (node && panel->getNodeIndex(node) >= 0) rows.push_back(node.get());
        }
        std::list<Node*> selected;
        panel->getSelectedInstances(&selected);
        if (rows != selected) panel->selectNodes(rows, false);
        return;
    }
    if (!_forItems) return;
    const RotoContextPtr context = itemsContextOf(_knob.lock());
    if (!context) return;
    std::list<RotoItemPtr> items;
    for (const std::weak_ptr<RotoItem>& weak : _items) {
        const RotoItemPtr item = weak.lock();
        // An item taken out of the node (its step undone) is not selected again.
        if (item && context->getItemByName(item->getScriptName()) == item) items.push_back(item);
    }
    if (items == context->getSelectedItems()) return;
    context->clearSelection(RotoItem::eSelectionReasonOther);
    if (!items.empty()) context->select(items, RotoItem::eSelectionReasonOther);
}

bool KnobItemsScope::operator==(const KnobItemsScope& other) const {
    if (_forItems != other._forItems || _items.size() != other._items.size()) return false;
    if (_instances.size() != other._instances.size()) return false;
    for (std::size_t i = 0; i < _instances.size(); ++i) {
        if (_instances[i].owner_before(other._instances[i]) || other._instances[i].owner_before(_instances[i]))
            return false;
    }
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].owner_before(other._items[i]) || other._items[i].owner_before(_items[i])) return false;
    }
    return true;
}

KnobGuiRef::KnobGuiRef(const KnobGuiPtr& gui)
    : _gui(gui), _knob(gui ? gui->getKnob() : KnobIPtr()), _scope(gui ? gui->getKnob() : KnobIPtr()) {}

namespace {

/// Each parameter that a step took away and made again, to the one made in its place. The links outlive the
/// parameters they join (a weak pointer keeps its place in the map once expired), so that a chain of undos and redos
/// can be followed from the first.
std::map<KnobIWPtr, KnobIWPtr, std::owner_less<KnobIWPtr>>& madeAgainLinks() {
    static std::map<KnobIWPtr, KnobIWPtr, std::owner_less<KnobIWPtr>> links;
    return links;
}

}  // namespace

void KnobGuiRef::noteMadeAgain(const KnobIWPtr& taken, const KnobIPtr& again) {
    // The one taken has gone most often by now: its weak pointer still names it.
    const KnobIWPtr none;
    if (!again || (!taken.owner_before(none) && !none.owner_before(taken)) || taken.lock() == again) return;
    auto& links = madeAgainLinks();
    // Links whose both ends have gone and that nothing can reach any more go with them.
    for (auto it = links.begin(); it != links.end();) {
        it = it->first.expired() && it->second.expired() && !links.count(it->second) ? links.erase(it) : std::next(it);
    }
    links[taken] = again;
}

KnobIPtr KnobGuiRef::knob() const {
    // A parameter taken out of its holder loses it, though a script or another step may keep it alive.
    KnobIPtr knob = _knob.lock();
    if (knob && knob->getHolder()) return knob;
    const auto& links = madeAgainLinks();
    KnobIWPtr at = _knob;
    // Bounded by the number of links, in case a parameter was ever made again in the place of one made after it.
    for (std::size_t steps = 0; steps <= links.size(); ++steps) {
        const auto next = links.find(at);
        if (next == links.end()) break;
        at = next->second;
        const KnobIPtr again = at.lock();
        if (again && again->getHolder()) return again;
    }
    return knob;
}

KnobGuiPtr KnobGuiRef::lock() const {
    const KnobIPtr knob = this->knob();
    // The widget made with the step, unless its parameter was made again since.
    const KnobGuiPtr made = _gui.lock();
    if (made && (!knob || made->getKnob() == knob)) return made;
    if (!knob) return nullptr;
    if (auto gui = std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer())) return gui;
    return made;
}

}  // namespace Ombrix
