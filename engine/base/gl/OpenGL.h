#pragma once

// The OpenGL entry points. Include this from source files only, and call them only with a context current.

#include <epoxy/gl.h>
