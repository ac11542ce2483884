#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include "engine/knobs/core/KnobI.h"
#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobGuiRef.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/panel/KnobGuiContainerI.h"
#include "gui/dialogs/LinkToKnobDialog.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

struct ClipBoard {
    KnobClipBoardType type = eKnobClipBoardTypeValue;
    KnobIPtr knob;
    int dimension = -1;
};

ClipBoard& clipBoard() {
    static ClipBoard board;
    return board;
}

void triggerAutoSaveOf(KnobHolder* holder) {
    if (const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr()) app->triggerAutoSave();
}

/// Whether the effect is that of a node still in the project.
bool isOfLiveNode(const EffectInstance* effect) {
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    return node && node->isActivated() && node->getEffectInstance().get() == effect;
}

}  // namespace

// The windowed program keeps the one clipboard in its manager, which lets the knob go with the application; this
// one serves widgets made without it.
void setKnobClipBoard(KnobClipBoardType type, const KnobIPtr& knob, int dimension) {
    if (GuiApplicationManager* manager = guiApp()) return manager->setKnobClipBoard(type, knob, dimension);
    clipBoard() = ClipBoard{type, knob, dimension};
}

void getKnobClipBoard(KnobClipBoardType* type, KnobIPtr* knob, int* dimension) {
    if (GuiApplicationManager* manager = guiApp()) {
        KnobClipBoardType storedType = eKnobClipBoardTypeValue;
        KnobIPtr storedKnob;
        int storedDimension = -1;
        manager->getKnobClipBoard(&storedType, &storedKnob, &storedDimension);
        if (type) *type = storedType;
        if (knob) *knob = storedKnob;
        if (dimension) *dimension = storedDimension;
        return;
    }
    const ClipBoard& board = clipBoard();
    if (type) *type = board.type;
    if (knob) *knob = board.knob;
    if (dimension) *dimension = board.dimension;
}

void KnobGui::copyToClipBoard(KnobClipBoardType type, int dimension) const {
    // A link copied from a roto node's shape parameter is one to the selected shape's own parameter, which the
    // project keeps: the node's parameter only shows it, and the shape that it shows may change before the paste.
    const KnobIPtr knob = getKnob();
    if (knob) setKnobClipBoard(type, type == eKnobClipBoardTypeLink ? itemParameterShownBy(knob) : knob, dimension);
}

void KnobGui::copyAnimationToClipboard(int dimension) const {
    copyToClipBoard(eKnobClipBoardTypeAnimation, dimension);
}

void KnobGui::copyValuesToClipboard(int dimension) const {
    copyToClipBoard(eKnobClipBoardTypeValue, dimension);
}

void KnobGui::copyLinkToClipboard(int dimension) const {
    copyToClipBoard(eKnobClipBoardTypeLink, dimension);
}

void KnobGui::onCopyAnimationActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) copyAnimationToClipboard(dimension);
}

void KnobGui::onCopyValuesActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) copyValuesToClipboard(dimension);
}

void KnobGui::onCopyLinksActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) copyLinkToClipboard(dimension);
}

