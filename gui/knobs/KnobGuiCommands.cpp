/*
 * Turns paste, link, expression, reset and value requests into command objects and passes them to
 * pushUndoCommand, so no method here writes to the parameter directly. Each method first checks
 * that the parameter still exists and otherwise returns without pushing anything. Paste and link
 * can also be refused after the command is built, in which case the user gets an error dialog.
 * Typed values go through a chain of casts that picks the command matching the parameter's value
 * type.
 */
#include "engine/knobs/types/KnobTypes.h"
#include "engine/app/Dialogs.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobUndoCommand.h"

#include <QCoreApplication>

// How the base widget's requests become undoable edits of the parameter.

namespace Ombrix {

void KnobGui::pushPasteCommand(KnobClipBoardType type, int sourceDimension, int targetDimension,
                               const KnobIPtr& source) {
    const KnobIPtr knob = getKnob();
    if (!knob || !source) return;
    auto command = std::make_unique<PasteUndoCommand>(shared_from_this(), type, sourceDimension, targetDimension,
                                                      source);
    // Checked before anything is applied, so a refused paste leaves the parameter untouched; the
    // unique_ptr destroys the command on return.
    if (!command->canBeUndone()) {
        Dialogs::errorDialog(
            QCoreApplication::translate("KnobGui", "Paste").toStdString(),
            QCoreApplication::translate("KnobGui", "The parameter's state could not be kept for undo: nothing was pasted.")
                .toStdString());
        return;
    }
    // A link can be refused, so it is tried ahead of the push: a failed one adds no undo step.
    // Other paste types skip this call.
    if (type == eKnobClipBoardTypeLink && !command->applyBeforePush()) {
        Dialogs::errorDialog(QCoreApplication::translate("KnobGui", "Link").toStdString(),
                             QCoreApplication::translate("KnobGui",
                                                         "The parameter could not be linked: it is linked already, or "
                                                         "the link would make a parameter depend on itself.")
                                 .toStdString());
        return;
    }
    // Ownership leaves the unique_ptr only here, once no early return remains.
    pushUndoCommand(command.release());
}

void KnobGui::pushSetExpressionCommand(bool hasRetVariable, int dimension, const std::string& expression) {
    if (const KnobIPtr knob = getKnob()) {
        pushUndoCommand(new SetExpressionCommand(knob, hasRetVariable, dimension, expression));
    }
}

void KnobGui::pushRestoreDefaultsCommand(int dimension) {
    if (const KnobIPtr knob = getKnob()) pushUndoCommand(new RestoreDefaultsCommand(false, {knob}, dimension));
}

void KnobGui::onSetValueUsingUndoStack(QVariant v, ViewSpec /*view*/, int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    // Needs the widget to be held by a shared_ptr already, so this can't be called from a
    // constructor.
    const KnobGuiPtr self = shared_from_this();
    // The undo sets back the dimension's own value, not what its expression gives.
    const double now = knob->getCurrentTime();
    if (const auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) {
        bool ok = false;
        // A variant holding the text "abc" leaves ok false, and the request is dropped silently.
        const int value = v.toInt(&ok);
        if (ok)
            pushUndoCommand(
                new KnobUndoCommand<int>(self, valueUnderExpression(*k, dimension, now), value, dimension, true));
    } else if (const auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) {
        // This tests the variant's type, not its content: the text "false" or "0" gives false,
        // while "abc" gives true.
        if (v.canConvert<bool>()) {
            pushUndoCommand(
                new KnobUndoCommand<bool>(self, valueUnderExpression(*k, dimension, now), v.toBool(), dimension, true));
        }
    } else if (const auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) {
        bool ok = false;
        const double value = v.toDouble(&ok);
        if (ok)
            pushUndoCommand(
                new KnobUndoCommand<double>(self, valueUnderExpression(*k, dimension, now), value, dimension, true));
    } else if (const auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) {
        if (v.canConvert<QString>()) {
            pushUndoCommand(new KnobUndoCommand<std::string>(self, valueUnderExpression(*k, dimension, now),
                                                             v.toString().toStdString(), dimension, true));
        }
    }
}

void KnobGui::onAppendParamEditChanged(int reason, QVariant v, ViewSpec /*view*/, int dimension, double time,
                                       bool createNewCommand, bool setKeyFrame) {
    if (!getKnob()) return;
    // The reason arrives as a plain int and is cast back unchecked, so callers must pass a
    // ValueChangedReasonEnum value.
    pushUndoCommand(new MultipleKnobEditsUndoCommand(shared_from_this(), ValueChangedReasonEnum(reason),
                                                     createNewCommand, setKeyFrame, v, dimension, time));
}

}  // namespace Ombrix
