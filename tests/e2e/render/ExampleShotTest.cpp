// The example shot renders, and its saved project gives the very same frames: keyframes, expression, group and all.

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

TEST(ExampleShot, ItsProjectRendersTheFramesThatItsScriptRendered) {
    const TempDir dir;
    const std::string examples = std::string(OMBRIX_SOURCE_DIR) + "/examples";
    ASSERT_TRUE(shell(examples + "/plates.sh " + dir.file("out/plates")));

    std::string output;
    ASSERT_EQ(render(dir, {"-w", "Frames", "12,40", QString::fromStdString(examples + "/shot.py")}, &output), 0)
        << output;
    ASSERT_TRUE(std::ifstream(dir.file("out/shot.oxp")).good());
    ASSERT_EQ(render(dir, {"-w", "Frames", QString::fromStdString(dir.file("again/shot.####.png")), "12,40",
                           QString::fromStdString(dir.file("out/shot.oxp"))},
                     &output),
              0)
        << output;
    for (const char* frame : {"0012", "0040"}) {
        const std::string first = dir.file(std::string("out/frames/shot.") + frame + ".png");
        const std::string again = dir.file(std::string("again/shot.") + frame + ".png");
        EXPECT_TRUE(shell("oiiotool " + first + " " + again + " --fail 0 --diff")) << frame;
    }
    // The moving title tilts, the settled one does not: the two frames differ.
    EXPECT_FALSE(shell("oiiotool " + dir.file("out/frames/shot.0012.png") + " " +
                       dir.file("out/frames/shot.0040.png") + " --fail 0.01 --diff"));
}

}  // namespace
}  // namespace Ombrix::Test
