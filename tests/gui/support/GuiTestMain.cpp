#include <gmock/gmock.h>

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

/// Runs GUI tests in a home of their own, on an X server of their own: none of the user's settings, caches,
/// plug-ins or display is seen. Listing the tests starts no server.
int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    keepTheSoftwareGlDriverLoaded();
#endif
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
