// The real renderer reads image sequences, merges them and writes frames; each written frame is compared with what
// oiiotool makes of the same inputs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

constexpr int kFrames = 6;

std::string frameName(const std::string& folder, const char* stem, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "%s.%04d.exr", stem, frame);
    return folder + '/' + name;
}

/// Half-float zip EXR frames: a textured background whose colour changes with the frame, and a foreground with an
/// opaque and a half-transparent box that move by four pixels a frame over transparent black.
void makeFootage(const std::string& folder) {
    for (int f = 1; f <= kFrames; ++f) {
        const std::string red = std::to_string(0.1 * f);
        ASSERT_TRUE(shell("oiiotool --pattern checker:width=8:height=8:color1=" + red + ",0.2,0.3:color2=" + red +
                          ",0.4,0.5 64x36 3 --noise:type=uniform:min=0:max=0.1:seed=" + std::to_string(f) +
                          " --ch R,G,B,A=1.0 -d half --compression zip -o " + frameName(folder, "bg", f)));
        const std::string x = std::to_string(4 * f);
        ASSERT_TRUE(shell("oiiotool --pattern constant:color=0,0,0,0 64x36 4 --fill:color=0.8,0.4,0.2,1 12x10+" + x +
                          "+4 --fill:color=0.2,0.3,0.1,0.5 10x8+" + x + "+20 -d half --compression zip -o " +
                          frameName(folder, "fg", f)));
    }
}

/// Whether the written frame matches `fg` over `bg` as oiiotool composites them, to the precision of half floats.
bool matchesOver(const std::string& written, const std::string& fg, const std::string& bg, const std::string& work) {
    const std::string reference = work + "/reference.exr";
    return shell("oiiotool " + fg + " " + bg + " --over -d float -o " + reference) &&
           shell("oiiotool " + written + " " + reference + " --fail 0.002 --diff");
}

/// The graph, built as a user would: readers made empty and then given their sequences, the foreground one
/// shifted one frame later.
std::string mergeScript(const std::string& footage, const std::string& out) {
    return "fg = app.createNode('velkafx.openfx.ReadOIIO')\n"
           "fg.getParam('filename').setValue('" + footage + "/fg.####.exr')\n"
           "fg.getParam('timeOffset').setValue(1)\n"
           "bg = app.createNode('velkafx.openfx.ReadOIIO')\n"
           "bg.getParam('filename').setValue('" + footage + "/bg.####.exr')\n"
           "merge = app.createNode('kelvo.openfx.MergePlugin')\n"
           "merge.connectInput(0, bg)\n"
           "merge.connectInput(1, fg)\n"
           "write = app.createNode('velkafx.openfx.WriteOIIO')\n"
           "write.getParam('filename').setValue('" + out + "/o.####.exr')\n"
           "write.connectInput(0, merge)\n";
}

class RenderSequence : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeFootage(_dir.path())); }

    /// Checks frames `first` to `last` of the output against the inputs of the frame and, for the foreground,
    /// of the frame before.
    void expectMergedFrames(int first, int last) const {
        for (int f = first; f <= last; ++f) {
            EXPECT_TRUE(matchesOver(frameName(out(), "o", f), frameName(_dir.path(), "fg", f - 1),
                                    frameName(_dir.path(), "bg", f), _dir.path()))
                << "frame " << f;
        }
    }

    std::string out() const { return _dir.file("out"); }

    TempDir _dir;
};

TEST_F(RenderSequence, EachFrameOfAScriptRenderComesFromItsOwnInputFrames) {
    const std::string script = _dir.write("merge.py", mergeScript(_dir.path(), out()));
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "2-" + QString::number(kFrames), QString::fromStdString(script)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Write1 ==> Rendering finished"));
    expectMergedFrames(2, kFrames);
    EXPECT_FALSE(std::ifstream(frameName(out(), "o", 1)).good()) << "outside the range asked for";
}

// A saved project is rendered as two farm machines would, each taking half of the range at the same time.
TEST_F(RenderSequence, AProjectRenderedInTwoHalvesGivesEveryFrame) {
    const std::string project = _dir.file("comp.oxp");
    const std::string script =
        _dir.write("build.py", mergeScript(_dir.path(), out()) + "assert app.saveProject('" + project + "')\n");
    const RendererRun saved = runRenderer(_dir, {"-t", QString::fromStdString(script)});
    ASSERT_EQ(saved.exitCode, 0) << saved.output;

    QProcess machines[2];
    const QStringList ranges{"2-3", "4-" + QString::number(kFrames)};
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const std::string home = _dir.write("machine" + std::to_string(i) + "/.keep");
        environment.insert("HOME", QString::fromStdString(home.substr(0, home.rfind('/'))));
        machines[i].setProcessEnvironment(environment);
        machines[i].setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = rendererCommand();
        machines[i].start(command.front(), command.mid(1) + QStringList{"--no-settings", "-w", "Write1", ranges[i],
                                                                        QString::fromStdString(project)});
    }
    for (QProcess& machine : machines) {
        ASSERT_TRUE(machine.waitForFinished(120000));
        EXPECT_EQ(machine.exitCode(), 0) << machine.readAll().toStdString();
    }
    expectMergedFrames(2, kFrames);
}

