#pragma once

// Every kind of parameter.

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobLayers.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/knobs/types/KnobString.h"
