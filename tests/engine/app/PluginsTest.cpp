/*
 * Exercises how plug-ins are registered, named, loaded and found. The first tests build a
 * PluginRegistry, a Plugin, a comparator or a LibraryBinary by hand and need no running
 * application. The tests on the Plugins fixture go through appPTR instead. The two discovery tests
 * put folders on a search path variable, restart the engine so that it scans them, and then query
 * the resulting registry by id. A scope guard takes the variable away again, so that later tests
 * do not inherit it.
 */
#include <QScopeGuard>

#include "engine/app/plugins/PluginMemory.h"
#include "engine/app/plugins/PluginRegistry.h"
#include "engine/node/Node.h"
#include "tests/engine/app/ProbeEffects.h"
#include "tests/probe/Probe.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Returns null when the id is already registered with the same major and minor version, so a
// caller that dereferences the result must pass a fresh combination.
Plugin* add(PluginRegistry& registry, const char* id, const char* label, const char* group, int major = 1,
            int minor = 0) {
    PluginDescription description;
    description.id = id;
    description.label = label;
    description.grouping << group;
    description.majorVersion = major;
    description.minorVersion = minor;
    return registry.add(description);
}

TEST(PluginRegistry, ChoosesTheAskedMajorVersionOrTheNextOneUp) {
    PluginRegistry registry;
    // The versions arrive out of order, so the lookups below cannot succeed by insertion order
    // alone. The first element spells out std::pair because a bare braced pair gives the list no
    // element type to deduce.
    for (const auto& [major, minor] : {std::pair(4, 1), {2, 0}, {6, 0}, {4, 3}, {2, 5}}) {
        add(registry, "a.Blur", "BlurOFX", "Filter", major, minor);
    }
    // Version 4.3 of this id exists already, so it is refused although its label differs.
    EXPECT_EQ(add(registry, "a.Blur", "Again", "Filter", 4, 3), nullptr);
    registry.assignShortLabels();

    // A major of -1 asks for the highest version. Otherwise the lowest major not below the one
    // asked for wins, with its highest minor: 3 gives 4.3 rather than 4.1. Asking for 9, above
    // everything registered, falls back to 6.0.
    const std::pair<int, const char*> cases[] = {{-1, "Blur 6.0"}, {1, "Blur 2.5"}, {2, "Blur 2.5"},
                                                 {3, "Blur 4.3"},  {4, "Blur 4.3"}, {9, "Blur 6.0"}};
    for (const auto& [major, expected] : cases) {
        EXPECT_EQ(registry.find("a.Blur", major, false)->getLabelVersionMajorMinorEncoded(), expected) << major;
    }
    // With true as the last argument the lower-case id finds a.Blur; with false the same lookup
    // throws instead of returning null.
    EXPECT_EQ(registry.find("a.blur", 2, true)->generateUserFriendlyPluginIDMajorEncoded(), "Blur 2  [Filter]");
    EXPECT_THROW(registry.find("a.blur", 2, false), std::invalid_argument);
    // An old id is the full label, two spaces and the bracketed group. The shortened label is not
    // accepted, and a miss gives null here where find throws. The rule for majors is the same: 3
    // leads to 4.
    EXPECT_EQ(registry.findByOldID("BlurOFX  [Filter]", 3)->getMajorVersion(), 4);
    EXPECT_EQ(registry.findByOldID("Blur  [Filter]", 3), nullptr);
}

TEST(PluginRegistry, KeepsSuffixesOnlyWhereOneMenuWouldShowTheSameLabelTwice) {
    PluginRegistry registry;
    // The pointers are kept while more plug-ins are added, so the registry must not move a plug-in
    // once it has returned it. Both Filter entries would shorten to Blur and therefore keep their
    // suffixes, whereas the two Text entries sit in different groups and may both lose theirs.
    const std::pair<Plugin*, const char*> cases[] = {
        {add(registry, "a", "BlurOFX", "Filter"), "BlurOFX"},
        {add(registry, "b", "BlurCImg", "Filter"), "BlurCImg"},
        {add(registry, "c", "TextOFX", "Draw"), "Text"},
        {add(registry, "d", "TextOIIO", "Other"), "Text"},
        {add(registry, "e", "WriteOFX", "Image"), "WriteOFX"},
        {add(registry, "velkafx.openfx.ReadPNG", "HiddenOFX", "Image"), "HiddenOFX"},
    };
    // Has to follow the last add, because whether a short label clashes depends on the other
    // plug-ins in the same group.
    registry.assignShortLabels();
    for (const auto& [plugin, label] : cases) EXPECT_EQ(plugin->getLabelWithoutSuffix(), label);
    EXPECT_FALSE(cases[5].first->getIsUserCreatable());
}

