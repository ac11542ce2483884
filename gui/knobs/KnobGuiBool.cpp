/*
 * Shows a boolean knob as one check box and turns clicks into undo commands. Edits flow from the
 * box or the row's label through onCheckBoxStateChanged or onLabelClicked into a KnobUndoCommand
 * on dimension 0; updateGUI carries the knob's value back to the box. The knob is held weakly and
 * the box pointer is null outside the span from createWidget to removeSpecificGui, so the methods
 * that use them test them first. The box draws its own background colour, which
 * onLabelChangedInternal picks from the knob's label.
 */
#include "gui/knobs/KnobGuiBool.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include "engine/knobs/types/KnobBool.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"

namespace Ombrix {

// The match is exact and case-sensitive: "g" gives (0, 0.654707, 0), while "Green" matches no row
// and gives an invalid colour, which callers test with isValid().
QColor channelColorForLabel(const std::string& label) {
    struct Row {
        const char* labels[3];
        double r, g, b;
    };
    static const Row rows[] = {
        {{"R", "r", "red"}, 0.851643, 0.196936, 0.196936},
        {{"G", "g", "green"}, 0., 0.654707, 0.},
        {{"B", "b", "blue"}, 0.345293, 0.345293, 1.},
        {{"A", "a", "alpha"}, 0.398979, 0.398979, 0.398979},
    };
    for (const Row& row : rows) {
        for (const char* name : row.labels) {
            if (label == name) return QColor::fromRgbF(row.r, row.g, row.b);
        }
    }
    return {};
}

Bool_CheckBox::Bool_CheckBox(const KnobGuiPtr& knob, int dimension, QWidget* parent)
    : AnimatedCheckBox(parent) {
    // Made in the body, where `_dnd` is already empty: what it sets on the box sends events, which read it.
    _dnd = KnobWidgetDnD::create(knob, dimension, this);
}

Bool_CheckBox::~Bool_CheckBox() = default;

bool Bool_CheckBox::event(QEvent* e) {
    // A true result from the handler ends the event here, and the check box does not see it.
    return (_dnd && _dnd->handleEvent(e)) || AnimatedCheckBox::event(e);
}

void Bool_CheckBox::getBackgroundColor(double* r, double* g, double* b) const {
    if (!_useCustomColor) {
        AnimatedCheckBox::getBackgroundColor(r, g, b);
        return;
    }
    *r = _customColor.redF();
    *g = _customColor.greenF();
    *b = _customColor.blueF();
}

void Bool_CheckBox::setCustomColor(const QColor& color, bool useCustom) {
    _customColor = color;
    _useCustomColor = useCustom;
    update();
}

// A knob of another type casts to null, which leaves `_knob` empty and getKnob() returning null.
KnobGuiBool::KnobGuiBool(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobBool>(knob)) {}

KnobGuiBool::~KnobGuiBool() = default;

KnobGui* KnobGuiBool::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiBool(knob, container);
}

KnobIPtr KnobGuiBool::getKnob() const {
    return _knob.lock();
}

void KnobGuiBool::createWidget(QHBoxLayout* layout) {
    // shared_from_this() needs a shared pointer that already owns this object, so this cannot run
    // from the constructor.
    _checkBox = new Bool_CheckBox(shared_from_this(), 0, layout->parentWidget());
    // Needs `_checkBox` to be set already, as it returns early without one.
    onLabelChangedInternal();
    connect(_checkBox, &AnimatedCheckBox::clicked, this, &KnobGuiBool::onCheckBoxStateChanged);
    connect(this, &KnobGui::labelClicked, this, &KnobGuiBool::onLabelClicked);
    enableRightClickMenu(_checkBox, 0);
    layout->addWidget(_checkBox);
    updateGUI(0);
}

void KnobGuiBool::removeSpecificGui() {
    if (!_checkBox) return;
    _checkBox->hide();
    // Deletion waits for the event loop, so a signal of the box still being delivered can finish.
    // The box is hidden first because it exists until then.
    _checkBox->deleteLater();
    _checkBox = nullptr;
}

void KnobGuiBool::updateGUI(int /*dimension*/) {
    const KnobBoolPtr knob = _knob.lock();
    if (knob && _checkBox) _checkBox->setChecked(knob->getValue(0));
}

void KnobGuiBool::_hide() {
    if (_checkBox) _checkBox->hide();
}

void KnobGuiBool::_show() {
    if (_checkBox) _checkBox->show();
}

void KnobGuiBool::setEnabled() {
    const KnobBoolPtr knob = _knob.lock();
    // Editable only when enabled and free of an expression: an enabled knob with an expression
    // gives !(true && !true), so read-only.
    if (knob && _checkBox) _checkBox->setReadOnly(!(knob->isEnabled(0) && !knob->hasExpression(0)));
}

void KnobGuiBool::setReadOnly(bool readOnly, int /*dimension*/) {
    if (_checkBox) _checkBox->setReadOnly(readOnly);
}

void KnobGuiBool::setDirty(bool dirty) {
    if (_checkBox) _checkBox->setDirty(dirty);
}

void KnobGuiBool::onLabelChangedInternal() {
    const KnobBoolPtr knob = _knob.lock();
    if (!knob || !_checkBox) return;
    const QColor tint = channelColorForLabel(knob->getLabel());
    // Label "B" passes its blue with true; "Mix" passes black with false, and the flag makes the
    // box keep its base background.
    _checkBox->setCustomColor(tint.isValid() ? tint : QColor(Qt::black), tint.isValid());
}

void KnobGuiBool::reflectAnimationLevel(int /*dimension*/, AnimationLevelEnum level) {
    if (!_checkBox) return;
    const int state = level == eAnimationLevelInterpolatedValue ? 1 : level == eAnimationLevelOnKeyframe ? 2 : 0;
    if (state != _checkBox->getAnimation()) _checkBox->setAnimation(state);
}

void KnobGuiBool::reflectExpressionState(int /*dimension*/, bool hasExpression) {
    const KnobBoolPtr knob = _knob.lock();
    if (!knob || !_checkBox) return;
    _checkBox->setAnimation(3);
    // Same rule as setEnabled, but the expression state comes from the caller.
    _checkBox->setReadOnly(hasExpression || !knob->isEnabled(0));
}

void KnobGuiBool::updateToolTip() {
    if (_checkBox && hasToolTip()) _checkBox->setToolTip(toolTip());
}

void KnobGuiBool::onCheckBoxStateChanged(bool state) {
    const KnobBoolPtr knob = _knob.lock();
    if (!knob) return;
    pushUndoCommand(new KnobUndoCommand<bool>(shared_from_this(), knob->getValue(0), state, 0, false));
}

void KnobGuiBool::onLabelClicked(bool /*state*/) {
    const KnobBoolPtr knob = _knob.lock();
    // The label is separate from the box and still sends clicks while the box is read-only, so
    // that state is tested here.
    if (!knob || !_checkBox || _checkBox->isReadOnly()) return;
    const bool current = knob->getValue(0);
    _checkBox->setChecked(!current);
    // With a knob at true, the box is unchecked and the command takes true as the old value and
    // false as the new one.
    pushUndoCommand(new KnobUndoCommand<bool>(shared_from_this(), current, !current, 0, false));
}

}  // namespace Ombrix
