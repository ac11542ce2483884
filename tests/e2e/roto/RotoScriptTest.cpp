// The renderer draws roto shapes from a script, saves them, and draws the same pictures from the saved project.

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <regex>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return text;
}

/// The alpha of the pixel whose centre is (x + 0.5, y + 0.5) in canonical coordinates of a 256 x 256 frame.
double alphaAt(const TempDir& dir, const std::string& file, int x, int y) {
    const std::string probe = dir.file("probe.exr");
    run("oiiotool " + file + " --cut 1x1+" + std::to_string(x) + "+" + std::to_string(255 - y) + " -o " + probe);
    std::smatch match;
    const std::string stats = run("oiiotool --stats " + probe);
    if (!std::regex_search(stats, match, std::regex("Stats Avg: [-0-9.e]+ [-0-9.e]+ [-0-9.e]+ ([-0-9.e]+)")))
        return -1;
    return std::stod(match[1]);
}

TEST(RotoScripts, ShapesDrawnByAScriptRenderAndComeBackFromTheProject) {
    const TempDir dir;
    const std::string script = std::string(OMBRIX_SOURCE_DIR) + "/tests/e2e/roto/draw_shapes.py";
    std::string output;
    ASSERT_EQ(render(dir, {"-w", "Frames", "1-10", QString::fromStdString(script)}, &output), 0) << output;
    const std::string first = dir.file("out/drawn.0001.exr"), last = dir.file("out/drawn.0010.exr");

    // The saved project draws the same frames.
    ASSERT_EQ(render(dir, {"-w", "Frames", QString::fromStdString(dir.file("out/again.####.exr")), "1-10",
                           QString::fromStdString(dir.file("out/shapes.oxp"))},
                     &output),
              0)
        << output;
    const std::string again = dir.file("out/again.0001.exr"), againLast = dir.file("out/again.0010.exr");

    struct Probe {
        std::vector<const std::string*> files;
        int x, y;
        double alpha;
        const char* what;
    };
    const Probe probes[] = {
        {{&first, &again}, 150, 90, 1, "inside the moved square"},
        {{&first, &again}, 50, 90, 0, "where the square was before its move"},
        {{&first, &again}, 64, 190, 1, "the circle's centre"},
        {{&first, &again}, 64 + 35, 190, 0, "beyond the circle's feather"},
        {{&last, &againLast}, 164, 190, 1, "the circle's centre, moved"},
        {{&last, &againLast}, 64, 190, 0, "where the circle was"},
    };
    for (const Probe& p : probes) {
        for (const std::string* file : p.files)
            EXPECT_NEAR(alphaAt(dir, *file, p.x, p.y), p.alpha, 0.01) << p.what << " in " << *file;
    }
    // Inside the feather the coverage falls off, and the two runs agree on every pixel.
    const double soft = alphaAt(dir, first, 64 + 25, 190);
    EXPECT_TRUE(soft > 0.05 && soft < 0.95) << soft;
    for (const char* frame : {"0001", "0010"}) {
        const std::string diff = run("oiiotool " + dir.file(std::string("out/drawn.") + frame + ".exr") + " " +
                                     dir.file(std::string("out/again.") + frame + ".exr") + " --diff");
        EXPECT_THAT(diff, testing::HasSubstr("PASS")) << frame << ": " << diff;
    }
}

// A shape's operator may change with the frame, by keys or by an expression: each frame renders with the operator
// of that frame, from the script and from the project it saved, also beside a shape whose operator stays. Over an
// empty background "over" leaves a shape opaque and "stencil" leaves nothing of it.
TEST(RotoScripts, EachFrameRendersWithTheOperatorOfThatFrame) {
    const TempDir dir;
    const std::string script = dir.write("operators.py", R"(
import os
out = os.path.abspath("out")
os.makedirs(out, exist_ok=True)
app.getProjectParam("outputFormat").set("square_256")

def shapes(name):
    node = app.createNode("velkafx.built-in.Roto")
    node.setScriptName(name)
    write = app.createWriter(os.path.join(out, name + ".####.exr"))
    write.setScriptName(name + "Frames")
    write.connectInput(0, node)
    return node.getRotoContext()

keyed = shapes("Keyed").createRectangle(20, 120, 60, 1).getParam("operator")
over, stencil = keyed.getOptions().index("over"), keyed.getOptions().index("stencil")
keyed.setValueAtTime(over, 1)
keyed.setValueAtTime(stencil, 10)
driven = shapes("Driven")
driven.createRectangle(20, 120, 60, 1)
driven.createRectangle(150, 120, 60, 1).getParam("operator").setExpression(
    "%d if frame < 5 else %d" % (over, stencil), False)
assert app.saveProject(os.path.join(out, "ops.oxp"))
)");
    std::string output;
    ASSERT_EQ(render(dir, {"-w", "KeyedFrames", "1-10", "-w", "DrivenFrames", "1-10", QString::fromStdString(script)},
                     &output),
              0)
        << output;
    ASSERT_EQ(render(dir,
                     {"-w", "KeyedFrames", QString::fromStdString(dir.file("out/KeyedAgain.####.exr")), "1-10", "-w",
                      "DrivenFrames", QString::fromStdString(dir.file("out/DrivenAgain.####.exr")), "1-10",
                      QString::fromStdString(dir.file("out/ops.oxp"))},
                     &output),
              0)
        << output;
    const struct {
        const char* node;
        int x;
        const char* frame;
        double alpha;
        const char* what;
    } probes[] = {{"Keyed", 50, "0001", 1, "keyed, over"},
                  {"Keyed", 50, "0010", 0, "keyed, stencil"},
                  {"Driven", 50, "0010", 1, "still, over"},
                  {"Driven", 180, "0001", 1, "expression, over"},
                  {"Driven", 180, "0010", 0, "expression, stencil"}};
    for (const auto& p : probes) {
        for (const char* run : {"", "Again"}) {
            const std::string file = dir.file(std::string("out/") + p.node + run + "." + p.frame + ".exr");
            EXPECT_NEAR(alphaAt(dir, file, p.x, 90), p.alpha, 0.01) << p.what << " in " << file;
        }
    }
}

// The merges and the per-shape nodes that a roto node makes for itself are not the script's to see: a script that
// deleted one and then drew another shape used to crash the renderer.
TEST(RotoScripts, AScriptSeesOnlyTheRotoNodeNotTheNodesItDrawsWith) {
    const TempDir dir;
    const std::string script = dir.write("script.py", R"(
roto = app.createNode('velkafx.built-in.Roto')
context = roto.getRotoContext()
context.createBezier(10, 10, 0)
assert [n.getScriptName() for n in app.getChildren()] == ['Roto1'], [n.getScriptName() for n in app.getChildren()]
assert app.getNode('Roto1_globalMerge_') is None
for child in app.getChildren():
    if child.getScriptName() != 'Roto1':
        child.destroy()
context.createBezier(20, 20, 0)
assert app.saveProjectAs('shapes.oxp')
print('drawn')
)");
    const RendererRun run = runRenderer(dir, {"-t", QString::fromStdString(script)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("drawn"));
}

}  // namespace
}  // namespace Ombrix::Test