TEST(Plugin, NamesItselfFromItsLabelWithoutSuffixAndFindsItsModule) {
    // One suffix at the end is removed, not several: GradeOFXCImg becomes GradeOFX. OFX at the
    // start stays, a label that is nothing but the suffix becomes empty, and ReadOIIO and WriteOFX
    // are kept whole.
    const std::pair<const char*, const char*> labels[] = {
        {"BlurCImg", "Blur"},     {"MergeOFX", "Merge"},  {"ColorOIIO", "Color"},       {"ReadOIIO", "ReadOIIO"},
        {"WriteOFX", "WriteOFX"}, {"OFXBlur", "OFXBlur"}, {"GradeOFXCImg", "GradeOFX"}, {"OFX", ""},
    };
    for (const auto& [label, stripped] : labels) EXPECT_EQ(Plugin::makeLabelWithoutSuffix(label), stripped) << label;

    // An empty description still has major version 1, and the separators remain around the empty
    // label and group, hence the leading spaces in the expected texts.
    Plugin plugin({});
    EXPECT_EQ(plugin.getResourcesPath(), ":/Resources/");
    EXPECT_EQ(plugin.getLabelVersionMajorEncoded(), " 1");
    EXPECT_EQ(plugin.generateUserFriendlyPluginID(), "  []");

    // The directory starts with a marker value to show that a module without a slash leaves that
    // output untouched. With a path, the split comes after the last slash, which stays with the
    // directory.
    QString name, directory = "kept";
    plugin.setPythonModule("MyGroup");
    plugin.getPythonModuleNameAndPath(&name, &directory);
    EXPECT_EQ(std::pair(name, directory), std::pair(QString("MyGroup"), QString("kept")));
    plugin.setPythonModule("/a/b/MyGroup");
    plugin.getPythonModuleNameAndPath(&name, &directory);
    EXPECT_EQ(std::pair(name, directory), std::pair(QString("MyGroup"), QString("/a/b/")));
}

TEST(FormatExtensionCompareCaseInsensitive, IgnoresCaseAndPutsBytesAbove127First) {
    const FormatExtensionCompareCaseInsensitive less;
    // Neither is less than the other, so an ordered container using this comparator treats both
    // spellings as one key.
    EXPECT_FALSE(less("EXR", "exr") || less("exr", "EXR"));
    EXPECT_TRUE(less("jp", "JPG") && !less("JPG", "jp"));
    // Both UTF-8 bytes of the accented letter are above 127 and sort before plain letters, which
    // is the order that signed char values give.
    EXPECT_TRUE(less("\xc3\xa9", "a") && !less("a", "\xc3\xa9"));
    EXPECT_TRUE(less("Dpx", "exr"));
}

TEST(LibraryBinary, LoadsTheSymbolsThatExist) {
    LibraryBinary library("libm.so.6");
    // One missing symbol makes the result false, yet cbrt, listed after it, can still be found and
    // called below.
    EXPECT_FALSE(library.loadFunctions({"noSuchSymbol", "cbrt"}));
    EXPECT_DOUBLE_EQ(library.findFunction<double (*)(double)>("cbrt").second(27), 3);
    EXPECT_FALSE(library.findFunction<void (*)()>("noSuchSymbol").first);
    EXPECT_FALSE(LibraryBinary("/no/such/library.so").isValid());
    // A library of the built-in type refuses to load a file, even one that loads normally in the
    // first line of this test.
    EXPECT_FALSE(LibraryBinary(LibraryBinary::eLibraryTypeBuiltin).loadBinary("libm.so.6"));
}

using Plugins = EngineTest;

