/*
 * Holds the path rewriting and the edit-state rules for path fields. The rewriting is left to the
 * project, reached through the parameter's holder and its application.
 */
#include "gui/knobs/PathField.h"

#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/project/Project.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/LineEdit.h"

namespace Ombrix {

bool changedPath(const KnobI& knob, PathChange change, const std::string& path, std::string* result) {
    KnobHolder* holder = knob.getHolder();
    const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
    // Returns before `result` is written, so the caller's string keeps its content on failure.
    if (!app) return false;
    *result = path;
    const ProjectPtr project = app->getProject();
    // Each project call rewrites the copy in `result` in place.
    switch (change) {
        case PathChange::Absolute:
            project->canonicalizePath(*result);
            break;
        case PathChange::RelativeToProject:
            project->makeRelativeToProject(*result);
            break;
        case PathChange::Simplified:
            project->simplifyPath(*result);
            break;
    }
    return true;
}

void setPathFieldEditable(LineEdit* field, Button* browse, bool editable) {
    // Either pointer may be null and is then skipped. The field turns read-only, not disabled, so
    // its text can still be selected.
    if (browse) browse->setEnabled(editable);
    if (field) field->setReadOnly_NoFocusRect(!editable);
}

bool isPathFieldEditable(const LineEdit* field) {
    return field && field->isEnabled() && !field->isReadOnly();
}

bool isPathFieldBeingEdited(const LineEdit* field) {
    return isPathFieldEditable(field) && field->isModified();
}

}  // namespace Ombrix