// A saved project with the colour and time nodes, rendered by another process: each output frame t is the background
// frame 2t - 1 (a speed of 2 from frame 1), times 2 plus 0.1 and then halved, up to the last frame of the range.
TEST_F(RenderSequence, GradedAndRetimedFramesComeFromASavedProject) {
    const std::string project = _dir.file("retimed.oxp");
    const std::string script = _dir.write(
        "build.py", "bg = app.createNode('velkafx.openfx.ReadOIIO')\n"
                    "bg.getParam('filename').setValue('" + _dir.path() + "/bg.####.exr')\n"
                    "grade = app.createNode('kelvo.openfx.GradePlugin')\n"
                    "grade.connectInput(0, bg)\n"
                    "grade.getParam('multiply').set(2.0, 2.0, 2.0, 1.0)\n"
                    "grade.getParam('offset').set(0.1, 0.1, 0.1, 0.0)\n"
                    "correct = app.createNode('kelvo.openfx.ColorCorrectPlugin')\n"
                    "correct.connectInput(0, grade)\n"
                    "correct.getParam('masterGain').set(0.5, 0.5, 0.5, 1.0)\n"
                    "retime = app.createNode('kelvo.openfx.Retime')\n"
                    "retime.connectInput(0, correct)\n"
                    "retime.getParam('speed').setValue(2.0)\n"
                    "frames = app.createNode('kelvo.openfx.FrameRange')\n"
                    "frames.connectInput(0, retime)\n"
                    "frames.getParam('frameRange').set(1, 2)\n"
                    "write = app.createNode('velkafx.openfx.WriteOIIO')\n"
                    "write.getParam('filename').setValue('" + out() + "/o.####.exr')\n"
                    "write.connectInput(0, frames)\n"
                    "assert app.saveProject('" + project + "')\n");
    const RendererRun saved = runRenderer(_dir, {"-t", QString::fromStdString(script)});
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "1-3", QString::fromStdString(project)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int t = 1; t <= 2; ++t) {
        const std::string reference = _dir.file("reference.exr");
        ASSERT_TRUE(shell("oiiotool " + frameName(_dir.path(), "bg", 2 * t - 1) +
                          " --mulc 2,2,2,1 --addc 0.1,0.1,0.1,0 --mulc 0.5,0.5,0.5,1 -d float -o " + reference));
        EXPECT_TRUE(shell("oiiotool " + frameName(out(), "o", t) + " " + reference + " --fail 0.002 --diff"))
            << "frame " << t;
    }
    // Past the range, nothing: the frame and the frame times 0 are the same.
    const std::string last = frameName(out(), "o", 3);
    EXPECT_TRUE(shell("oiiotool " + last + " " + last + " --mulc 0 --fail 0 --diff"));
}

TEST_F(RenderSequence, AMissingInputFrameFailsTheRunAndWritesNothingForIt) {
    ASSERT_EQ(std::remove(frameName(_dir.path(), "bg", 4).c_str()), 0);
    const std::string script = _dir.write("merge.py", mergeScript(_dir.path(), out()));
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "2-" + QString::number(kFrames), QString::fromStdString(script)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("bg.0004.exr"));
    // The reader has said why; nothing then claims that the run went well, or that the reason is unknown.
    EXPECT_THAT(run.output, testing::Not(HasSubstr("Rendering finished")));
    EXPECT_THAT(run.output, testing::Not(HasSubstr("Unknown failure reason")));
    EXPECT_FALSE(std::ifstream(frameName(out(), "o", 4)).good());
}


// A frame file that is there but cannot be decoded is no empty image: merged over another input it would pass for
// a frame with one layer missing.
TEST_F(RenderSequence, AnInputFrameThatCannotBeReadFailsTheRunAndWritesNothingForIt) {
    const std::string broken = frameName(_dir.path(), "bg", 4);
    ASSERT_TRUE(shell("head -c 300 " + broken + " > " + broken + ".cut && mv " + broken + ".cut " + broken));
    const std::string script = _dir.write("merge.py", mergeScript(_dir.path(), out()));
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "4-5", QString::fromStdString(script)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Cannot read " + broken));
    EXPECT_THAT(run.output, testing::Not(HasSubstr("Rendering finished")));
    EXPECT_FALSE(std::ifstream(frameName(out(), "o", 4)).good());
}


