#pragma once

#include <cstdint>
#include <list>

#include "engine/EngineFwd.h"
#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/serialization/NodeCollectionSerialization.h"

namespace Ombrix {

/// The saved state of a project.
class ProjectSerialization {
public:
    /// Captures `project`, with those of its settings that are modified or are among `alwaysSaved`. Main thread.
    void initialize(const Project& project, const KnobsVec& alwaysSaved = {});

    /// Read first, so it is known even when the rest of the file cannot be read.
    ProjectBeingLoadedInfo writer;
    /// The class version that the record was read with; 0 for a captured one.
    unsigned int fileVersion = 0;

    NodeCollectionSerialization nodes;
    std::list<KnobSerializationPtr> knobs;
    std::list<Format> additionalFormats;
    int currentTime = 0;
    /// Milliseconds since the epoch.
    std::int64_t creationDate = 0;
};

}  // namespace Ombrix
