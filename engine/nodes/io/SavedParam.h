#pragma once

#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The value, animation and expressions that a parameter had, detached from it.
class SavedParam {
public:
    explicit SavedParam(const KnobIPtr& knob);

    /// Gives them to the holder's parameter of the same name and type, if there is one. A menu gets its option back
    /// wherever that is now.
    void restoreOn(const KnobHolder& holder) const;

private:
    std::string _name;
    KnobIPtr _copy;
};

}  // namespace Ombrix
