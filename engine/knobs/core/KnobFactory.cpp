/*
 * Turns a type name into a finished parameter, using a table from names to construction functions.
 * The typed createKnob() templates pass their class's type name here and cast the result back.
 */
#include "engine/knobs/core/KnobFactory.h"

#include <unordered_map>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {

namespace {

using Builder = KnobIPtr (*)(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

// Each instantiation has the Builder signature, so classes with different constructors' types fit
// in one map.
template <typename K>
KnobIPtr build(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin) {
    return std::make_shared<K>(holder, label, dimension, declaredByPlugin);
}

template <typename... K>
std::unordered_map<std::string, Builder> buildersOf() {
    return {{K::typeNameStatic(), &build<K>}...};
}

}  // namespace

KnobIPtr KnobFactory::createKnob(const std::string& typeName, KnobHolder* holder, const std::string& label,
                                 int dimension, bool declaredByPlugin) {
    // Initialised once, even with concurrent callers, and only read afterwards, so no lock is
    // needed. A class missing from this list cannot be created by name.
    static const auto builders =
        buildersOf<KnobBool, KnobButton, KnobChoice, KnobColor, KnobDouble, KnobFile, KnobGroup, KnobInt, KnobLayers,
                   KnobOutputFile, KnobPage, KnobParametric, KnobPath, KnobSeparator, KnobString>();
    const auto builder = builders.find(typeName);
    if (builder == builders.end()) return nullptr;

    KnobIPtr knob = builder->second(holder, label, dimension, declaredByPlugin);
    // Populating comes first, so the holder receives a parameter whose curves are already filled.
    knob->populate();
    if (holder) holder->addKnob(knob);
    return knob;
}

}  // namespace Ombrix