void KnobGui::pasteClipBoard(int dimension) {
    const KnobIPtr knob = getKnob();
    KnobClipBoardType type = eKnobClipBoardTypeValue;
    KnobIPtr source;
    int sourceDimension = -1;
    getKnobClipBoard(&type, &source, &sourceDimension);
    if (!knob || !source) return;
    if (dimension == 0 && !getAllDimensionsVisible()) dimension = -1;

    const std::string title = QCoreApplication::translate("KnobGui", "Paste").toStdString();
    if (type == eKnobClipBoardTypeAnimation && !knob->isAnimationEnabled()) {
        Dialogs::errorDialog(
            title, QCoreApplication::translate("KnobGui", "This parameter does not support animation").toStdString());
        return;
    }
    if (!KnobI::areTypesCompatibleForSlave(knob.get(), source.get())) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "KnobGui",
                                        "You can only copy/paste between parameters of the same type. To overcome "
                                        "this, use an expression instead.")
                                        .toStdString());
        return;
    }
    const std::string dimensionMessage =
        QCoreApplication::translate("KnobGui",
                                    "When copy/pasting on all dimensions, original and target parameters "
                                    "must have the same dimension.")
            .toStdString();
    if (dimension == -1 && sourceDimension != -1) {
        Dialogs::errorDialog(title, dimensionMessage);
        return;
    }
    if ((dimension == -1 || sourceDimension == -1) && knob->getDimension() != source->getDimension()) {
        Dialogs::errorDialog(title, dimensionMessage);
        return;
    }
    // An expression gives the dimension its value: a value, curve or link pasted under it would change nothing
    // that shows, yet take an undo step.
    for (int d = 0; d < knob->getDimension(); ++d) {
        if ((dimension == -1 || dimension == d) && knob->hasExpression(d)) {
            Dialogs::errorDialog(title, QCoreApplication::translate(
                                            "KnobGui", "This parameter already has an expression set, edit or clear it.")
                                            .toStdString());
            return;
        }
    }
    if (type == eKnobClipBoardTypeLink && !source->getIsPersistent()) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "KnobGui",
                                        "The copied parameter is not saved with the project, so a link to it would be "
                                        "lost: it cannot be linked to.")
                                        .toStdString());
        return;
    }
    if (type == eKnobClipBoardTypeLink && !isLinkToKnobSaved(*source)) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "KnobGui",
                                        "The copied parameter belongs to no node, so the project would lose a link to "
                                        "it: it cannot be linked to.")
                                        .toStdString());
        return;
    }
    if (type == eKnobClipBoardTypeLink && !areLinksOfKnobSaved(*knob)) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "KnobGui",
                                        "This parameter belongs to no node, so the project would lose its links: it "
                                        "cannot be linked.")
                                        .toStdString());
        return;
    }
    if (type == eKnobClipBoardTypeLink && !PasteUndoCommand::mayLink(*knob, *source)) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "KnobGui",
                                        "A link can only be pasted from a parameter of a node of this project that "
                                        "has not been deleted.")
                                        .toStdString());
        return;
    }
    pushPasteCommand(type, sourceDimension, dimension, source);
}

void KnobGui::onPasteActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) pasteClipBoard(dimension);
}

void KnobGui::onLinkToActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) linkTo(dimension);
}

void KnobGui::linkTo(int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob || !dynamic_cast<EffectInstance*>(knob->getHolder())) return;
    const std::string title = QCoreApplication::translate("KnobGui", "Param Link").toStdString();
    // Asked before the dialog opens, and again once it returns: a script may have set one meanwhile.
    const auto refusedForExpression = [&] {
        for (int d = 0; d < knob->getDimension(); ++d) {
            if ((dimension != -1 && dimension != d) || knob->getExpression(d).empty()) continue;
            const char* message =
                QT_TRANSLATE_NOOP("KnobGui", "This parameter already has an expression set, edit or clear it.");
            Dialogs::errorDialog(title, QCoreApplication::translate("KnobGui", message).toStdString());
            return true;
        }
        return false;
    };
    if (refusedForExpression()) return;
    QWidget* parent = _imp->container ? _imp->container->containerWidget : nullptr;
    // While the dialog waits, a script or a callback may delete either node, and the panel with it: the dialog
    // goes with its parent, and the nodes are looked at again once it has returned.
    const KnobGuiPtr self = shared_from_this();
    KnobIPtr other;
    try {
        const QPointer<LinkToKnobDialog> dialog = new LinkToKnobDialog(self, parent);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        if (!dialog) return;
        if (accepted) other = dialog->getSelectedKnobs();
        delete dialog.data();
    } catch (const std::logic_error&) {
        return;
    }
    if (!other) return;
    const auto liveNodeOf = [](const KnobIPtr& parameter) -> NodePtr {
        auto* effect = dynamic_cast<EffectInstance*>(parameter->getHolder());
        const NodePtr node = effect ? effect->getNode() : nullptr;
        return node && node->isActivated() && node->getEffectInstance().get() == effect ? node : nullptr;
    };
    const NodePtr thisNode = liveNodeOf(knob);
    const NodePtr otherNode = liveNodeOf(other);
    if (!thisNode || !otherNode) return;
    if (!knob->isTypeCompatible(other)) {
        Dialogs::errorDialog(title, QCoreApplication::translate("KnobGui", "Types are incompatible!").toStdString());
        return;
    }
    if (refusedForExpression()) return;
    for (int d = 0; d < knob->getDimension(); ++d) {
        const std::pair<int, KnobIPtr> master = knob->getMaster(d);
        if (master.second) {
            Dialogs::errorDialog(
                title,
                QCoreApplication::translate("KnobGui", "Cannot link %1 because the knob is already linked to %2.")
                    .arg(QString::fromStdString(knob->getLabel()), QString::fromStdString(master.second->getLabel()))
                    .toStdString());
            return;
        }
    }
    // The expression runs in this node's group: there, "thisGroup" is the group's node and leads to the nodes beside
    // this one, whose full name finds nothing inside the group.
    const auto group = std::dynamic_pointer_cast<NodeGroup>(thisNode->getGroup());
    std::string prefix = otherNode->getFullyQualifiedName();
    if (group && group == std::dynamic_pointer_cast<NodeGroup>(otherNode->getEffectInstance())) {
        prefix = "thisGroup";
    } else if (group && otherNode->getGroup() == thisNode->getGroup()) {
        prefix = "thisGroup." + otherNode->getScriptName_mt_safe();
    }
    std::string expression = prefix + "." + other->getName() + ".get()";
    if (other->getDimension() > 1) expression += "[dimension]";
    // One step of the history, as an expression typed in: an undo that reached past the link to an older step
    // would otherwise take the link with it for good.
    pushSetExpressionCommand(false, dimension, expression);
    triggerAutoSaveOf(knob->getHolder());
}

