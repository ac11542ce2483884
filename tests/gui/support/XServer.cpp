#include "tests/gui/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {

XServer::XServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("XServer: no pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string displayFd = std::to_string(fds[1]);
    _pid = fork();
    if (_pid < 0) throw std::runtime_error("XServer: cannot fork");
    if (_pid == 0) {
        close(fds[0]);
        // The server goes with the test program, however that ends, and holds none of its output: a test that
        // crashes must not leave a server behind that keeps the test runner waiting for the end of its output.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) _exit(127);
        const int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            if (quiet > STDERR_FILENO) close(quiet);
        }
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
            if (fd != fds[1]) close(fd);
        }
        // Xvfb writes the display number that it chose on the descriptor, once it accepts connections.
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", "+extension", "GLX", "+extension", "RANDR", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The number counts once its line is whole; the wait leaves out time in which this process was held up.
    std::string number;
    bool whole = false;
    const WaitClock clock;
    pollfd waiting{fds[0], POLLIN, 0};
    while (!whole && clock.elapsedMs() < 20000) {
        const int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) break;
        whole = c == '\n';
        if (!whole) number += c;
    }
    close(fds[0]);
    if (!whole || number.empty()) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        throw std::runtime_error("XServer: Xvfb did not start (is the xvfb package installed?)");
    }
    _display = ":" + number;
    setenv("DISPLAY", _display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
}

XServer::~XServer() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    // A server that a loaded machine keeps from ending in good time is not waited for past a few seconds: the test
    // program would otherwise outlive its time-out after its tests have all passed.
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(_pid, nullptr, WNOHANG) != 0) return;
        usleep(50 * 1000);
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
}

}  // namespace Ombrix::Test
