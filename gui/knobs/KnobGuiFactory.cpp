#include "gui/knobs/KnobGuiFactory.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>

#include "engine/app/plugins/LibraryBinary.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/knobs/KnobGuiBool.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/knobs/KnobGuiFile.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/KnobGuiParametric.h"
#include "gui/knobs/KnobGuiSeparator.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/LineEdit.h"

namespace Ombrix {

namespace {

using Builder = KnobGui* (*)(const KnobIPtr&, KnobGuiContainerI*);

/// The value as read-only text, for the types whose own widget does not exist yet.
class KnobGuiPlain : public KnobGui {
public:
    KnobGuiPlain(const KnobIPtr& knob, KnobGuiContainerI* container) : KnobGui(knob, container), _knob(knob) {}
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
        return new KnobGuiPlain(knob, container);
    }
    KnobIPtr getKnob() const override { return _knob.lock(); }
    void updateGUI(int /*dimension*/) override {
        const KnobIPtr knob = getKnob();
        if (!_field || !knob) return;
        QStringList values;
        for (int d = 0; d < knob->getDimension(); ++d) {
            values << QString::number(knob->getValueAtWithExpression(knob->getCurrentTime(), ViewSpec(0), d));
        }
        _field->setText(values.join(QStringLiteral("  ")));
    }

protected:
    void createWidget(QHBoxLayout* layout) override {
        _field = new LineEdit(layout->parentWidget());
        _field->setReadOnly(true);
        layout->addWidget(_field);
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

KnobGuiFactory::KnobGuiFactory() { loadBultinKnobs(); }

KnobGuiFactory::~KnobGuiFactory() { _builders.clear(); }

void KnobGuiFactory::loadBultinKnobs() {
    struct Row {
        const std::string& typeName;
        Builder build;
    };
    const Row rows[] = {
        {KnobFile::typeNameStatic(), &KnobGuiFile::BuildKnobGui},
        {KnobInt::typeNameStatic(), &KnobGuiInt::BuildKnobGui},
        {KnobDouble::typeNameStatic(), &KnobGuiDouble::BuildKnobGui},
        {KnobBool::typeNameStatic(), &KnobGuiBool::BuildKnobGui},
        {KnobButton::typeNameStatic(), &KnobGuiButton::BuildKnobGui},
        {KnobOutputFile::typeNameStatic(), &KnobGuiOutputFile::BuildKnobGui},
        {KnobChoice::typeNameStatic(), &KnobGuiChoice::BuildKnobGui},
        {KnobSeparator::typeNameStatic(), &KnobGuiSeparator::BuildKnobGui},
        {KnobGroup::typeNameStatic(), &KnobGuiGroup::BuildKnobGui},
        {KnobColor::typeNameStatic(), &KnobGuiColor::BuildKnobGui},
        {KnobString::typeNameStatic(), &KnobGuiString::BuildKnobGui},
        {KnobParametric::typeNameStatic(), &KnobGuiParametric::BuildKnobGui},
        {KnobPath::typeNameStatic(), &KnobGuiPath::BuildKnobGui},
        {KnobLayers::typeNameStatic(), &KnobGuiLayers::BuildKnobGui},
    };
    for (const Row& row : rows) {
        if (_builders.count(row.typeName)) continue;
        const std::map<std::string, LibraryBinary::Function> functions = {
            {"BuildKnobGui", reinterpret_cast<LibraryBinary::Function>(row.build)}};
        _builders.emplace(row.typeName, std::make_unique<LibraryBinary>(functions));
    }
}

KnobGui* KnobGuiFactory::createWidget(const KnobIPtr& knob, KnobGuiContainerI* container) const {
    if (!knob) return nullptr;
    const auto found = _builders.find(knob->typeName());
    if (found == _builders.end()) return nullptr;
    const auto [ok, build] = found->second->findFunction<Builder>("BuildKnobGui");
    if (!ok || !build) return nullptr;
    return build(knob, container);
}

KnobGuiPtr KnobGuiFactory::createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) {
    static const KnobGuiFactory factory;
    return KnobGuiPtr(factory.createWidget(knob, container));
}

}  // namespace Ombrix
