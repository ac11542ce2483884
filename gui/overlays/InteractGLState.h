#pragma once

// A plug-in's interact draws into the host's own OpenGL widgets and may leave any state behind. The widgets that
// host one keep their own state around its drawing with these two.

namespace Ombrix {

/// Pushes every server and client attribute, both matrices and the 2D texture binding, then turns on blending for
/// straight alpha. Returns the binding to hand back to `restoreInteractGLState`. Needs a current context.
unsigned saveInteractGLState();

/// Pops what `saveInteractGLState` pushed and binds `texture` again.
void restoreInteractGLState(unsigned texture);

}  // namespace Ombrix
