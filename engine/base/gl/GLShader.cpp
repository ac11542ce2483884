/*
 * Compiles GLSL stages, links them into a program and sets its uniforms. The program object is
 * created with the first stage, and each stage type has one slot that a later successful compile
 * takes over. Stages must be added before linking, and the program linked and bound before
 * uniforms are set. Compile and link share one status check, which also collects the driver's log.
 */
#include "engine/base/gl/GLShader.h"

#include "engine/base/gl/OpenGL.h"

namespace Ombrix {
namespace {

/// Reads a status of a stage or of a program, whose queries have the same form.
bool succeeded(GLuint object, GLenum status, PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC getLog,
               std::string* error) {
    // Starting from `GL_FALSE` makes a query that writes nothing count as a failure.
    GLint result = GL_FALSE;
    get(object, status, &result);
    if (result == GL_FALSE && error) {
        GLint length = 0;
        get(object, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(length), '\0');
        // The first length includes the terminating null, and this call replaces it with the
        // characters written. For the log "bad" it goes from 4 to 3, so no null is appended to
        // `error`.
        getLog(object, length, &length, log.data());
        error->append(log, 0, static_cast<std::size_t>(length));
    }
    return result != GL_FALSE;
}

template <typename Set>
bool setAtLocation(GLuint program, const char* name, Set set) {
    const GLint location = glGetUniformLocation(program, name);
    // The location is looked up in `program`, but `set` writes to whichever program is bound, so
    // the two must be the same.
    if (location != -1) set(location);
    return location != -1;
}

}  // namespace

GLShader::~GLShader() {
    if (_programId != 0) glDeleteProgram(_programId);
}

bool GLShader::addShader(ShaderTypeEnum type, const char* source, std::string* error) {
    if (_programId == 0) _programId = glCreateProgram();
    const GLuint stage = glCreateShader(type == eShaderTypeVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);

    const bool compiled = succeeded(stage, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, error);
    // A stage that fails to compile leaves the earlier one attached. A replacement takes effect at
    // the next link.
    if (compiled) {
        if (_attachedStages[type] != 0) glDetachShader(_programId, _attachedStages[type]);
        glAttachShader(_programId, stage);
        _attachedStages[type] = stage;
    }
    // The driver keeps a deleted stage for as long as it is attached.
    glDeleteShader(stage);
    return compiled;
}

bool GLShader::link(std::string* error) {
    glLinkProgram(_programId);
    return succeeded(_programId, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, error);
}

void GLShader::bind() {
    glUseProgram(_programId);
}

void GLShader::unbind() {
    glUseProgram(0);
}

// This overload also serves samplers, whose value is the number of a texture unit.
bool GLShader::setUniform(const char* name, int value) {
    return setAtLocation(_programId, name, [&](GLint location) { glUniform1i(location, value); });
}

bool GLShader::setUniform(const char* name, float value) {
    return setAtLocation(_programId, name, [&](GLint location) { glUniform1f(location, value); });
}

bool GLShader::setUniform(const char* name, const std::array<float, 4>& rgba) {
    return setAtLocation(_programId, name, [&](GLint location) { glUniform4fv(location, 1, rgba.data()); });
}

}  // namespace Ombrix
