// Python scripts run by the real renderer: the module, expressions that read other nodes, and writer callbacks.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;


std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The constant's red is keyed from 0.25 at frame 1 to 0.75 at frame 3, its green follows red by an expression, and the
// writer's frame callback, which runs on render threads, reads the green of the other node at each frame; two more
// callbacks mark the start and the end of each render. The script
// renders once itself, while it holds the interpreter; the renderer then renders the writer's own range. `out` is the
// folder of the files.
constexpr char kRenderScript[] = R"(
import OmbrixEngine
assert OmbrixEngine.ombrix.getInstance(0).getAppID() == app1.getAppID()
constant = app1.createNode('kelvo.openfx.ConstantPlugin')
color = constant.getParam('color')
color.setValueAtTime(0.25, 1, 0)
color.setValueAtTime(0.75, 3, 0)
assert color.setExpression('thisParam.getValueAtTime(frame, 0)', False, 1)
writer = app1.createWriter(out + '/image.####.png')
assert writer.connectInput(0, constant)
writer.getParam('frameRange').set('manual')
writer.getParam('firstFrame').setValue(1)
writer.getParam('lastFrame').setValue(3)

def frameDone(frame, thisNode, app):
    green = app.getNode(constant.getScriptName()).getParam('color').getValueAtTime(frame, 1)
    with open(out + '/frames.txt', 'a') as log:
        log.write('%d %s %.3f\n' % (frame, thisNode.getScriptName(), green))

def renderBegins(thisNode, app):
    with open(out + '/frames.txt', 'a') as log:
        log.write('begin %s\n' % thisNode.getScriptName())

def renderEnds(aborted, thisNode, app):
    with open(out + '/frames.txt', 'a') as log:
        log.write('end %s\n' % aborted)

writer.getParam('afterFrameRender').setValue('frameDone')
writer.getParam('beforeRender').setValue('renderBegins')
writer.getParam('afterRender').setValue('renderEnds')
app1.render(writer, 1, 3)
app1.render([(writer, 2, 2)])
assert app1.saveProject(out + '/project.ntp')
)";

TEST(RendererScript, RendersAGraphWithExpressionsAndCallbacks) {
    const TempDir dir;
    const RendererRun run = runScript(dir, "out = '" + dir.path() + "'\n" + kRenderScript);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(sortedLines(readFile(dir.file("frames.txt"))),
                testing::ElementsAre("1 Write1 0.250", "1 Write1 0.250", "2 Write1 0.500", "2 Write1 0.500",
                                     "2 Write1 0.500", "3 Write1 0.750", "3 Write1 0.750", "begin Write1",
                                     "begin Write1", "begin Write1", "end False", "end False", "end False"));
    for (const char* frame : {"0001", "0002", "0003"}) {
        EXPECT_TRUE(std::ifstream(dir.file(std::string("image.") + frame + ".png")).good()) << frame;
    }
    EXPECT_THAT(readFile(dir.file("project.ntp")), HasSubstr("thisParam.getValueAtTime(frame, 0)"));
}

TEST(RendererScript, AScriptThatRaisesFailsTheRunWithoutEndingItAbruptly) {
    const TempDir dir;
    const RendererRun run = runScript(dir, "app1.createNode(5)\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("TypeError"));
    EXPECT_THAT(run.output, HasSubstr("OmbrixEngine.App.createNode"));
}

TEST(RendererScript, AWriterThatCannotWriteFailsTheRunAndSaysWhy) {
    struct Case {
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"constant = app1.createNode('kelvo.openfx.ConstantPlugin')\n"
         "writer = app1.createNode('velkafx.built-in.Write')\n"
         "writer.connectInput(0, constant)\n",
         "Write1 error: Filename is empty."},
        {"writer = app1.createNode('velkafx.openfx.WriteOIIO')\n"
         "writer.setScriptName('Lonely')\n"
         "writer.getParam('filename').setValue(out + '/o.####.exr')\n",
         "Lonely: nothing is connected to its input Source"},
        // A precomp with no file to read and a group with no output hand on no image: the node that gives none is
        // named.
        {"precomp = app1.createNode('velkafx.built-in.Precomp')\n"
         "writer = app1.createNode('velkafx.openfx.WriteOIIO')\n"
         "writer.getParam('filename').setValue(out + '/o.####.exr')\n"
         "writer.connectInput(0, precomp)\n",
         "Write1: Precomp1, at its input Source, gives no image"},
        {"group = app1.createNode('velkafx.built-in.Group')\n"
         "writer = app1.createNode('velkafx.openfx.WriteOIIO')\n"
         "writer.getParam('filename').setValue(out + '/o.####.exr')\n"
         "assert writer.connectInput(0, group)\n"
         "group.getNode('Output1').destroy()\n",
         "Write1: Group1, at its input Source, gives no image"},
        // An input that may stay empty is no reason.
        {"blur = app1.createNode('kelvo.cimg.CImgBlur')\n"
         "writer = app1.createNode('velkafx.built-in.Write')\n"
         "writer.connectInput(0, blur)\n",
         "Write1 error: Filename is empty."},
    };
    const std::string unconnected = "nothing is connected";
    for (const Case& c : cases) {
        const TempDir dir;
        const RendererRun run = runScript(dir, "out = '" + dir.path() + "'\n" + c.script);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr(c.reason));
        if (std::string(c.reason).find(unconnected) == std::string::npos) {
            EXPECT_THAT(run.output, testing::Not(HasSubstr(unconnected)));
        }
    }
}

