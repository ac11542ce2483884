#include <gmock/gmock.h>

#include <cstdlib>

#include "engine/base/threading/QtHandOvers.h"
#include "tests/support/ChildReports.h"
#include "tests/support/TempDir.h"

/// Runs the tests in a home of their own, away from the user's settings, caches, plug-ins and display.
int main(int argc, char** argv) {
    const Ombrix::Test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "OMBRIX_DISK_CACHE_PATH",
                             "OMBRIX_PLUGIN_PATH", "OFX_PLUGIN_PATH", "OCIO", "DISPLAY", "WAYLAND_DISPLAY"}) {
        unsetenv(name);
    }
    const Ombrix::Test::ChildReports childReports;
    Ombrix::markQueuedCallHandOvers();
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    childReports.print();
    return result;
}
