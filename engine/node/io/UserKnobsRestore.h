#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

class GroupKnobSerialization;

/// Recreates a page that the user added, with its groups and parameters. A parameter that exists is reused when it is
/// of the saved kind, and left alone otherwise.
void restoreUserPage(KnobHolder& holder, const GroupKnobSerialization& savedPage);

/// Copies whether a parameter is hidden and, when the dimensions agree, which of them are editable.
void copySecretAndEnabled(KnobI& knob, const KnobI& saved);

}  // namespace Ombrix
