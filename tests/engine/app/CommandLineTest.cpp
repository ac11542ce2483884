/*
 * Checks the parsing of command lines without starting the application: a line becomes a CLArgs,
 * and the tests read its fields and whatever it printed while parsing. Accepted lines are reduced
 * to a one-line summary so that a table can hold them, and refused lines are matched by error code
 * and message. Frame lists and tilde expansion are also tested on their own.
 */
#include <gmock/gmock.h>

#include <QDir>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

struct Parsed {
    CLArgs args;
    std::string printed;
};

Parsed parse(const QStringList& arguments, bool background = true) {
    testing::internal::CaptureStdout();
    // The first word stands for the program's own name, as in argv; without it the first real
    // argument would be taken for that. Parsing happens in the constructor, so the capture must
    // already be running.
    const CLArgs args(QStringList{"./prog"} + arguments, background);
    return {args, testing::internal::GetCapturedStdout()};
}

Parsed parse(const char* line, bool background = true) {
    // Splits at spaces only and leaves quotes in the words. An argument that contains a space
    // needs the overload that takes a list.
    return parse(QString(line).split(' ', Qt::SkipEmptyParts), background);
}

/// The file, the writers, the readers and the ranges.
std::string summary(const CLArgs& args) {
    QStringList words = {args.getScriptFilename()};
    for (const auto& w : args.getWriterArgs()) words << (w.fromOutputOption ? "o:" : "w:") + w.name + '=' + w.filename;
    for (const auto& r : args.getReaderArgs()) words << "i:" + r.name + '=' + r.filename;
    // The step is left out, so 1-9:2 appears as 1..9 here; steps are checked in the frame list
    // test.
    for (const FrameRange& range : args.getFrameRanges()) words << QString("%1..%2").arg(range.first).arg(range.last);
    // The home directory differs between machines, so it is replaced by a fixed word that the
    // tables can contain.
    return words.join(' ').replace(QDir::homePath(), "HOME").toStdString();
}

TEST(FrameList, ParsesRangesStepsAndSingleFrames) {
    // A part that cannot be read is dropped and the rest kept, as in "abc,5"; a number too large
    // for an int counts as unreadable. Reversed ranges and a step of 0 are passed on unchanged,
    // which leaves it to the renderer to refuse or adjust them. A minus can be a sign or a
    // separator: "1--3" runs from 1 to -3.
    const std::pair<const char*, std::list<FrameRange>> cases[] = {
        {"1-10:2,20,30-40", {{1, 10, 2}, {20, 20}, {30, 40}}},
        {" 1 - 10 ", {{1, 10}}},
        {"-5", {{-5, -5}}},
        {"abc,5", {{5, 5}}},
        {"10-1:0", {{10, 1, 0}}},
        {"-5-10", {{-5, 10}}},
        {" -5 - -1 :2,1--3", {{-5, -1, 2}, {1, -3}}},
        {"1-2-3", {}},
        {"1-10:", {}},
        {"1-10:2:3", {}},
        {"1-99999999999", {}},
    };
    for (const auto& [text, ranges] : cases) EXPECT_EQ(parseFrameList(text), ranges) << text;
}

