#pragma once

#include <string>

namespace Ombrix::Test {

/// An X server without a screen, of this process alone: Xvfb on a display number that it picks itself, with Mesa's
/// software OpenGL. DISPLAY names it while it runs. Throws std::runtime_error when it cannot start.
class XServer {
public:
    explicit XServer(int width = 1920, int height = 1200);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    /// ":N".
    const std::string& display() const { return _display; }

private:
    int _pid = -1;
    std::string _display;
};

}  // namespace Ombrix::Test