// A farm asks for a writer by name and takes status 0 for its frames; a writer that is switched off has none.
TEST_F(RenderSequence, AWriterNamedOnTheCommandLineThatIsDisabledFailsTheRun) {
    const std::string script = _dir.write(
        "merge.py", mergeScript(_dir.path(), out()) + "write.getParam('disableNode').setValue(True)\n");
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "2-3", QString::fromStdString(script)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Write1 is disabled"));
    EXPECT_FALSE(std::ifstream(frameName(out(), "o", 2)).good());
}


// A movie holds one run of frames: a second range would write the file again without the first one's frames.
TEST_F(RenderSequence, AMovieWriterGivenAListOfRangesFailsTheRunAndWritesNothing) {
    const std::string script = _dir.write("merge.py", mergeScript(_dir.path(), out()) +
                                                          "movie = app.createNode('velkafx.openfx.WriteFFmpeg')\n"
                                                          "movie.setScriptName('Movie')\n"
                                                          "movie.getParam('filename').setValue('" + out() +
                                                          "/m.mov')\n"
                                                          "movie.connectInput(0, merge)\n");
    const RendererRun run = runRenderer(_dir, {"-w", "Movie", "1-2,4-5", QString::fromStdString(script)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Movie: A movie is written whole by one render"));
    EXPECT_FALSE(std::ifstream(out() + "/m.mov").good());

    const RendererRun whole = runRenderer(_dir, {"-w", "Movie", "1-5:2", QString::fromStdString(script)});
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_TRUE(shell("test $(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                      "-of csv=p=0 " + out() + "/m.mov) = 3"));
}

// An expression that raises falls back on the parameter's own value, which no one sees without an interface.
TEST_F(RenderSequence, AnExpressionThatRaisesDuringTheRenderFailsTheRunAndSaysWhere) {
    const std::string script = _dir.write("merge.py", mergeScript(_dir.path(), out()) +
                                                          "def mixAt(f):\n"
                                                          "    if f == 3: raise ValueError('no mix at three')\n"
                                                          "    return 0.5\n"
                                                          "merge.getParam('mix').setExpression('mixAt(frame)', False, 0)\n");
    const RendererRun run = runRenderer(_dir, {"-w", "Write1", "2-3", QString::fromStdString(script)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Merge1.mix"));
    EXPECT_THAT(run.output, HasSubstr("no mix at three"));
}

// A project whose expression names a node that is no longer there loads with the expression marked as failed; the
// render gives the parameter its own value, and says so. A parameter linked to one whose expression failed reads
// through the link: the master, off the rendered tree, says so.
TEST_F(RenderSequence, AnExpressionThatFailedAtLoadFailsTheRunThatReadsIt) {
    const struct {
        const char* way;
        const char* edit;
        const char* named;
    } ways[] = {
        {"its own", "merge.getParam('mix').setExpression('Read1.timeOffset.getValue() * 0.5', False, 0)\n",
         "Merge1.mix"},
        {"through a link",
         "master = app.createNode('kelvo.openfx.MergePlugin')\n"
         "master.getParam('mix').setExpression('Read1.timeOffset.getValue() * 0.5', False, 0)\n"
         "assert merge.getParam('mix').slaveTo(master.getParam('mix'), 0, 0)\n",
         "Merge2.mix"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const std::string project = _dir.path() + "/p.oxp";
        const std::string script = _dir.write("save.py", mergeScript(_dir.path(), out()) + w.edit +
                                                             "assert app.saveProject('" + project + "')\n");
        ASSERT_EQ(runRenderer(_dir, {"-w", "Write1", "1-1", QString::fromStdString(script)}).exitCode, 0);
        std::ifstream in(project);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_NE(text.find("Read1.timeOffset"), std::string::npos);
        for (std::size_t at; (at = text.find("Read1.timeOffset")) != std::string::npos;) text.replace(at, 5, "Gone1");
        std::ofstream(project) << text;

        const RendererRun run = runRenderer(_dir, {"-w", "Write1", "2-3", QString::fromStdString(project)});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr(w.named));
        EXPECT_THAT(run.output, HasSubstr("Gone1"));
        // Once for the parameter, not once per frame or tile.
        EXPECT_EQ(run.output.find(w.named), run.output.rfind(w.named)) << run.output;
    }
}

}  // namespace
}  // namespace Ombrix::Test
