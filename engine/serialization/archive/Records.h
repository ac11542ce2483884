#pragma once

// Every record of project files, presets and the clipboard, with the class version in which it is written. A layout
// function gets that version when writing and the file's when reading.

#include "engine/animation/Curve.h"
#include "engine/base/geometry/Format.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/ProjectSerialization.h"
#include "engine/serialization/RotoSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/serialization/archive/XmlArchive.h"

OMBRIX_ARCHIVE_RECORD(ProjectSerialization, 6)
OMBRIX_ARCHIVE_RECORD(NodeCollectionSerialization, 1)
OMBRIX_ARCHIVE_RECORD(Format, 3)
OMBRIX_ARCHIVE_RECORD(RectI, 0)
OMBRIX_ARCHIVE_RECORD(RectD, 0)

OMBRIX_ARCHIVE_RECORD(NodeSerialization, 15)
OMBRIX_ARCHIVE_RECORD(ImagePlaneDesc, 2)

OMBRIX_ARCHIVE_RECORD(KnobSerialization, 14)
OMBRIX_ARCHIVE_RECORD(ValueSerialization, 7)
OMBRIX_ARCHIVE_RECORD(MasterSerialization, 2)
OMBRIX_ARCHIVE_RECORD(GroupKnobSerialization, 0)

OMBRIX_ARCHIVE_RECORD(Curve, 0)
OMBRIX_ARCHIVE_RECORD(KeyFrame, 0)

OMBRIX_ARCHIVE_RECORD(RotoContextSerialization, 2)
OMBRIX_ARCHIVE_RECORD(RotoLayerSerialization, 2)
OMBRIX_ARCHIVE_RECORD(RotoItemSerialization, 2)
OMBRIX_ARCHIVE_RECORD(RotoDrawableItemSerialization, 4)
OMBRIX_ARCHIVE_RECORD(BezierSerialization, 4)
OMBRIX_ARCHIVE_RECORD(BezierCPSerialization, 4)
OMBRIX_ARCHIVE_RECORD(RotoStrokeItemSerialization, 2)

OMBRIX_ARCHIVE_RECORD(TrackerContextSerialization, 1)
OMBRIX_ARCHIVE_RECORD(TrackSerialization, 2)
