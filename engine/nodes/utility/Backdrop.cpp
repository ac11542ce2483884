/*
 * Provides a node whose only own parameter is a rich text label, and emits a signal with the new
 * text when that label changes. The signal is not sent when the label is created.
 */
#include "engine/nodes/utility/Backdrop.h"

#include "engine/knobs/types/KnobString.h"
#include "engine/knobs/types/PageBuilder.h"

namespace Ombrix {

Backdrop::Backdrop(const NodePtr& node)
    : NoOpBase(node,
               {kPluginIdBackdrop, "Backdrop",
                tr("The Backdrop node is useful to group nodes and identify them in the node graph.\nYou can also "
                   "move all the nodes inside the backdrop.")
                    .toStdString()}) {}

void Backdrop::initializeKnobs() {
    PageBuilder page(*this, "Controls", tr("Controls"));
    _label = page.add<KnobString>("Label", tr("Label"), tr("Text to display on the backdrop."), kKnobNoRender);
    _label->setAsMultiLine();
    _label->setUsesRichText(true);
}

bool Backdrop::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                           bool /*originatedFromMainThread*/) {
    // False tells the caller that the change was not handled here. The knob is compared by
    // address, so initializeKnobs must have run first.
    if (knob != _label.get()) return false;
    Q_EMIT labelChanged(QString::fromStdString(_label->getValue()));
    return true;
}

}  // namespace Ombrix
