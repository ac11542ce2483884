/*
 * Builds the fragment programs for filling, mixing and copying channels, and keeps each in a slot
 * picked by its options. Options become preprocessor definitions put in front of a shared GLSL
 * source, so each combination is a program of its own. Requests go through one helper that
 * compiles when the slot is empty, which needs the owning context to be current.
 */
#include "engine/base/gl/BuiltInShaders.h"

#include <iostream>
#include <stdexcept>

namespace Ombrix {
namespace {

constexpr const char* kFillSource = R"(
uniform vec4 fillColor;

void main() {
    gl_FragColor = fillColor;
}
)";

// With `mixValue` 0.5 and a mask alpha of 0.5, `alpha` is 0.25: a quarter of the output plus three
// quarters of the original.
constexpr const char* kMaskMixSource = R"(
uniform sampler2D originalImageTex;
uniform sampler2D outputImageTex;
uniform sampler2D maskImageTex;
uniform float mixValue;

void main() {
    vec4 srcColor = texture2D(originalImageTex, gl_TexCoord[0].st);
    vec4 dstColor = texture2D(outputImageTex, gl_TexCoord[0].st);
    float alpha = mixValue;
#ifdef MASK_ENABLED
    alpha *= texture2D(maskImageTex, gl_TexCoord[0].st).a;
#endif
    gl_FragColor = dstColor * alpha + (1.0 - alpha) * srcColor;
}
)";

constexpr const char* kCopyChannelsSource = R"(
uniform sampler2D originalImageTex;
uniform sampler2D outputImageTex;

void main() {
    vec4 srcColor = texture2D(originalImageTex, gl_TexCoord[0].st);
    gl_FragColor = texture2D(outputImageTex, gl_TexCoord[0].st);
#ifdef DO_R
    gl_FragColor.r = srcColor.r;
#endif
#ifdef DO_G
    gl_FragColor.g = srcColor.g;
#endif
#ifdef DO_B
    gl_FragColor.b = srcColor.b;
#endif
#ifdef DO_A
    gl_FragColor.a = srcColor.a;
#endif
}
)";

GLShaderPtr getOrBuild(GLShaderPtr& cached, const std::string& defines, const char* source) {
    // The slot is assigned after the build returns, so a build that throws leaves it empty and the
    // next request tries again.
    if (!cached) cached = buildFragmentProgram(defines + source);
    return cached;
}

}  // namespace

GLShaderPtr buildFragmentProgram(const std::string& source) {
    auto program = std::make_shared<GLShader>();
    std::string error = "Failed to build an OpenGL shader: ";
    // A failed compile skips the link, so `error` ends with the log of the step that failed.
    if (program->addShader(GLShader::eShaderTypeFragment, source.c_str(), &error) && program->link(&error)) {
        return program;
    }
    std::cerr << error << std::endl;
    throw std::runtime_error(error);
}

GLShaderPtr BuiltInShaders::fill() {
    return getOrBuild(_fill, "", kFillSource);
}

GLShaderPtr BuiltInShaders::maskMix(bool maskEnabled) {
    return getOrBuild(_maskMix[maskEnabled], maskEnabled ? "#define MASK_ENABLED\n" : "", kMaskMixSource);
}

GLShaderPtr BuiltInShaders::copyUnprocessedChannels(const std::array<bool, 4>& processed) {
    std::size_t variant = 0;
    std::string defines;
    for (std::size_t channel = 0; channel < processed.size(); ++channel) {
        // Processed channels set bits, unprocessed ones add a definition. With R and B processed,
        // `variant` is 1 + 4 = 5 and the source gets DO_G and DO_A.
        variant |= std::size_t{processed[channel]} << channel;
        if (!processed[channel]) defines += std::string("#define DO_") + "RGBA"[channel] + '\n';
    }
    return getOrBuild(_copyUnprocessedChannels[variant], defines, kCopyChannelsSource);
}

}  // namespace Ombrix