void KnobGui::onUnlinkActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    const KnobIPtr knob = getKnob();
    if (!ok || !knob) return;
    // A roto node's shape parameter shows the selected shapes, whose own parameters hold the links.
    if (const std::vector<KnobIPtr> items = itemParametersShownBy(knob); !items.empty()) {
        for (const KnobIPtr& own : items) {
            if (const KnobIPtr aliasMaster = own->getAliasMaster()) {
                own->setKnobAsAliasOfThis(aliasMaster, false);
                continue;
            }
            // As the parameter's own unlink does, each dimension keeps the value it showed.
            for (int d = 0; d < own->getDimension(); ++d) {
                if ((dimension == -1 || dimension == d) && own->isSlave(d)) own->unSlave(d, true);
            }
        }
        triggerAutoSaveOf(knob->getHolder());
        return;
    }
    if (const KnobIPtr aliasMaster = knob->getAliasMaster()) {
        knob->setKnobAsAliasOfThis(aliasMaster, false);
    } else {
        knob->beginChanges();
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (dimension != -1 && dimension != d) continue;
            knob->onKnobUnSlaved(d);
            onKnobSlavedChanged(d, false);
        }
        knob->endChanges();
    }
    triggerAutoSaveOf(knob->getHolder());
}

KnobIPtr firstAliasOf(const KnobIPtr& knob) {
    if (!knob) return nullptr;
    KnobI::ListenerDimsMap listeners;
    knob->getListeners(listeners);
    for (const auto& entry : listeners) {
        const KnobIPtr listener = entry.first.lock();
        if (listener && listener->getAliasMaster() == knob) return listener;
    }
    return nullptr;
}

void KnobGui::onRemoveAliasLinkActionTriggered() {
    const KnobIPtr knob = getKnob();
    if (const KnobIPtr alias = firstAliasOf(knob)) alias->setKnobAsAliasOfThis(knob, false);
}

void KnobGui::onCreateAliasOnGroupActionTriggered() {
    const KnobIPtr knob = getKnob();
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    if (!effect) return;
    const NodePtr node = effect->getNode();
    const auto group = std::dynamic_pointer_cast<NodeGroup>(node ? node->getGroup() : NodeCollectionPtr());
    if (group) createDuplicateOnNode(group.get(), true, KnobPagePtr(), KnobGroupPtr(), -1);
}

