#include "engine/knobs/types/KnobTypes.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"

// How the base widget's requests become edits of the parameter.

namespace Ombrix {

void KnobGui::pushPasteCommand(KnobClipBoardType type, int sourceDimension, int targetDimension,
                               const KnobIPtr& source) {
    const KnobIPtr knob = getKnob();
    if (!knob || !source) return;
    if (type == eKnobClipBoardTypeLink) {
        for (int d = 0; d < knob->getDimension(); ++d) {
            if (targetDimension != -1 && targetDimension != d) continue;
            knob->slaveTo(d, source, sourceDimension == -1 ? d : sourceDimension);
        }
    } else {
        knob->cloneAndUpdateGui(source.get(), targetDimension, sourceDimension);
    }
}

void KnobGui::pushSetExpressionCommand(bool hasRetVariable, int dimension, const std::string& expression) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    for (int d = 0; d < knob->getDimension(); ++d) {
        if (dimension == -1 || dimension == d) knob->setExpression(d, expression, hasRetVariable, false);
    }
}

void KnobGui::pushRestoreDefaultsCommand(int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    for (int d = 0; d < knob->getDimension(); ++d) {
        if (dimension == -1 || dimension == d) knob->resetToDefaultValue(d);
    }
}

void KnobGui::onSetValueUsingUndoStack(QVariant v, ViewSpec /*view*/, int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    if (const auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) {
        bool ok = false;
        const int value = v.toInt(&ok);
        if (ok) k->setValue(value, ViewSpec::all(), dimension);
    } else if (const auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) {
        if (v.canConvert<bool>()) k->setValue(v.toBool(), ViewSpec::all(), dimension);
    } else if (const auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) {
        bool ok = false;
        const double value = v.toDouble(&ok);
        if (ok) k->setValue(value, ViewSpec::all(), dimension);
    } else if (const auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) {
        if (v.canConvert<QString>()) k->setValue(v.toString().toStdString(), ViewSpec::all(), dimension);
    }
}

void KnobGui::onAppendParamEditChanged(int /*reason*/, QVariant v, ViewSpec view, int dimension, double /*time*/,
                                       bool /*createNewCommand*/, bool /*setKeyFrame*/) {
    onSetValueUsingUndoStack(v, view, dimension);
}

}  // namespace Ombrix
