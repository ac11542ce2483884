#include "gui/knobs/KnobGuiFactory.h"

#include <QHBoxLayout>
#include <QPointer>

#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobGroup.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/widgets/LineEdit.h"

namespace Ombrix {

namespace {

/// The value as text, for a type whose own widget is not made here.
class KnobGuiPlain : public KnobGui {
public:
    KnobGuiPlain(const KnobIPtr& knob, KnobGuiContainerI* container) : KnobGui(knob, container), _knob(knob) {}
    KnobIPtr getKnob() const override { return _knob.lock(); }
    void updateGUI(int /*dimension*/) override {
        const KnobIPtr knob = getKnob();
        if (!_field || !knob) return;
        QStringList values;
        for (int d = 0; d < knob->getDimension(); ++d)
            values << QString::number(knob->getValueAtWithExpression(knob->getCurrentTime(), ViewSpec(0), d));
        _field->setText(values.join(QStringLiteral("  ")));
    }

protected:
    void createWidget(QHBoxLayout* layout) override {
        _field = new LineEdit(layout ? layout->parentWidget() : nullptr);
        _field->setReadOnly(true);
        if (layout) layout->addWidget(_field);
        const KnobIPtr knob = getKnob();
        if (knob && knob->isTypePOD()) updateGUI(-1);
    }
    void removeSpecificGui() override {
        if (_field) _field->deleteLater();
    }
    void _hide() override {
        if (_field) _field->hide();
    }
    void _show() override {
        if (_field) _field->show();
    }
    void setEnabled() override {}
    void setReadOnly(bool, int) override {}
    void setDirty(bool) override {}

private:
    std::weak_ptr<KnobI> _knob;
    QPointer<LineEdit> _field;
};

}  // namespace

KnobGuiPtr KnobGuiFactory::createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) {
    if (!knob) return nullptr;
    if (std::dynamic_pointer_cast<KnobGroup>(knob)) return std::make_shared<KnobGuiGroup>(knob, container);
    return std::make_shared<KnobGuiPlain>(knob, container);
}

}  // namespace Ombrix