// A render that would wait for itself, from an expression of the image that it renders or through another writer's
// render, fails the run at once and says why. The renderer then renders the project's writers, which meet the same
// refusals.
TEST(RendererScript, ARenderThatWouldWaitForItselfFailsTheRun) {
    constexpr char kGraph[] = R"(
constant = app1.createNode('kelvo.openfx.ConstantPlugin')
first = app1.createWriter(out + '/first.####.png')
second = app1.createWriter(out + '/second.####.png')
for writer in (first, second):
    assert writer.connectInput(0, constant)
    writer.getParam('frameRange').set('manual')
    writer.getParam('firstFrame').setValue(1)
    writer.getParam('lastFrame').setValue(1)
armed = False
def renderFrom(writer):
    if armed:
        app1.render(writer, 1, 1)
    return 0.5
def firstFrameDone(frame, thisNode, app): renderFrom(second)
def secondFrameDone(frame, thisNode, app): renderFrom(first)
)";
    const std::pair<const char*, const char*> cases[] = {
        {"assert constant.getParam('color').setExpression('renderFrom(first)', False, 0)\n",
         "A render of this writer cannot wait for another render of it."},
        {"first.getParam('afterFrameRender').setValue('firstFrameDone')\n"
         "second.getParam('afterFrameRender').setValue('secondFrameDone')\n",
         "A render that this writer's render waits for cannot wait for it."},
    };
    for (const auto& [setup, refusal] : cases) {
        const TempDir dir;
        const RendererRun run = runScript(
            dir, "out = '" + dir.path() + "'\n" + kGraph + setup + "armed = True\napp1.render(first, 1, 1)\n", 60000);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr(refusal));
    }
}

/// The start of a script in which `out` is the folder `dir` and `writer` writes a constant colour there as the PNG
/// frames 1 to `last`; with `inGroup`, both nodes lie in the group `group`.
std::string constantWriterScript(const TempDir& dir, int last, bool inGroup = false) {
    return "out = '" + dir.path() + "'\n" + (inGroup ? "group = app1.createNode('velkafx.built-in.Group')\n" : "") +
           "constant = app1.createNode('kelvo.openfx.ConstantPlugin'" + (inGroup ? ", -1, group" : "") + ")\n" +
           "writer = app1.createWriter(out + '/image.####.png'" + (inGroup ? ", group" : "") + ")\n" + R"(
assert writer.connectInput(0, constant)
writer.getParam('frameRange').set('manual')
writer.getParam('firstFrame').setValue(1)
writer.getParam('lastFrame').setValue()" +
           std::to_string(last) + ")\n";
}

// A frame callback that keeps a parameter of its writer up to date lets the render go on: the writer's parameters
// change under its render without stopping it, so each render writes every frame and ends as a success.
TEST(RendererScript, AFrameCallbackThatSetsAParameterOfItsWriterLetsTheRenderGoOn) {
    const TempDir dir;
    const RendererRun run = runScript(dir, constantWriterScript(dir, 6) + R"(
writer.createIntParam('lastDone', 'Last frame done')
def frameDone(frame, thisNode, app):
    thisNode.getParam('lastDone').setValue(frame)
def renderEnds(aborted, thisNode, app):
    with open(out + '/ends.txt', 'a') as log:
        log.write('end %s\n' % aborted)
writer.getParam('afterFrameRender').setValue('frameDone')
writer.getParam('afterRender').setValue('renderEnds')
app1.render(writer, 1, 6)
)");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(sortedLines(readFile(dir.file("ends.txt"))), testing::ElementsAre("end False", "end False"));
    for (const char* frame : {"0001", "0002", "0003", "0004", "0005", "0006"}) {
        EXPECT_TRUE(std::ifstream(dir.file(std::string("image.") + frame + ".png")).good()) << frame;
    }
}

