#include <QAction>

#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/knobs/EditExpressionDialog.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"

namespace Ombrix {

void KnobGui::onSetExprActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    const KnobIPtr knob = getKnob();
    if (!ok || !knob) return;
    auto* dialog = new EditExpressionDialog(getGui(), dimension, shared_from_this(), getFieldContainer());
    dialog->create(QString::fromStdString(knob->getExpression(dimension == -1 ? 0 : dimension)), true);
    connect(dialog, &QDialog::accepted, this, &KnobGui::onEditExprDialogFinished);
    connect(dialog, &QDialog::rejected, this, &KnobGui::onEditExprDialogFinished);
    dialog->show();
}

void KnobGui::onEditExprDialogFinished() {
    auto* dialog = qobject_cast<EditExpressionDialog*>(sender());
    if (!dialog) return;
    const KnobIPtr knob = getKnob();
    if (knob && dialog->result() == QDialog::Accepted) {
        bool hasRetVariable = false;
        const std::string expression = dialog->getExpression(&hasRetVariable).toStdString();
        const int dimension = dialog->getDimension();
        if (expression != knob->getExpression(dimension == -1 ? 0 : dimension)) {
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
