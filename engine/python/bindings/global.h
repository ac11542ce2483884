#pragma once

// What the generator reads to make the OmbrixEngine module: the classes that scripts see, and nothing else.

#include "engine/base/Enums.h"
#include "engine/base/PixmapEnum.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/scripting/Api.h"
