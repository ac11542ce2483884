/*
 * Checks how paths are rewritten between plain form and a form that starts with a bracketed
 * variable such as [Project]. Most tests feed a table of inputs and expected results to one
 * helper, which rewrites a copy of each path in place. The last test uses real folders, since
 * rebasing depends on symbolic links.
 */
#include "engine/project/PathVariables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace Ombrix {
namespace {

using PathVariables::Map;

struct Case {
    const char* path;
    const char* expected;
};

template <typename Rewrite>
void expectRewrites(std::initializer_list<Case> cases, Rewrite rewrite) {
    for (const Case& c : cases) {
        std::string path = c.path;
        rewrite(path);
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(PathVariables, ExpandsChainsOfLeadingReferences) {
    // [Shot] becomes [Scene]/s01, then [Project]/sc1/s01, then /data/show/sc1/s01. Only a whole
    // name at the very start counts, and a variable that refers to itself must end unchanged
    // rather than loop.
    const Map variables = {
        {"Project", "/data/show"}, {"Scene", "[Project]/sc1"}, {"Shot", "[Scene]/s01"}, {"Loop", "[Loop]"}};
    expectRewrites({{"[Shot]/f.png", "/data/show/sc1/s01/f.png"},
                    {"[Project]", "/data/show"},
                    {"x[Project]/a", "x[Project]/a"},
                    {"[Projects]/a", "[Projects]/a"},
                    {"[Loop]/a", "[Loop]/a"}},
                   [&](std::string& path) { PathVariables::expand(variables, path); });
}

TEST(PathVariables, SimplifiesByTheLongestRunOfWholeComponents) {
    // sc10 begins with the letters of sc1 but is another component, so only [Project] fits it. An
    // empty variable matches nothing.
    const Map variables = {
        {"Empty", ""}, {"Project", "/data/show"}, {"Scene", "/data/show/sc1"}, {"Twin", "/data/show"}};
    expectRewrites({{"/data/show/sc1/f.png", "[Scene]/f.png"},
                    {"/data/show/sc10/f.png", "[Project]/sc10/f.png"},
                    {"/data/show", "[Project]"},
                    {"/data/show2/a.png", "/data/show2/a.png"}},
                   [&](std::string& path) { PathVariables::simplify(variables, path); });
}

TEST(PathVariables, MakesPathsInsideAndOutsideTheDirectoryRelative) {
    expectRewrites({{"/data/show/a.png", "[Project]/a.png"},
                    {"/data/other/a.png", "[Project]/../other/a.png"},
                    {"/data/show2/a.png", "[Project]/../show2/a.png"}},
                   [](std::string& path) { PathVariables::makeRelative("Project", "/data/show", path); });
    // The directory's own trailing slash belongs to the variable, so none follows the bracket.
    expectRewrites({{"/data/show/a.png", "[Project]a.png"}},
                   [](std::string& path) { PathVariables::makeRelative("Project", "/data/show/", path); });
}

TEST(PathVariables, CanonicalizesAgainstTheProjectDirectory) {
    // An unknown variable is taken as an ordinary folder name, and an empty path stays empty.
    expectRewrites(
        {{"a/b.png", "/no/show/a/b.png"}, {"[Missing]/a", "/no/show/[Missing]/a"}, {"", ""}, {"/usr/../usr", "/usr"}},
        [](std::string& path) {
            PathVariables::canonicalize({{"Project", "/no/show"}}, path);
        });
    expectRewrites({{"a/b.png", "a/b.png"}}, [](std::string& path) { PathVariables::canonicalize({}, path); });
}

TEST(PathVariables, ARebasedPathStillNamesTheSameFile) {
    const Ombrix::Test::TempDir root;
    const std::string plate = root.write("old/plate.exr");
    std::filesystem::create_directories(root.file("deep/down/new"));
    // Going up from link leads to deep/down, not to the root, so a rebase that only compared the
    // text of the paths would name the wrong file.
    std::filesystem::create_directory_symlink(root.file("deep/down/new"), root.file("link"));
    const Map before = {{"Project", root.file("old")}};

    for (const std::string& directory : {root.file("deep"), root.file("link"), root.path()}) {
        std::string path = "[Project]/plate.exr";
        ASSERT_TRUE(PathVariables::rebase(before, "Project", directory, path));
        EXPECT_TRUE(PathVariables::refersTo("Project", path));
        PathVariables::canonicalize({{"Project", directory}}, path);
        // The expected path is resolved too, as the temporary folder may itself lie behind a link.
        EXPECT_EQ(path, std::filesystem::canonical(plate)) << directory;
    }

    std::string path = "[Project]/plate.exr";
    EXPECT_FALSE(PathVariables::rebase({}, "Project", root.path(), path)) << "the first save has nothing to come from";
    EXPECT_FALSE(PathVariables::rebase(before, "Project", root.file("missing"), path));
}

}  // namespace
}  // namespace Ombrix
