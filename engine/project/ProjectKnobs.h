#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The parameters that hold a project's settings. Null until create().
struct ProjectKnobs {
    /// The options of `gpuRendering`.
    enum GPURendering { kGPUEnabled, kGPUDisabled, kGPUDisabledInBackground };
    /// The options of the three colour space choices.
    enum ColorSpace { kLinear, kSRGB, kRec709 };

    /// Creates them on `project`, page by page. `outputFormat` is left without options.
    void create(KnobHolder& project);

    KnobPathPtr projectPaths;
    KnobChoicePtr outputFormat;
    KnobButtonPtr newFormat;
    KnobBoolPtr autoPreviews;
    KnobIntPtr frameRange;
    KnobBoolPtr lockRange;
    KnobDoublePtr frameRate;
    KnobChoicePtr gpuRendering;

    KnobPathPtr viewsList;
    KnobButtonPtr setupForStereo;
    KnobLayersPtr defaultLayers;

    KnobChoicePtr defaultColorSpace8u;
    KnobChoicePtr defaultColorSpace16u;
    KnobChoicePtr defaultColorSpace32f;

    KnobStringPtr projectName;
    KnobStringPtr projectPath;
    KnobStringPtr softwareVersion;
    KnobStringPtr originalAuthor;
    KnobStringPtr lastAuthor;
    KnobStringPtr creationDate;
    KnobStringPtr lastSaveDate;

    KnobStringPtr afterProjectLoad;
    KnobStringPtr beforeProjectSave;
    KnobStringPtr beforeProjectClose;
    KnobStringPtr afterNodeCreated;
    KnobStringPtr beforeNodeRemoval;
};

}  // namespace Ombrix
