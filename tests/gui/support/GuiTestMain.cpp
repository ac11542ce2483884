#include <gmock/gmock.h>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

#include "engine/base/threading/QtHandOvers.h"
#include "tests/gui/support/XServer.h"
#include "tests/support/ChildReports.h"
#include "tests/support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
/// Mesa's software GL driver keeps what it sets up once in its own statics and is unloaded when the display closes,
/// before the leak check runs at exit, so that those blocks look lost. Loaded here for the life of the process, it
/// keeps them reachable; a block that nothing holds still shows.
void keepTheSoftwareGlDriverLoaded() {
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
}
#endif

namespace {

void writeText(const char* text) {
    for (std::size_t size = std::strlen(text); size > 0;) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

/// `number` in decimals, at the end of `digits`.
const char* decimal(long number, char (&digits)[24]) {
    char* at = digits + sizeof digits;
    *--at = 0;
    unsigned long rest = number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (number < 0) *--at = '-';
    return at;
}

/// Says where a SIGABRT came from, then lets it end the process as it would have, with a core where they are kept:
/// this process's own abort(), which a library may call without a word, with the stack that called it; another
/// process, named, which a test cannot tell from a crash by the exit status alone. Only calls that a signal handler
/// may make, bar the stack's symbols.
void onAbortSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    char digits[24];
    if (info->si_code > 0) {
        writeText("\nSIGABRT from the kernel\n");
    } else if (info->si_pid == getpid()) {
        writeText("\nSIGABRT raised by this process, from:\n");
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    } else {
        char path[48] = "/proc/";
        std::strcat(std::strcat(path, decimal(info->si_pid, digits)), "/comm");
        char name[32] = "";
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file >= 0) {
            const ssize_t got = read(file, name, sizeof name - 1);
            name[got > 0 ? got : 0] = 0;
            close(file);
        }
        if (char* end = std::strchr(name, '\n')) *end = 0;
        writeText("\nSIGABRT sent by process ");
        writeText(decimal(info->si_pid, digits));
        writeText(name[0] ? " (" : "");
        writeText(name);
        writeText(name[0] ? ")\n" : "\n");
    }
    errno = saved;
    raise(SIGABRT);
}

void reportAbortSignals() {
    // The first call of backtrace() loads what it unwinds with, which a signal handler may not.
    void* frame[1];
    backtrace(frame, 1);
    struct sigaction action {};
    action.sa_sigaction = onAbortSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

}  // namespace

/// Runs GUI tests in a home of their own, on an X server of their own: none of the user's settings, caches,
/// plug-ins or display is seen. Listing the tests starts no server.
int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    keepTheSoftwareGlDriverLoaded();
#endif
    reportAbortSignals();
    const Ombrix::Test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "OMBRIX_DISK_CACHE_PATH", "OMBRIX_PLUGIN_PATH", "OFX_PLUGIN_PATH", "OCIO", "DISPLAY",
                             "WAYLAND_DISPLAY"}) {
        unsetenv(name);
    }
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    const Ombrix::Test::ChildReports childReports;
    Ombrix::markQueuedCallHandOvers();
    testing::InitGoogleMock(&argc, argv);
    std::unique_ptr<Ombrix::Test::XServer> server;
    if (!listing) {
        try {
            server = std::make_unique<Ombrix::Test::XServer>();
        } catch (const std::exception& error) {
            std::cerr << error.what() << std::endl;
            return 1;
        }
    }
    const int result = RUN_ALL_TESTS();
    childReports.print();
    return result;
}
