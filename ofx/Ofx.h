/* The whole OpenFX API. */
#pragma once

#include "ofx/Actions.h"
#include "ofx/Core.h"
#include "ofx/Extensions.h"
#include "ofx/Properties.h"
#include "ofx/Suites.h"
#include "ofx/Values.h"
