#pragma once

#include <array>
#include <memory>
#include <string>

namespace Ombrix {

/// A GLSL program. Every operation, destruction included, needs its context current.
class GLShader {
public:
    enum ShaderTypeEnum {
        eShaderTypeVertex,
        eShaderTypeFragment,
    };

    GLShader() = default;
    ~GLShader();
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    // On failure these append the driver's log to `error`, when it is given.

    /// Compiles a stage, which replaces an earlier one of its type.
    bool addShader(ShaderTypeEnum type, const char* source, std::string* error = nullptr);
    bool link(std::string* error = nullptr);

    void bind();
    void unbind();

    /// 0 until a stage is added.
    unsigned getShaderID() const { return _programId; }

    // The program must be bound. False when it has no such active uniform.
    bool setUniform(const char* name, int value);
    bool setUniform(const char* name, float value);
    bool setUniform(const char* name, const std::array<float, 4>& rgba);

private:
    unsigned _programId = 0;
    std::array<unsigned, 2> _attachedStages{};
};

using GLShaderPtr = std::shared_ptr<GLShader>;

}  // namespace Ombrix
