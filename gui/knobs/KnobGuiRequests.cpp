#include <QAction>
#include <QCoreApplication>

#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "gui/knobs/EditExpressionDialog.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"

namespace Ombrix {

namespace {

/// The node whose parameter `knob` is; null for a parameter of no node (the project's, a preference).
NodePtr nodeOfKnob(const KnobIPtr& knob) {
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    return effect ? effect->getNode() : NodePtr();
}

}  // namespace

void KnobGui::onSetExprActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    const KnobIPtr knob = getKnob();
    if (!ok || !knob) return;
    auto* dialog = new EditExpressionDialog(getGui(), dimension, shared_from_this(), getFieldContainer());
    dialog->create(QString::fromStdString(knob->getExpression(dimension == -1 ? 0 : dimension)), true);
    connect(dialog, &QDialog::accepted, this, &KnobGui::onEditExprDialogFinished);
    connect(dialog, &QDialog::rejected, this, &KnobGui::onEditExprDialogFinished);
    // A node deleted while its expression is being typed takes the dialog with it: an expression set on the
    // deleted node would come back with it on undo, an edit that the user never saw made.
    if (const NodePtr node = nodeOfKnob(knob)) connect(node.get(), &Node::deactivated, dialog, &QDialog::reject);
    // So does a parameter that a script removes from its node, which lets its notifications go: the expression
    // would go to a parameter that no node has any more.
    if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler())
        connect(handler.get(), &QObject::destroyed, dialog, &QDialog::reject);
    dialog->show();
    // The dialog is a window of its own: shown alone it would leave the keyboard to the field that was right-clicked,
    // which would take what the user types for the expression.
    dialog->raise();
    dialog->activateWindow();
}

void KnobGui::onEditExprDialogFinished() {
    auto* dialog = qobject_cast<EditExpressionDialog*>(sender());
    if (!dialog) return;
    const KnobIPtr knob = getKnob();
    const NodePtr node = nodeOfKnob(knob);
    if (knob && dialog->result() == QDialog::Accepted && (!node || node->isActivated())) {
        bool hasRetVariable = false;
        const std::string expression = dialog->getExpression(&hasRetVariable).toStdString();
        const int dimension = dialog->getDimension();
        // The same text turned into statements (or back into one line) is an edit too: it changes what runs. For
        // all dimensions the dialog shows the first one's text, which accepted as it is goes to the others.
        bool changed = false;
        bool linked = false;
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (dimension != -1 && dimension != d) continue;
            changed = changed || expression != knob->getExpression(d) ||
                      (!expression.empty() && hasRetVariable != knob->isExpressionUsingRetVariable(d));
            linked = linked || knob->isSlave(d);
        }
        // A script may have linked the dimension while the text was typed: an expression over the link is what the
        // menu never offers, and a saved project would give back the link alone.
        if (changed && linked && !expression.empty()) {
            Dialogs::errorDialog(
                QCoreApplication::translate("KnobGui", "Expression").toStdString(),
                QCoreApplication::translate("KnobGui",
                                            "This parameter is linked to another one: unlink it before setting an "
                                            "expression.")
                    .toStdString());
        } else if (changed) {
            pushSetExpressionCommand(hasRetVariable, dimension, expression);
        }
    }
    dialog->deleteLater();
}

void KnobGui::onClearExprActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok && getKnob()) pushSetExpressionCommand(false, dimension, std::string());
}

void KnobGui::onResetDefaultValuesActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (ok) resetDefault(dimension);
}

void KnobGui::resetDefault(int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob || std::dynamic_pointer_cast<KnobButton>(knob) || std::dynamic_pointer_cast<KnobPage>(knob) ||
        std::dynamic_pointer_cast<KnobGroup>(knob) || std::dynamic_pointer_cast<KnobSeparator>(knob)) {
        return;
    }
    pushRestoreDefaultsCommand(dimension);
}

}  // namespace Ombrix
