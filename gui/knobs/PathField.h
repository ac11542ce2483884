#pragma once

#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

class Button;
class LineEdit;

/// What the right-click menu of a path field does to the path.
enum class PathChange { Absolute, RelativeToProject, Simplified };

/// `path` as the project of `knob`'s holder rewrites it: made absolute (leading project variables expanded),
/// relative to the "Project" variable, or simplified with the longest variable that it starts with. False when the
/// parameter belongs to no application.
bool changedPath(const KnobI& knob, PathChange change, const std::string& path, std::string* result);

/// Makes a path field and its browse button editable, or read-only with the button off.
void setPathFieldEditable(LineEdit* field, Button* browse, bool editable);
/// Whether what the field holds when its editing finishes is the user's: false while it cannot be edited (disabled,
/// or read-only for a disabled parameter or an expression), when its editing finishing sets nothing.
bool isPathFieldEditable(const LineEdit* field);
/// Whether the field holds text that the user typed and has not committed yet: a value that changes meanwhile
/// (from a script, a link) must not take it away. False once the field cannot be edited.
bool isPathFieldBeingEdited(const LineEdit* field);

// The entries of a path field's right-click menu are in PathFieldMenu.h.

}  // namespace Ombrix
