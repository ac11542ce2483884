#pragma once

// Python for the tests of the window's scripting: run statements, read a value back.

#include <gtest/gtest.h>

#include <string>

#include "engine/python/Interpreter.h"

namespace Ombrix::Test {

/// Runs statements in `__main__`; a failing assert fails the test with its traceback.
inline void runPython(const std::string& script) {
    const Python::ScriptResult result = Python::runScript(script);
    EXPECT_TRUE(result.succeeded()) << result.error;
}

/// What `print(expression)` writes, without the line break.
inline std::string evalPython(const std::string& expression) {
    const Python::ScriptResult result = Python::runScript("print(" + expression + ")");
    EXPECT_TRUE(result.succeeded()) << result.error;
    std::string text = result.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace Ombrix::Test
