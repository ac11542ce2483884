#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "tests/gui/support/XServer.h"
#include "tests/support/TempDir.h"

/// Runs GUI tests in a home of their own, on an X server of their own: none of the user's settings, caches,
/// plug-ins or display is seen. Listing the tests starts no server.
int main(int argc, char** argv) {
    const Ombrix::Test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "OMBRIX_DISK_CACHE_PATH", "OMBRIX_PLUGIN_PATH", "OFX_PLUGIN_PATH", "OCIO", "DISPLAY",
                             "WAYLAND_DISPLAY"}) {
        unsetenv(name);
    }
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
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
    return RUN_ALL_TESTS();
}
