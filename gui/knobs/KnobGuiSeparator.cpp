/*
 * Shows a separator parameter as a thin sunken line in its panel row. The line exists only between
 * createWidget and removeSpecificGui; hiding, showing or removing it outside that span does
 * nothing.
 */
#include "gui/knobs/KnobGuiSeparator.h"

#include <QFrame>
#include <QHBoxLayout>

#include "engine/knobs/types/KnobSeparator.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

KnobGuiSeparator::KnobGuiSeparator(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobSeparator>(knob)) {}

KnobGuiSeparator::~KnobGuiSeparator() = default;

KnobGui* KnobGuiSeparator::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiSeparator(knob, container);
}

KnobIPtr KnobGuiSeparator::getKnob() const { return _knob.lock(); }

void KnobGuiSeparator::removeSpecificGui() {
    // The frame is deleted later, from the event loop, so the pointer is cleared at once to keep
    // later calls off it.
    if (_line) _line->deleteLater();
    _line = nullptr;
}

void KnobGuiSeparator::_hide() {
    if (_line) _line->hide();
}

void KnobGuiSeparator::_show() {
    if (_line) _line->show();
}

void KnobGuiSeparator::createWidget(QHBoxLayout* layout) {
    QWidget* parent = layout->parentWidget();
    parent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    _line = new QFrame(parent);
    _line->setFixedHeight(scaledY(2));
    // Only a starting geometry: the layout resizes the line's width afterwards, while the fixed
    // height keeps it scaledY(2) tall.
    _line->setGeometry(0, 0, scaledX(300), scaledY(2));
    _line->setFrameShape(QFrame::HLine);
    _line->setFrameShadow(QFrame::Sunken);
    _line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(_line);
}

}  // namespace Ombrix
