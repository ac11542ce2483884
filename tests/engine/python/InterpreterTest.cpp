/*
 * Runs Python source, variable operations and callbacks through the embedded interpreter and
 * checks the returned results, the variables left behind and the text shown in the script editor.
 * The fixture tests usually set up Python state with runPython, call one C++ entry point, then
 * read the state back as text with evalPython. That state outlives a single call, so the order of
 * statements within a test matters.
 */
#include "engine/python/Interpreter.h"

#include <thread>

#include "engine/python/Callback.h"
#include "engine/python/ScriptModules.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using Interpreter = EngineTest;

TEST(ScriptNames, BecomeIdentifiers) {
    // Whitespace turns into underscores and other unusable characters are dropped, so "-1a.b"
    // loses "-" and "." and the remaining "1ab" gets a "p" because a name cannot start with a
    // digit. Keywords get the prefix too, and a name with nothing usable left becomes empty.
    const std::pair<const char*, const char*> cases[] = {{"from", "pFrom"},    {"lambda", "pLambda"},
                                                         {"2 d\tx", "p2_d_x"}, {"-1a.b", "p1ab"},
                                                         {"é!", ""},           {"_ok9", "_ok9"}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(Python::makeNameScriptFriendly(name), expected) << name;
    EXPECT_EQ(Python::makeNameScriptFriendlyWithDots("1a.b c"), "p1a.b_c");
}

TEST_F(Interpreter, ReportsExceptionsAndExitRequestsWithoutEndingTheProcess) {
    EXPECT_THAT(Python::runScript("x = 1\nraise ValueError('bad')", "/a/b.py").error,
                AllOf(StartsWith("Python exception: bad\n"), HasSubstr("File \"/a/b.py\", line 2")));
    EXPECT_THAT(Python::runScript("def").error, HasSubstr("SyntaxError"));
    // The explicit length of 7 keeps the embedded NUL and the "y" after it. Built from a plain C
    // string, the script would end at "x = 1" and succeed.
    EXPECT_FALSE(Python::runScript(std::string("x = 1\0y", 7)).succeeded());
    EXPECT_EQ(Python::runScript("sys.exit(7)").exitStatus, 7);
    EXPECT_EQ(Python::runScript("sys.exit()").exitStatus, 0);
    // Evaluating after the two sys.exit calls also shows that the interpreter is still usable.
    EXPECT_EQ(evalPython("floor(pi)"), "3");
}

TEST_F(Interpreter, CapturedStreamsGiveOutputAndTreatErrorTextAsFailure) {
    Python::setStreamsCaptured(true);
    const Python::ScriptResult printed = Python::runScript("print('é')");
    // Nothing is raised here; text on the error stream is enough to fill the error field.
    const Python::ScriptResult warned = Python::runScript("sys.stderr.write('careful')\n");
    // Without a final line end the script still ends its own line.
    const Python::ScriptResult unended = Python::runScript("sys.stderr.write('careful')");
    // Capturing is a switch that stays on until it is cleared, so it is turned off once the three
    // results are held.
    Python::setStreamsCaptured(false);

    EXPECT_TRUE(printed.succeeded());
    EXPECT_EQ(printed.output, "é\n");
    EXPECT_EQ(warned.output, "");
    EXPECT_EQ(warned.error, "While executing script:\nsys.stderr.write('careful')\nPython error:\ncareful");
    EXPECT_EQ(unended.error, warned.error);
}

TEST_F(Interpreter, ReleaserLetsAnotherThreadRunUnderNestedLocks) {
    const PythonGILLocker outer, inner;
    {
        // One releaser has to give up the GIL despite both lockers, and a second must be harmless.
        // If this thread still held the GIL, the other one could not run Python and join would
        // never return. The scope ends before evalPython, which needs the GIL back.
        const PythonGILReleaser released, again;
        std::thread([] { runPython("fromThread = 5"); }).join();
    }
    EXPECT_EQ(evalPython("fromThread"), "5");
}

TEST_F(Interpreter, VariablesTakeKeywordsAndTextsThatSourceCouldNot) {
    runPython("class Box:\n  def make(self, text):\n    box = Box(); box.text = text; return box\nbox = Box()");
    // "class" is a keyword, so "box.class = ..." would not parse as source. The argument holds a
    // quote, a backslash and a line end, which must arrive unchanged.
    ASSERT_TRUE(Python::declareVariable("box.class", "box.make", {std::string("\"\\\n")}));
    ASSERT_TRUE(Python::renameVariable("box.class", "box.in"));
    // getattr is needed because "in" is a keyword as well.
    EXPECT_EQ(evalPython("getattr(box, 'in').text"), "\"\\\n");
    EXPECT_FALSE(Python::isVariableDefined("box.class"));
    EXPECT_FALSE(Python::declareVariable("nothing.x", "box.make", {1}));
    EXPECT_TRUE(Python::deleteVariable("box.in"));
    EXPECT_FALSE(Python::deleteVariable("box.in"));
}

TEST_F(Interpreter, InspectsFunctionArguments) {
    runPython("def f(a, b=1): pass\ndef g(a, **k): pass");
    std::string error;
    std::vector<std::string> names;
    Python::getFunctionArguments("f", &error, &names);
    EXPECT_THAT(names, ElementsAre("a", "b"));
    EXPECT_EQ(error, "");
    // An unsupported signature is reported through the error string, whereas an unknown function
    // throws.
    Python::getFunctionArguments("g", &error, &names);
    EXPECT_EQ(error, "Function contains variadic arguments which is unsupported.");
    EXPECT_THROW(Python::getFunctionArguments("missing", &error, &names), std::runtime_error);
}

TEST_F(Interpreter, CallbacksGetObjectsAndEachFailureIsReported) {
    // "swapped" has the right argument names in the wrong order, so it shows that order counts.
    // The __signature__ property of Deep reads itself, so inspecting the object recurses until
    // Python gives up. "good" returns True at the end only if it receives the very object that
    // "thing" names.
    runPython(
        "thing = [1]\n"
        "def good(path, target): return path + str(target is thing)\n"
        "def swapped(target, path): pass\n"
        "def variadic(path, target, *rest): pass\n"
        "def raises(path, target): sys.exit(3)\n"
        "class Deep:\n"
        "  def __call__(self, path, target): pass\n"
        "  @property\n"
        "  def __signature__(self): return self.__signature__\n"
        "deep = Deep()\n"
        "import types\n"
        "helpers = types.ModuleType('helpers')\n"
        "helpers.good = good\n");
    struct Case {
        const char* callback;
        Python::CallbackStatusEnum status;
        const char* report;
        const char* returned = "";
        const char* reason = "";
    };
    // The byte 0xff is not valid UTF-8, yet it must come back unchanged in the returned text. A
    // sys.exit inside a callback counts as a raised exception, not as an exit request.
    const Case cases[] = {
        {"good", Python::eCallbackStatusSucceeded, "",
         "a\"b\\\xff"
         "True"},
        {"", Python::eCallbackStatusNotRun, ""},
        {"swapped", Python::eCallbackStatusNotRun, "failed: signature\n"},
        {"variadic", Python::eCallbackStatusNotRun, "failed: Function contains variadic"},
        {"absent", Python::eCallbackStatusNotRun, "not found: "},
        {"deep", Python::eCallbackStatusNotRun, "not found: ", "", "maximum recursion depth exceeded"},
        {"raises", Python::eCallbackStatusRaised, "raised: Python exception: 3"},
        // A name is looked up through the modules it goes through, and the spaces around it are no part of it.
        {"helpers.good", Python::eCallbackStatusSucceeded, "",
         "a\"b\\\xff"
         "True"},
        {" \tgood\n", Python::eCallbackStatusSucceeded, "",
         "a\"b\\\xff"
         "True"},
        // A callback read from a file names a function: text that is code is not run.
        {"thing.append(2) or good", Python::eCallbackStatusNotRun, "not found: ", "", "is not a function name"},
    };
    for (const Case& c : cases) {
        // The editor text accumulates over the cases, so remembering its length lets substr pick
        // out what this run added.
        const size_t start = scriptEditorText().size();
        const Python::CallbackResult result = Python::runCallback(
            *app(), c.callback, {{"path", std::string("a\"b\\\xff")}, {"target", Python::Variable{"thing"}}},
            {"failed: ", "signature", "raised: ", "not found: "});
        const std::string report = scriptEditorText().substr(start);
        EXPECT_EQ(result.status, c.status) << c.callback;
        EXPECT_EQ(result.returnedText, c.returned) << c.callback;
        EXPECT_THAT(report, StartsWith(c.report));
        // An empty prefix matches any text, so this check is what makes a successful or empty
        // callback stay silent.
        EXPECT_EQ(report.empty(), *c.report == '\0') << report;
        EXPECT_THAT(report, HasSubstr(c.reason));
        EXPECT_THAT(report, Not(HasSubstr("unsupported callable"))) << c.callback;
    }
    // A second element would mean that the callback text "thing.append(2) or good" had been
    // executed.
    EXPECT_EQ(evalPython("thing"), "[1]");
}

TEST_F(Interpreter, ScriptsAreImportedFromTheirOwnPathAndTakeOnlyFreeNames) {
    const TempDir folder;
    // The counter and the greeting are stored on sys because the imported scripts and the
    // evaluating code share that module, while each script has its own globals.
    const std::string body = "import sys\nsys.runs += 1\ndef hello(): sys.greeted = __file__\n";
    runPython("sys.runs = 0");
    // "random" is also a standard module, the second name is no identifier, and the repeated one
    // must reuse the module already loaded.
    for (const char* name : {"random.py", "my-\"script.py", "ownName.py", "ownName.py"}) {
        const std::string path = folder.write(name, body);
        EXPECT_EQ(Python::callModuleFunction(path, "hello", {}).error, "");
        EXPECT_EQ(evalPython("sys.greeted"), path);
    }
    // Four calls on three distinct files give 3, as the second "ownName.py" call does not run the
    // body again.
    EXPECT_EQ(evalPython("sys.runs"), "3");
    // The script called random.py must not take the place of the standard module, which is
    // recognised by randint.
    EXPECT_EQ(evalPython("hasattr(__import__('random'), 'randint')"), "True");
    EXPECT_EQ(evalPython("ownName is __import__('ownName')"), "True");
}

}  // namespace
}  // namespace Ombrix::Test