TEST(CommandLine, FindsTheFileTheNodesAndTheRangeInAnyOrder) {
    // Words that belong to an option are not examined again: in the line with "-c 5", the 5 is a
    // command, x.oxp another, and the 7 after R1 a file name, so only s.py and 1-2 are left as
    // script and range. A project is preferred to a script when both are given, extensions match
    // in any case, and a tilde is expanded after -w and -i but kept as typed after -o.
    const std::pair<const char*, const char*> cases[] = {
        {"-w W1 -w W2 1-10 p.oxp", "p.oxp w:W1= w:W2= 1..10"},
        {"-w W1 1-10 p.oxp", "p.oxp w:W1= 1..10"},
        {"-w W1 1-10 P.OXP", "P.OXP w:W1= 1..10"},
        {"notes.txt S.Py", "S.Py"},
        {"--writer Group1.W1 ~/a.#.exr s.py p.oxp --unknown", "p.oxp w:Group1.W1=HOME/a.#.exr"},
        {"-o1 ~/a.exr --output02 b.exr -o -x 3 \"s.py\"", "s.py o:Output1=~/a.exr o:Output02=b.exr o:Output1= 3..3"},
        {"-ox -o a.exr s.py", "s.py"},
        {"-i R1 ~x/in.exr --reader R2 ~ ~/p.oxp", "HOME/p.oxp i:R1=~x/in.exr i:R2=HOME"},
        {"-c 5 -c x.oxp --setting a=b.py -i R1 7 -o 8 s.py 1-2", "s.py o:Output1=8 i:R1=7 1..2"},
        // Each writer or output may be followed by the range, which is the same for all: it is no file name.
        {"-w W1 1-20 -w W2 1-20 p.oxp", "p.oxp w:W1= w:W2= 1..20"},
        {"-w W1 /a.#.exr 1-20 -w W2 /b.#.exr 1-20 p.oxp", "p.oxp w:W1=/a.#.exr w:W2=/b.#.exr 1..20"},
        {"-w W1 1-9:2,20 --writer W2 /b.#.exr 1-9:2,20 p.oxp", "p.oxp w:W1= w:W2=/b.#.exr 1..9 20..20"},
        {"-o1 /a.exr 1-100 -o2 /b.exr 1-100 s.py", "s.py o:Output1=/a.exr o:Output2=/b.exr 1..100"},
        {"-w W1 1-10 -o /a.exr 1-10 s.py", "s.py w:W1= o:Output1=/a.exr 1..10"},
    };
    for (const auto& [line, expected] : cases) {
        const Parsed parsed = parse(line);
        // An accepted line prints nothing, not even a warning about the words it ignores.
        EXPECT_EQ(parsed.printed, "") << line;
        EXPECT_EQ(summary(parsed.args), expected) << line;
    }
}

TEST(CommandLine, RefusesWrongLinesWithTheirMessages) {
    // Each message is matched as a part of the output, so an entry may be cut short. Ranges
    // repeated after several writers must agree in their step too: 1-10 and 1-10:2 differ.
    const std::pair<const char*, const char*> cases[] = {
        {"", "You must specify the filename of a script or Ombrix project. (.oxp)"},
        {"p.oxp -w", "You must specify the name of a Write node when using the -w option"},
        {"p.oxp -w 1W", "The name of the Write node specified is not valid: it cannot contain non alpha-numerical"},
        {"p.oxp -w G..W", "The name of the Write node specified is not valid"},
        {"p.oxp -i My-Read a", "The name of the Read node specified is not valid"},
        {"p.oxp -i R1 -s -x", "You must specify the filename for the following Read node: R1\n"},
        {"-t -w W", "You cannot use the -w option in interactive or interpreter mode"},
        {"-t -o a", "You cannot use the -o option in interactive or interpreter mode"},
        {"s.py -o a", "A frame range must be set when using the -o option"},
        {"s.py 1 -o", "Filename is not optional with the -o option"},
        {"s.py 1 --output1x a", "Wrong formating for the -o option"},
        {"s.py --setting a", "You must specify a setting name and value as \"name=value\" when using"},
        {"s.py -c", "You must specify a command when using the -c option"},
        {"s.py -l", "--onload or -l specified, you must enter a script filename afterwards."},
        {"s.py -l /dev/null", "The optional on project load script must be a Python script (.py)."},
        {"s.py --IPCpipe", "You must specify the IPC pipe filename"},
        {"-w W1 1-10 -w W2 20-30 p.oxp",
         "The frame range 20-30 given after W2 differs from the one given before: the frame range is the same for all "
         "the writers to render."},
        {"-w W1 /a.exr 1-10 -w W2 /b.exr 1-10:2 p.oxp", "The frame range 1-10:2 given after W2 differs"},
        {"-o1 /a.exr 1-10 -o2 /b.exr 5 s.py", "The frame range 5 given after Output2 differs"},
        {"-h -v", "Ombrix version 2.3.14 at commit "},
        {"--help",
         "./prog usage:\nThree distinct execution modes exist in background mode:\n- The execution of Ombrix"},
        {"--help", "\n  --setting name=value\n"},
    };
    for (const auto& [line, message] : cases) {
        const Parsed parsed = parse(line);
        // Requests for help or the version also give 1, though nothing is wrong with those lines.
        EXPECT_EQ(parsed.args.getError(), 1) << line;
        EXPECT_THAT(parsed.printed, HasSubstr(message)) << line;
    }
    // Matching the very end shows that the help text was printed to its last line.
    EXPECT_THAT(parse("-h").printed, testing::EndsWith("  OmbrixRenderer -t /Users/Me/MyOmbrixScripts/MyScript.py\n"));
    // A line without a file is an error only in background mode, whereas a bad option, as in the
    // next check, is an error in both.
    EXPECT_EQ(parse("", false).args.getError(), 0);
    EXPECT_EQ(parse("p.oxp -i R a", false).args.getError(), 1);
}

