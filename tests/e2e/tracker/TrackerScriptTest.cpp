// The renderer runs tracking scripts end to end: tracks, solves, exports, and the example that steadies a shot.

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <regex>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// The mean difference of two frames over their middle, away from the edges that a stabilised frame uncovers.
double meanDifference(const std::string& a, const std::string& b) {
    // oiiotool applies a cut to the image named just before it, so each frame is cropped by itself
    // and both keep the same 1000 by 500 pixels from (140, 110).
    const std::string crop = " --cut 1000x500+140+110 ";
    const std::string command = "oiiotool " + a + crop + b + crop + "--diff 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    std::smatch match;
    // With no mean error in the output, as when a frame is missing, 1e9 breaks the upper bounds
    // set for the steady shot.
    if (!std::regex_search(text, match, std::regex("Mean error = ([0-9.e+-]+)"))) return 1e9;
    return std::stod(match[1]);
}

class TrackerScripts : public testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each has its own directory and its own
    // plates.
    void SetUp() override { ASSERT_TRUE(shell(examples + "/plates.sh " + dir.file("out/plates"))); }

    const TempDir dir;
    const std::string examples = std::string(OMBRIX_SOURCE_DIR) + "/examples";
};

TEST_F(TrackerScripts, TrackSolveAndExportFromAScript) {
    std::string output;
    const std::string script = std::string(OMBRIX_SOURCE_DIR) + "/tests/e2e/tracker/track_and_solve.py";
    EXPECT_EQ(render(dir, {QString::fromStdString(script)}, &output), 0) << output;
    EXPECT_THAT(output, testing::HasSubstr("tracker ok"));
}

TEST_F(TrackerScripts, TheExampleSteadiesTheShakyShot) {
    std::string output;
    ASSERT_EQ(render(dir, {"-w", "Shaky", "-w", "Steady", QString::fromStdString(examples + "/stabilise.py")},
                     &output),
              0)
        << output;
    // frame("shaky", 10) gives out/shaky/shaky.0010.png in the temporary directory.
    const auto frame = [&](const char* kind, int number) {
        char name[64];
        std::snprintf(name, sizeof name, "out/%s/%s.%04d.png", kind, kind, number);
        return dir.file(name);
    };
    // Each frame is measured against frame 1 of its own sequence. The fixed bounds alone would
    // accept a ratio of three, 0.03 to 0.01; the last check asks for ten, so a shaky 0.05 needs a
    // steady value below 0.005.
    for (const int f : {10, 25, 48}) {
        const double shaky = meanDifference(frame("shaky", 1), frame("shaky", f));
        const double steady = meanDifference(frame("steady", 1), frame("steady", f));
        EXPECT_GT(shaky, 0.03) << f;
        EXPECT_LT(steady, 0.01) << f;
        EXPECT_LT(steady * 10., shaky) << f;
    }
}

}  // namespace
}  // namespace Ombrix::Test