KnobIPtr KnobGui::createDuplicateOnNode(EffectInstance* effect, bool makeAlias, const KnobPagePtr& page,
                                        const KnobGroupPtr& group, int indexInParent) {
    const KnobIPtr knob = getKnob();
    if (!knob || !effect) return {};
    bool asked = false;
    if (!makeAlias) {
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (knob->getExpression(d).empty()) continue;
            asked = true;
            const StandardButtonEnum answer = Dialogs::questionDialog(
                QCoreApplication::translate("KnobGui", "Expression").toStdString(),
                QCoreApplication::translate(
                    "KnobGui",
                    "This operation will create an expression link between this parameter and the new parameter on "
                    "the group which will wipe the current expression(s).\nContinue anyway?")
                    .toStdString(),
                false, eStandardButtonOk | eStandardButtonCancel, eStandardButtonNoButton);
            if (answer != eStandardButtonOk) return {};
        }
    }
    auto* holderEffect = dynamic_cast<EffectInstance*>(knob->getHolder());
    if (!holderEffect) return {};
    // While the question waited, a script or a callback may have deleted either node, or removed the page or group
    // asked for: nothing is made on a node that went, nor from the parameter of one, nor where it would show nowhere.
    const auto onTarget = [effect](const KnobIPtr& container) {
        return !container ||
               (container->getHolder() == effect && effect->getKnobByName(container->getName()) == container);
    };
    const bool targetsLeft = isOfLiveNode(holderEffect) && isOfLiveNode(effect) && onTarget(page) && onTarget(group);
    if (asked && !targetsLeft) return {};
    const NodePtr holderNode = holderEffect->getNode();
    // A parameter of the target that already has the name is not taken over, whatever its type: the new one takes
    // the next free name.
    const std::string base = (holderNode ? holderNode->getScriptName() : std::string()) + knob->getName();
    std::string name = base;
    for (int counter = 2; effect->getKnobByName(name); ++counter) name = base + std::to_string(counter);
    // A roto node's shape parameter only shows the selected shapes, and the project does not save it: the alias, or
    // the expression that reads the new parameter, is made of the shapes' own parameters, and not without a shape to
    // make it of.
    const KnobItemsScope items(knob);
    const std::vector<KnobIPtr> itemParameters = items.itemParameters();
    if (items.forItems() && itemParameters.empty()) return {};
    KnobIPtr duplicate;
    try {
        duplicate = knob->createDuplicateOnHolder(effect, page, group, indexInParent, makeAlias, name,
                                                  knob->getLabel(), knob->getHintToolTip(), true, true);
    } catch (const std::exception& e) {
        Dialogs::errorDialog(QCoreApplication::translate("KnobGui", "Error while creating parameter").toStdString(),
                             e.what());
        return {};
    }
    if (duplicate && makeAlias && !itemParameters.empty()) {
        knob->setKnobAsAliasOfThis(duplicate, false);
        for (const KnobIPtr& own : itemParameters) own->setKnobAsAliasOfThis(duplicate, true);
    } else if (duplicate && !itemParameters.empty()) {
        // The node's parameter took the expression that reads the new one: the shapes' own parameters take it in
        // its place.
        for (int d = 0; d < knob->getDimension(); ++d) {
            const std::string expression = knob->getExpression(d);
            if (expression.empty()) continue;
            knob->clearExpression(d, true);
            for (const KnobIPtr& own : itemParameters) {
                if (d >= own->getDimension()) continue;
                try {
                    own->setExpressionInternal(d, expression, false, true, false);
                } catch (const std::exception& e) {
                    Dialogs::errorDialog(
                        QCoreApplication::translate("KnobGui", "Error while creating parameter").toStdString(),
                        e.what());
                }
            }
        }
    }
    if (duplicate) {
        const NodePtr target = effect->getNode();
        if (const auto nodeGui = std::dynamic_pointer_cast<NodeGui>(target ? target->getNodeGui() : NodeGuiIPtr())) {
            nodeGui->ensurePanelCreated();
        }
    }
    if (AppInstancePtr app = effect->getApp()) app->triggerAutoSave();
    return duplicate;
}

}  // namespace Ombrix