TEST(CommandLine, KeepsCommandsInUtf8AndQuotesTheNamesOfSettings) {
    const CLArgs args = parse({"-t", "-c", "print('é')", "--setting", "a\"\\=b=%1", "--cmd", "2"}).args;
    EXPECT_THAT(args.getPythonCommands(), ElementsAre("print('é')", "2"));
    EXPECT_THAT(args.getSettingCommands(),
                ElementsAre(R"(OmbrixEngine.ombrix.getSettings().getParam("a\x22\x5c").setValue(b=%1))"));
}

TEST(CommandLine, ReadsFlagsAndSingleValues) {
    // Background mode is passed as false here, so it is -t that turns it on.
    const Parsed parsed = parse(
        "-t -s --clear-cache --no-settings --export-docs d.py --IPCpipe 12 --breakpad_client_fd abc -l none.py", false);
    const CLArgs& args = parsed.args;
    EXPECT_EQ(args.getError(), 0);
    EXPECT_TRUE(args.isBackgroundMode() && args.isInterpreterMode() && args.areRenderStatsEnabled() &&
                args.isCacheClearRequestedOnLaunch() && args.isLoadedUsingDefaultSettings());
    EXPECT_EQ(args.getExportDocsPath(), "d.py");
    EXPECT_EQ(args.getIPCPipeName(), "12");
    // A descriptor that is not a number reads as 0, while the process number, which the line does
    // not give, keeps its default of -1.
    EXPECT_EQ(args.getBreakpadClientFD(), 0);
    EXPECT_EQ(args.getBreakpadProcessPID(), -1);
    EXPECT_EQ(summary(args), "");
    // A missing script is only a warning and leaves the error at 0, unlike a file that exists but
    // is not a .py, which is refused.
    EXPECT_THAT(parsed.printed, HasSubstr("WARNING: --onload none.py ignored because the file does not exist."));
}

TEST(CommandLine, ExpandsATildeOnlyWhenItIsTheWholeFirstElement) {
    const QString home = QDir::homePath();
    const struct {
        QString path, expected;
        // Tells whether the path begins with a tilde, not whether it was expanded: ~me/a.oxp is
        // flagged and yet comes back unchanged.
        bool flagged;
    } cases[] = {
        {"~", home, true},
        {"~/shots/a.oxp", home + "/shots/a.oxp", true},
        {"~me/a.oxp", "~me/a.oxp", true},
        {"shots/~/a.oxp", "shots/~/a.oxp", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        // Starts at the wrong value, so a call that forgot to set the flag would fail the check.
        bool flagged = !c.flagged;
        EXPECT_EQ(AppManager::qt_tildeExpansion(c.path, &flagged), c.expected) << c.path.toStdString();
        EXPECT_EQ(flagged, c.flagged) << c.path.toStdString();
    }
}

}  // namespace
}  // namespace Ombrix::Test
