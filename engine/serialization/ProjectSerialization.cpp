/*
 * Gathers what a project file holds about the project itself: who wrote it, its nodes, formats,
 * settings and times.
 */
#include "engine/serialization/ProjectSerialization.h"

#include <algorithm>
#include <climits>

#include "engine/app/Version.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/project/Project.h"
#include "engine/serialization/KnobSerialization.h"

namespace Ombrix {

namespace {

bool isWorthSaving(KnobI& knob) {
    // These kinds only trigger an action or arrange other parameters, so there is no value to
    // save.
    const bool holdsNoValue = dynamic_cast<KnobButton*>(&knob) || dynamic_cast<KnobPage*>(&knob) || dynamic_cast<KnobGroup*>(&knob);
    return !holdsNoValue && knob.getIsPersistent() && knob.hasModificationsForSerialization();
}

}  // namespace

void ProjectSerialization::initialize(const Project& project, const KnobsVec& alwaysSaved) {
    // The last field is the pointer width in bits: 8 bytes times 8 gives 64.
    writer = {kVersionMajor, kVersionMinor, kVersionRevision, getGitBranch(), getGitCommit(), "Linux", sizeof(void*) * CHAR_BIT};
    nodes.initialize(project);
    project.getAdditionalFormats(&additionalFormats);
    for (const KnobIPtr& knob : project.getKnobs_mt_safe()) {
        // The comparison is by pointer, so `alwaysSaved` must hold the project's own parameter
        // objects, not copies. A match overrides every test in isWorthSaving().
        if (isWorthSaving(*knob) || std::count(alwaysSaved.begin(), alwaysSaved.end(), knob) != 0) {
            knobs.push_back(std::make_shared<KnobSerialization>(knob));
        }
    }
    currentTime = project.currentFrame();
    creationDate = project.getProjectCreationTime();
}

}  // namespace Ombrix
