/*
 * Runs whole command lines in background mode against a saved project and checks the files that
 * end up on disk. Each test edits and saves the project first, then restarts the application with
 * arguments that name writers, readers, outputs and ranges. Written files hold plain text, so the
 * content tells which frame or which input file reached the writer.
 */
#include <QFile>

#include "engine/app/PluginIds.h"
#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

/// A project of Frame1 -> Write1, whose writer writes each frame number into "default.<frame>.exr".
class CommandLineFiles : public FileNodesTest {
protected:
    void SetUp() override {
        FileNodesTest::SetUp();
        const NodePtr frames = createNode("test.Frame");
        const NodePtr writer = createWriter(folder.file("default.#.exr"));
        ASSERT_TRUE(writer && writer->connectInput(frames, 0));
        ASSERT_TRUE(app()->saveTemp(projectFile));
    }

    bool run(std::vector<std::string> arguments) {
        // The project file goes ahead of the test's own arguments, and the saved settings of the
        // machine stay out of the run.
        arguments.insert(arguments.begin(), {"-b", "--no-settings", projectFile});
        testing::internal::CaptureStderr();
        const bool succeeded = restart(arguments);
        // The captured text is kept so that a failed assertion can show why the run failed.
        errors = testing::internal::GetCapturedStderr();
        return succeeded;
    }

    /// What the file holds, or "missing".
    std::string written(const std::string& name) const {
        QFile file(QString::fromStdString(folder.file(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "missing";
    }

    TempDir folder;
    // Its initializer calls folder.file, so folder must stay declared above it.
    const std::string projectFile = folder.file("p.oxp");
    std::string errors;
};

TEST_F(CommandLineFiles, AWriterRendersEveryRangeIntoTheFileItIsGiven) {
    ASSERT_TRUE(run({"-w", "Write1", folder.file("out/frame.#.exr"), "2-3,7"})) << errors;
    for (const int frame : {2, 3, 7}) {
        EXPECT_EQ(written("out/frame." + std::to_string(frame) + ".exr"), std::to_string(frame)) << frame;
    }
    // Frame 4 lies between the two ranges, so its absence shows that they are not merged into 2-7.
    EXPECT_EQ(written("out/frame.4.exr"), "missing");
    EXPECT_EQ(written("default.2.exr"), "missing");
}

TEST_F(CommandLineFiles, AReaderGetsItsFileAndAnOutputNodeBecomesAWriter) {
    folder.write("a.exr", "1");
    folder.write("b.exr", "42");
    CreateNodeArgs readArgs(kPluginIdRead, NodeCollectionPtr());
    const NodePtr reader = app()->createReader(folder.file("a.exr"), readArgs);
    const NodePtr output = createNode(kPluginIdOutput);
    ASSERT_TRUE(reader && output->connectInput(reader, 0));
    // SetUp saved the project before the reader and the output existed. The run loads the file and
    // not the live project, so it has to be saved again.
    ASSERT_TRUE(app()->saveTemp(projectFile));

    ASSERT_TRUE(run({"-i", "Read1", folder.file("b.exr"), "-o", folder.file("o.#.exr"), "5"})) << errors;
    // The project's reader was made for a.exr, which holds "1"; the "42" proves that -i replaced
    // its file before the render.
    EXPECT_EQ(written("o.5.exr"), "42");
    // Only the writers of the command line render.
    EXPECT_EQ(written("default.5.exr"), "missing");

    // A frame that cannot be read fails the run.
    EXPECT_FALSE(run({"-i", "Read1", folder.file("none.exr"), "-o", folder.file("p.#.exr"), "5"}));
    EXPECT_EQ(written("p.5.exr"), "missing");
}

}  // namespace
}  // namespace Ombrix::Test
