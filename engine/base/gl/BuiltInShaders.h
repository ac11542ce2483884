#pragma once

#include <array>
#include <string>

#include "engine/base/gl/GLShader.h"

namespace Ombrix {

/// One context's programs for the image operations, each built on first use with that context current.
/// One that the driver refuses throws `std::runtime_error` with the driver's log, and is not kept.
class BuiltInShaders {
public:
    GLShaderPtr fill();
    GLShaderPtr maskMix(bool maskEnabled);
    /// `processed` is in the order R, G, B, A.
    GLShaderPtr copyUnprocessedChannels(const std::array<bool, 4>& processed);

private:
    GLShaderPtr _fill;
    std::array<GLShaderPtr, 2> _maskMix;
    std::array<GLShaderPtr, 16> _copyUnprocessedChannels;
};

/// A linked program with this one stage. On failure the driver's log is printed and thrown.
GLShaderPtr buildFragmentProgram(const std::string& source);

}  // namespace Ombrix
