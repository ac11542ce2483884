#pragma once

// Every class that scripts see.

#include "engine/scripting/App.h"
#include "engine/scripting/AppSettings.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/ExprUtils.h"
#include "engine/scripting/Group.h"
#include "engine/scripting/ImageLayer.h"
#include "engine/scripting/NodeCreationProperty.h"
#include "engine/scripting/Param.h"
#include "engine/scripting/PyCoreApplication.h"
#include "engine/scripting/Roto.h"
#include "engine/scripting/Tuples.h"
#include "engine/scripting/UserParamHolder.h"
#include "engine/scripting/params/BooleanParam.h"
#include "engine/scripting/params/ChoiceParam.h"
#include "engine/scripting/params/ColorParam.h"
#include "engine/scripting/params/ContainerParams.h"
#include "engine/scripting/params/DoubleParams.h"
#include "engine/scripting/params/IntParams.h"
#include "engine/scripting/params/ParametricParam.h"
#include "engine/scripting/params/StringParams.h"