TEST_F(Plugins, MemoryTotalAlwaysEqualsTheBytesHeld) {
    const NodePtr node = createNode<ProbeWriter>();
    // Pending events are handled before the total is read, so that a change still waiting in the
    // event queue is counted.
    const auto total = [] {
        processEvents();
        return appPTR->getTotalNodesMemoryRegistered();
    };
    auto block = std::make_unique<PluginMemory>(node->getEffectInstance());
    // Each allocation replaces the one before it: after 1000 and then 300 bytes the total is 300,
    // not 1300. Asking for 0 bytes succeeds and leaves the 300 in place.
    EXPECT_TRUE(block->alloc(1000) && block->alloc(300) && block->alloc(0));
    EXPECT_EQ(total(), 300);

    // An unlock without a lock must leave no debt behind. If it did, the next lock would merely
    // cancel it, and the allocation that follows would not be refused.
    block->unlock();
    block->lock();
    EXPECT_FALSE(block->alloc(10));
    block->unlock();
    // No machine can supply this size. The block has already given up its 300 bytes when the
    // exception leaves, so the pointer is null and the total must fall to 0.
    EXPECT_THROW(block->alloc(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_EQ(block->getPtr(), nullptr);
    block->freeMem();
    EXPECT_EQ(total(), 0);

    EXPECT_TRUE(block->alloc(50));
    // Destroying the block without freeMem has to take its 50 bytes off the total as well.
    block.reset();
    EXPECT_EQ(total(), 0);
}

TEST_F(Plugins, PythonPlugInsAreFoundInOrderAndAFailingScriptIsPassedOver) {
    const TempDir first, second;
    // These scripts share one id, so label, version and folder order decide which of them a lookup
    // returns.
    const std::string pyPlug = "def createInstance(app, group): pass\ndef getPluginID(): return 'py.Glow'\n";
    first.write("init.py", "order = ['first']");
    first.write("initGui.py", "order.append('gui')");
    // SystemExit does not derive from Python's Exception, so a handler for ordinary errors would
    // miss it and the script could end the whole program.
    first.write("Broken.py", pyPlug + "def getLabel(): raise SystemExit");
    // A script without createInstance is no plug-in. It leaves a mark on sys if it runs, and the
    // test expects no such mark.
    first.write("helper.py", "import sys\nsys.helperRan = True");
    first.write("Glow.py", pyPlug + "def getLabel(): return 'Glow'\ndef getIconPath(): return 'glow.png'");
    const std::string icon = first.write("glow.png");
    // The script fails after its first statement, so its entry in order remains while the division
    // error goes to the log.
    second.write("init.py", "order.append('second')\n1 / 0");
    second.write("Same.py", pyPlug + "def getLabel(): return 'Shadowed'");
    second.write("Newer.py", pyPlug +
                                 "def getLabel(): return 'Glow2'\ndef getVersion(): return 2\n"
                                 "def getGrouping(): return 'Filter/Light'");
    // Both separators are used, with an empty entry between them and the first folder named twice.
    // Neither may make a script run again: order holds 'first' once.
    qputenv("OMBRIX_PLUGIN_PATH", (first.path() + ";:" + second.path() + ':' + first.path()).c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));

    EXPECT_EQ(evalPython("(order, hasattr(sys, 'helperRan'))"), "(['first', 'second'], False)");
    // Glow.py and Same.py have the same id and both answer to major version 1. The earlier folder
    // wins, so the label is Glow and not Shadowed.
    const Plugin* glow = appPTR->getPluginBinary("py.Glow", 1, -1, false);
    EXPECT_EQ(glow->getPluginLabel(), "Glow");
    EXPECT_EQ(glow->getIconFilePath().toStdString(), icon);
    EXPECT_THAT(glow->getGrouping(), ElementsAre("Other"));
    // Asking for the highest version finds Newer.py, whose grouping is split at the slash into two
    // levels.
    EXPECT_THAT(appPTR->getPluginBinary("py.Glow", -1, -1, false)->getGrouping(), ElementsAre("Filter", "Light"));
    EXPECT_THAT(appPTR->getPluginIDs("GLOW"), ElementsAre("py.Glow"));

    std::list<LogEntry> log;
    appPTR->getErrorLog_mt_safe(&log);
    // Just the two failing scripts are logged; the shadowed duplicate and helper.py are not
    // errors. The init.py error comes first although its folder is the later one, as init scripts
    // run before plug-ins are loaded.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log.front().message.toStdString(), HasSubstr("ZeroDivisionError"));
    EXPECT_THAT(log.back().message.toStdString(), HasSubstr("Broken.py"));
}

TEST_F(Plugins, OpenFXBundlesOnTheSearchPathAreRegisteredAndBrokenOnesPassedOver) {
    qputenv("OFX_PLUGIN_PATH", (probeFolder() + ':' + faultyFolder()).c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OFX_PLUGIN_PATH"); });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool started = restart({"--no-settings"});
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // Checked after both captures have ended, since a failing ASSERT returns at once and would
    // leave the streams captured for the tests that follow.
    ASSERT_TRUE(started);

    // The Sound plug-in must be present too, so the failures of the two plug-ins below do not take
    // it down with them.
    for (const char* id : {kProbeGainId, kProbeScriptedId, "ombrix.faulty.Sound"}) {
        const Plugin* plugin = appPTR->getPluginBinary(id, -1, -1, false);
        EXPECT_TRUE(plugin->getOfxPlugin()) << id;
    }
    EXPECT_THROW(appPTR->getPluginBinary("ombrix.faulty.FailsLoad", -1, -1, false), std::invalid_argument);
    EXPECT_THROW(appPTR->getPluginBinary("ombrix.faulty.FailsDescribe", -1, -1, false), std::invalid_argument);
}

}  // namespace
}  // namespace Ombrix::Test
