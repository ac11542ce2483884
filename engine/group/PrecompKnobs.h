#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The parameters of a precomp node. Null until create().
struct PrecompKnobs {
    /// The first option of `writeNode`.
    static constexpr char kNoWriter[] = "None";

    void create(KnobHolder& holder);

    KnobFilePtr projectFilename;
    KnobButtonPtr editProject;
    KnobBoolPtr preRender;
    KnobGroupPtr preRenderSettings;
    KnobChoicePtr writeNode;
    KnobIntPtr first;
    KnobIntPtr last;
    /// In the order of a reader's "onMissingFrame".
    KnobChoicePtr onError;
    KnobButtonPtr render;
    KnobStringPtr outputNode;
    KnobStringPtr subLabel;
};

}  // namespace Ombrix