// A frame callback that cuts its writer's input, disables or deletes the writer (or the group it lies in) stops the
// render there: the render fails, tells its end callback so, and the run fails, rather than finishing with files
// written from nothing or missing.
// So does one that sets a value above the writer: here the value reaches the frames under way at once, which would
// read some of their values before the change and some after it.
TEST(RendererScript, AFrameCallbackThatCutsOrDisablesItsWriterStopsAndFailsTheRender) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"thisNode.disconnectInput(0)", "Render aborted. Stopped: the writer's input changed while it rendered.",
         false},
        {"thisNode.getParam('disableNode').setValue(True)",
         "Render aborted. Stopped: the writer was disabled while it rendered.", false},
        {"thisNode.destroy()", "Render aborted. Stopped: the writer was deleted while it rendered.", false},
        {"app.getNode(group.getScriptName()).destroy()",
         "Render aborted. Stopped: the writer was deleted while it rendered.", true},
        {"app.getNode(group.getScriptName()).getParam('disableNode').setValue(True)",
         "Render aborted. Stopped: the writer was disabled while it rendered.", true},
        {"app.getNode(constant.getScriptName()).getParam('color').setValue(0.8, 0)",
         "Render aborted. Stopped: Constant1 above the writer was changed while it rendered.", false}};
    for (const auto& [act, said, inGroup] : cases) {
        const TempDir dir;
        const std::string script = dir.write("script.py", constantWriterScript(dir, 40, inGroup) + R"(
acted = []
def frameDone(frame, thisNode, app):
    if not acted:
        acted.append(frame)
        )" + act + R"(
def renderEnds(aborted, thisNode, app):
    print('render ends, aborted: %s' % aborted)
writer.getParam('afterFrameRender').setValue('frameDone')
writer.getParam('afterRender').setValue('renderEnds')
app1.render(writer, 1, 40)
print('render returned')
)");
        const RendererRun run = runRenderer(dir, {"-t", QString::fromStdString(script)});
        EXPECT_EQ(run.exitCode, 1) << act << '\n' << run.output;
        EXPECT_THAT(run.output, HasSubstr("render ends, aborted: True")) << act;
        EXPECT_THAT(run.output, testing::Not(HasSubstr("render returned"))) << act;
        EXPECT_THAT(run.output, HasSubstr(said)) << act;
    }
}

// The callbacks at either end of a render may set a value above the writer: before its first frame every frame reads
// it, and after its last none is under way. The render writes every frame and ends as a success.
TEST(RendererScript, ACallbackBeforeOrAfterTheFramesMaySetAValueAboveItsWriter) {
    const std::pair<const char*, const char*> cases[] = {{"beforeRender", "begins"}, {"afterRender", "ends"}};
    for (const auto& [callback, function] : cases) {
        const TempDir dir;
        const std::string naming = std::string("writer.getParam('") + callback + "').setValue('" + function + "')\n";
        const RendererRun run = runScript(dir, constantWriterScript(dir, 6) + R"(
def setColor(said):
    app1.getNode(constant.getScriptName()).getParam('color').setValue(0.8, 0)
    with open(out + '/calls.txt', 'a') as log:
        log.write(said + '\n')
def begins(thisNode, app):
    setColor('begins')
def ends(aborted, thisNode, app):
    setColor('ends, aborted: %s' % aborted)
)" + naming + "app1.render(writer, 1, 6)\n");
        ASSERT_EQ(run.exitCode, 0) << callback << '\n' << run.output;
        const std::string said = function == std::string("ends") ? "ends, aborted: False" : "begins";
        EXPECT_THAT(sortedLines(readFile(dir.file("calls.txt"))), testing::ElementsAre(said, said)) << callback;
        for (const char* frame : {"0001", "0002", "0003", "0004", "0005", "0006"}) {
            EXPECT_TRUE(std::ifstream(dir.file(std::string("image.") + frame + ".png")).good()) << callback << frame;
        }
    }
}

// A group whose output node was deleted still feeds what it fed when the project was saved.
TEST(RendererScript, ALinkFromAGroupWithoutAnOutputComesBackWithTheProject) {
    const TempDir dir;
    const std::string script = dir.write("script.py", R"(
group = app.createNode('velkafx.built-in.Group')
dot = app.createNode('velkafx.built-in.Dot')
assert dot.connectInput(0, group)
group.getNode('Output1').destroy()
assert app.saveProjectAs('links.oxp')
app.resetProject()
app.loadProject('links.oxp')
fed = app.getNode('Dot1').getInput(0)
print('fed by', fed.getScriptName() if fed else None)
)");
    const RendererRun run = runRenderer(dir, {"-t", QString::fromStdString(script)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("fed by Group1"));
}

}  // namespace
}  // namespace Ombrix::Test
