#pragma once

// What the generator reads to make the OmbrixGui module: the window's classes that scripts see, and nothing else.

#include "engine/python/bindings/global.h"
#include "gui/python/GuiApp.h"
#include "gui/python/PyGuiApplication.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/PyPanel.h"
#include "gui/python/PyViewer.h"
