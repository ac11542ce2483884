/*
 * Maps the type name of a parameter to the function that builds its widget. The constructor fills
 * the table once, and lookups afterwards only read it. A request goes from createGuiForKnob
 * through the shared factory to createWidget, which finds the entry by name, takes the creator out
 * of it and calls it.
 */
#include "gui/knobs/KnobGuiFactory.h"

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
#include "gui/knobs/KnobGuiPath.h"
#include "gui/knobs/KnobGuiSeparator.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/KnobGuiValue.h"

namespace Ombrix {

namespace {

using Builder = KnobGui* (*)(const KnobIPtr&, KnobGuiContainerI*);

}  // namespace

KnobGuiFactory::KnobGuiFactory() { loadBultinKnobs(); }

// Defined here because the header only forward-declares LibraryBinary, and deleting the entries
// needs the complete type.
KnobGuiFactory::~KnobGuiFactory() { _builders.clear(); }

void KnobGuiFactory::loadBultinKnobs() {
    struct Row {
        const std::string& typeName;
        Builder build;
    };
    // A new widget type needs a row here, or createWidget returns null for it.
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
        // The first row for a name wins; a later duplicate is skipped.
        if (_builders.count(row.typeName)) continue;
        // The cast erases the signature, so createWidget must ask for the same Builder type and
        // the same "BuildKnobGui" key.
        const std::map<std::string, LibraryBinary::Function> functions = {
            {"BuildKnobGui", reinterpret_cast<LibraryBinary::Function>(row.build)}};
        _builders.emplace(row.typeName, std::make_unique<LibraryBinary>(functions));
    }
}

KnobGui* KnobGuiFactory::createWidget(const KnobIPtr& knob, KnobGuiContainerI* container) const {
    if (!knob) return nullptr;
    // The match is on the exact name: a knob reporting KnobFile::typeNameStatic() gets
    // KnobGuiFile::BuildKnobGui.
    const auto found = _builders.find(knob->typeName());
    if (found == _builders.end()) return nullptr;
    const auto [ok, build] = found->second->findFunction<Builder>("BuildKnobGui");
    if (!ok || !build) return nullptr;
    return build(knob, container);
}

KnobGuiPtr KnobGuiFactory::createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) {
    // Built on the first call, then reused.
    static const KnobGuiFactory factory;
    // Owned from here on, as widgets such as KnobGuiFileField call shared_from_this() when
    // building their row.
    return KnobGuiPtr(factory.createWidget(knob, container));
}

}  // namespace Ombrix
