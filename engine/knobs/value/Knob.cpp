// The members of Knob are defined in impl/, one file for each concern, and instantiated here once.

#include "engine/knobs/value/Knob.h"

#include "engine/knobs/value/impl/Calculus.h"
#include "engine/knobs/value/impl/Copying.h"
#include "engine/knobs/value/impl/Defaults.h"
#include "engine/knobs/value/impl/Deferring.h"
#include "engine/knobs/value/impl/Expressions.h"
#include "engine/knobs/value/impl/Keyframes.h"
#include "engine/knobs/value/impl/Ranges.h"
#include "engine/knobs/value/impl/Reading.h"
#include "engine/knobs/value/impl/Setting.h"

namespace Ombrix {
namespace {

// A count rather than a flag, so that scopes can nest: after two are opened and the inner one
// closes, it is 1 and the outer one still holds. Each thread has its own count, so a scope must be
// closed on the thread that opened it.
thread_local int shownValuesScopes = 0;

}  // namespace

ShownValuesScope::ShownValuesScope() {
    ++shownValuesScopes;
}

ShownValuesScope::~ShownValuesScope() {
    --shownValuesScopes;
}

bool ShownValuesScope::active() {
    return shownValuesScopes > 0;
}

template <typename T>
Knob<T>::Knob(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobHelper(holder, label, dimension, declaredByPlugin), _state(std::make_unique<KnobValueState<T>>(dimension)) {}

// Defined here because the header only forward-declares KnobValueState, and destroying the
// unique_ptr needs the complete type.
template <typename T>
Knob<T>::~Knob() = default;

// The fallback for a knob class that does not override typeName().
template <typename T>
const std::string& Knob<T>::typeName() const {
    static const std::string name = "NoType";
    return name;
}

template <typename T>
bool Knob<T>::isTypePOD() const {
    return !ValueRules::isText<T>;
}

// Numbers and booleans are compatible with each other, and text only with text; null is compatible
// with nothing.
template <typename T>
bool Knob<T>::isTypeCompatible(const KnobIPtr& other) const {
    return other && other->isTypePOD() == isTypePOD();
}

template <typename T>
CurveValueKind Knob<T>::getCurveValueKind() const {
    return ValueRules::curveKind<T>;
}

// The header declares these four as extern, so other files link to the code generated here. The
// definitions from impl/ must be included above this point, and another value type would need a
// line in both places.
template class Knob<int>;
template class Knob<double>;
template class Knob<bool>;
template class Knob<std::string>;

}  // namespace Ombrix
