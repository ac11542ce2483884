/*
 * Checks the search for bundles, the loading of their plugins and the cache file that spares
 * describing them again. Most loading tests play successive starts: one FakeHost scans and writes
 * the cache text, then another reads that text, often altered, and scans the same folders. The
 * list of described plugins, the registry's modified flag and the text written afterwards show
 * what was reused. The plugins come from a probe binary, installed in a temporary folder or used
 * in place, and from a folder of faulty ones.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <random>
#include <regex>
#include <sstream>

#include "hostsupport/loading/BundleSearch.h"
#include "tests/hostsupport/FakeHost.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre, testing::HasSubstr, testing::IsEmpty;

// The binary must carry the bundle's name to be found. The copy throws if the file already exists,
// so a folder takes one install.
std::string installProbe(const std::string& folder) {
    const fs::path binary = folder + "/Probe.ofx.bundle/Contents/Linux-x86-64/Probe.ofx";
    fs::create_directories(binary.parent_path());
    fs::copy_file(probeBinary(), binary);
    return binary;
}

void readCache(const std::string& text) {
    std::istringstream stream(text);
    FakeHost::registry().readCache(stream);
}

/// Reads the cache file, scans, and returns the file to write.
std::string start(FakeHost& host, const std::string& cache = "") {
    // Has to precede the scan, which describes the binaries that have no usable record by then.
    readCache(cache);
    host.registry().scanPluginFiles();
    std::ostringstream stream;
    host.registry().writePluginCache(stream);
    return stream.str();
}

// The host is gone on return, so the registry is cleared and just the text reaches the caller's
// next start.
std::string firstCache(const Strings& folders) {
    FakeHost host(folders);
    return start(host);
}

// A plugin that failed to load or describe stays in the map but has no contexts, which is how it
// is told apart here.
Strings usablePlugins(const FakeHost& host) {
    Strings ids;
    for (const auto& [id, plugin] : host.effects.getPluginsByID()) {
        if (!plugin->getContexts().empty()) ids.push_back(id);
    }
    return ids;
}

TEST(BundleSearch, SplitsThePathAndRanksByWholeComponents) {
    EXPECT_THAT(OFX::Host::splitSearchPath("a::b;c:"), ElementsAre("a", "", "b", "c"));
    // The empty entry is a prefix of any path, so the -1 below shows that it matches nothing. A
    // bundle deeper down, as in /x/ofx/sub, takes the position of the entry above it.
    const std::list<std::string> path = {"/x/ofx2/", "/x/ofx", ""};
    EXPECT_EQ(OFX::Host::searchPathPosition("/x/ofx2/A.ofx.bundle", path), 0);
    EXPECT_EQ(OFX::Host::searchPathPosition("/x/ofx/sub/A.ofx.bundle", path), 1);
    EXPECT_EQ(OFX::Host::searchPathPosition("/y/A.ofx.bundle", path), -1);
}

// Of three outer bundles only A counts: the folders `@b` and `c.` are skipped, and In lies inside
// A. The link leads back to the root, and `a` is also given as a folder of its own, so A can be
// reached repeatedly. The binary path follows from the bundle's name; no such file exists here.
TEST(BundleSearch, FindsEachBundleOnceAndSkipsHiddenFolders) {
    const TempDir dir;
    for (const char* name : {"a/A.ofx.bundle/In.ofx.bundle/f", "@b/B.ofx.bundle/f", "c./C.ofx.bundle/f"})
        dir.write(name);
    fs::create_directory_symlink(dir.path(), dir.file("a/loop"));
    const auto search = OFX::Host::findBundles({dir.path(), dir.file("a"), dir.file("absent")});
    ASSERT_EQ(search.bundles.size(), 1u);
    EXPECT_EQ(search.bundles[0].binaryPath, dir.file("a/A.ofx.bundle/Contents/Linux-x86-64/A.ofx"));
}

// Ninety years of 365 days are 2838240000 seconds, which alone exceeds a signed 32-bit count, so a
// time cut to 32 bits would make the binary look changed.
TEST(PluginLoading, AnUnchangedBinaryIsOpenedOnlyWhenItIsUsed) {
    const TempDir dir;
    // A time beyond 32 bits.
    fs::last_write_time(installProbe(dir.path()), fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 90));
    const std::string cache = firstCache({dir.path()});

    FakeHost host({dir.path()});
    EXPECT_EQ(start(host, cache), cache);
    EXPECT_FALSE(host.registry().isModified());
    auto& gain = *host.effects.getPluginByLabel("Gain");
    EXPECT_THAT(gain.getContexts(), ElementsAre(kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral));
    // Must stand before createInstance, which needs the binary. The contexts above came from the
    // cache file.
    EXPECT_FALSE(gain.getBinary()->getBinary().isLoaded());
    EXPECT_EQ(gain.getContext(kOfxImageEffectContextReader), nullptr);
    EXPECT_NE(gain.createInstance(kOfxImageEffectContextGeneral, nullptr), nullptr);
}

TEST(PluginLoading, AChangedRemovedOrOutdatedRecordIsNotTrusted) {
    const TempDir dir;
    const std::string changed = installProbe(dir.file("changed"));
    installProbe(dir.file("removed"));
    const std::string cache = firstCache({dir.path()});
    {
        FakeHost host({dir.path()});
        start(host, std::regex_replace(cache, std::regex("\"v1\""), "\"v0\""));
        EXPECT_EQ(host.described.size(), host.effects.getPlugins().size());
    }
    // Sets the time back, not forward: a record is dropped when the times differ, not just when
    // the file is newer.
    fs::last_write_time(changed, fs::last_write_time(changed) - std::chrono::hours(1));
    fs::remove_all(dir.file("removed"));

    FakeHost host({dir.path()});
    EXPECT_THAT(start(host, cache), testing::Not(HasSubstr("/removed/")));
    EXPECT_TRUE(host.registry().isModified());
    EXPECT_THAT(host.described, testing::Contains(kProbeGainId).Times(1));
}

TEST(PluginLoading, ABundleThatLostItsBinaryOffersNoPlugins) {
    const TempDir dir;
    const std::string binary = installProbe(dir.path());
    const std::string cache = firstCache({dir.path()});
    // The bundle folder stays, so the bundle is still found and its path is still written, but
    // without plugins. In the test above the whole bundle went, and its record with it.
    fs::remove(binary);

    FakeHost host({dir.path()});
    const std::string written = start(host, cache);
    EXPECT_TRUE(host.registry().isModified());
    EXPECT_THAT(host.registry().getPlugins(), IsEmpty());
    EXPECT_THAT(host.described, IsEmpty());
    EXPECT_THAT(written, HasSubstr(binary));
    EXPECT_THAT(written, testing::Not(HasSubstr(kProbeGainId)));
}

TEST(PluginLoading, FaultyBundlesAreReportedOnceAndTheOthersLoad) {
    const TempDir dir;
    dir.write("Text.ofx.bundle/Contents/Linux-x86-64/Text.ofx", "no library");
    dir.write("Empty.ofx.bundle/readme");
    const Strings folders = {dir.path(), faultyFolder()};
    std::string cache;
    {
        FakeHost host(folders);
        testing::internal::CaptureStderr();
        cache = start(host);
        EXPECT_THAT(testing::internal::GetCapturedStderr(),
                    testing::AllOf(HasSubstr("couldn't open library " + dir.path()),
                                   HasSubstr("load failed on plugin ombrix.faulty.FailsLoad"),
                                   HasSubstr("describe failed on plugin ombrix.faulty.FailsDescribe")));
        // Exceptions thrown by a plugin reach the host as messages, exactly two and in this order,
        // while failing statuses go to stderr.
        EXPECT_THAT(
            host.messages,
            ElementsAre(
                "OfxActionLoad:Exception occured in plugin ombrix.faulty.ThrowsInLoad",
                HasSubstr("OfxActionDescribe: Memory allocation error occured in plugin ombrix.faulty.OutOfMemory (")));
        EXPECT_THAT(usablePlugins(host), ElementsAre("ombrix.faulty.Sound"));
    }
    FakeHost host(folders);
    start(host, cache);
    // Failures are recorded too: the second start finds the file up to date and does not have to
    // write it again.
    EXPECT_FALSE(host.registry().isModified());
    EXPECT_THAT(usablePlugins(host), ElementsAre("ombrix.faulty.Sound"));
    EXPECT_EQ(host.effects.getPluginById("ombrix.faulty.FailsLoad")->getPluginHandle(), nullptr);
}

TEST(PluginLoading, ADamagedCacheFileCostsOnlyTheUnfinishedRecords) {
    const TempDir dir;
    installProbe(dir.file("a"));
    installProbe(dir.file("b"));
    const std::string cache = firstCache({dir.path()});
    // The cut falls inside the last plugin's record, so the binary written first is complete and
    // the other is not.
    const size_t cut = cache.rfind("<property ");
    for (const std::string tail : {"", "<<", "<context/>", "<property name='x' type='int' dimension='2000000000'>"}) {
        FakeHost host({dir.path()});
        EXPECT_THROW(readCache(cache.substr(0, cut) + tail), std::exception) << tail;
        EXPECT_TRUE(host.registry().isModified());
        EXPECT_EQ(start(host), cache) << tail;
        // Both folders hold the same binary. With n plugins in each, 2n are listed and the n of
        // the unfinished record are described again.
        EXPECT_EQ(host.described.size() * 2, host.effects.getPlugins().size()) << tail;
    }
}

TEST(PluginLoading, EveryTruncatedOrMutatedCacheFileLoadsOrFails) {
    const std::string cache = firstCache({probeFolder(), faultyFolder()});
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < cache.size(); cut += 37) damaged.push_back(cache.substr(0, cut));
    // The fixed seed makes a run repeatable: the same cache text gives the same damaged copies.
    std::mt19937 random(5);
    const std::string replacements = "09-<>/\"= x\n\xFF";
    for (int i = 0; i < 400; ++i) {
        std::string copy = cache;
        for (int n = 0; n < 3; ++n) {
            const size_t at = random() % copy.size();
            const char byte = replacements[random() % replacements.size()];
            if (random() % 2) {
                copy[at] = byte;
            } else {
                copy.insert(at, std::string(1 + random() % 9, byte));
            }
        }
        damaged.push_back(copy);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string& text = damaged[i];
        FakeHost host({probeFolder(), faultyFolder()});
        try {
            readCache(text);
        } catch (const std::exception&) {
            // A damaged text may also be accepted, for instance when a digit became another digit.
            // What is required is that a rejected one marks the cache for writing.
            EXPECT_TRUE(host.registry().isModified());
        }
        // Describing the binaries again is slow: a sample of the copies goes on to the scan.
        if (i % 16 != 0) continue;
        host.registry().scanPluginFiles();
        std::ostringstream written;
        host.registry().writePluginCache(written);
        FakeHost again({probeFolder(), faultyFolder()});
        // Whatever was taken in from a damaged text must be written in a form that can be read
        // again.
        EXPECT_NO_THROW(readCache(written.str())) << text;
    }
}

TEST(PluginLoading, ARepeatedRecordOfABinaryIsReadOnce) {
    const std::string cache = firstCache({probeFolder()});
    const size_t bundle = cache.find("<bundle>");
    // Joins the header with the bundles, without the closing tag, and then the bundles once more
    // with it. The repeat must add no plugins, yet mark the file as modified.
    const std::string repeated = cache.substr(0, bundle) + cache.substr(bundle, cache.rfind("</cache>") - bundle) +
                                 cache.substr(bundle);
    size_t plugins = 0;
    {
        FakeHost once({probeFolder()});
        start(once, cache);
        plugins = once.effects.getPlugins().size();
    }
    FakeHost host({probeFolder()});
    EXPECT_EQ(start(host, repeated), cache);
    EXPECT_TRUE(host.registry().isModified());
    EXPECT_THAT(host.described, IsEmpty());
    EXPECT_EQ(host.effects.getPlugins().size(), plugins);
}

TEST(PluginLoading, ARecordWithADamagedIndexStillReachesItsOwnPlugin) {
    const std::string cache = firstCache({probeFolder()});
    // Goes through a temporary x, since replacing 0 by 1 and then 1 by 0 would leave both at 0.
    // The `api=` in the pattern keeps it off the indices of property values.
    std::string swapped = std::regex_replace(cache, std::regex("index=\"0\" api="), "index=\"x\" api=");
    swapped = std::regex_replace(swapped, std::regex("index=\"1\" api="), "index=\"0\" api=");
    swapped = std::regex_replace(swapped, std::regex("index=\"x\" api="), "index=\"1\" api=");
    ASSERT_NE(swapped, cache);

    FakeHost host({probeFolder()});
    start(host, swapped);
    for (const char* id : {kProbeGainId, kProbeScriptedId}) {
        const OFX::Host::PluginHandle* handle = host.effects.getPluginById(id)->getPluginHandle();
        ASSERT_NE(handle, nullptr) << id;
        EXPECT_STREQ(handle->getOfxPlugin()->pluginIdentifier, id);
    }
}

TEST(PluginLoading, AnyTextOfAPluginLeavesTheCacheFileReadable) {
    const ProbeScript script([](const Probe::Call& call) {
        call.setStrings(call.effectProps(), kOfxPropPluginDescription,
                        {"<\"&'>\t\r\n\x7F é\xC2\x85😀|\x1F|\xE9|\xC0\x80|\xED\xA0\x80"});
        call.setStrings(call.effectProps(), kOfxPropIcon, {"", "icon.png"});
        call.setDoubles(call.effectProps(), kTuttleOfxImageEffectPropEvaluation, {1234567});
        return kOfxStatReplyDefault;
    });
    const std::string cache = firstCache({probeFolder()});
    // Doubles are written with six significant digits, so 1234567 comes back as 1234570.
    EXPECT_THAT(cache, HasSubstr("        <value index=\"0\" value=\"1.23457e+06\" />\n"));

    FakeHost host({probeFolder()});
    start(host, cache);
    EXPECT_THAT(host.described, IsEmpty());
    const auto& props = host.effects.getPluginById(kProbeScriptedId)->getDescriptor().getProps();
    // Characters the file cannot hold become one U+FFFD for each byte: one for \x1F, one for the
    // lone \xE9, two for \xC0\x80 and three for \xED\xA0\x80. Quotes, markup, tabs and line ends
    // survive unchanged.
    EXPECT_EQ(props.getStringProperty(kOfxPropPluginDescription),
              "<\"&'>\t\r\n\x7F é\xC2\x85😀|\uFFFD|\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(props.getStringProperty(kOfxPropIcon, 1), "icon.png");
}

TEST(PluginLoading, TheNewestVersionWinsAndThenTheEarlierFolder) {
    FakeHost host;
    const std::list<std::string> path = {"/x/ofx2", "/x/ofx"};
    // A list, because plugins keep the address of their binary, and adding to a list does not move
    // earlier elements.
    std::list<OFX::Host::PluginBinary> binaries;
    const auto confirm = [&](const std::string& folder, int major, int minor) {
        auto& binary = binaries.emplace_back("", folder + "/A.ofx.bundle", 0, 0);
        auto* plugin =
            &binary.addPlugin(host.effects.newPlugin(&binary, 0, {kOfxImageEffectPluginApi, 1, "a", major, minor}));
        host.effects.confirmPlugin(plugin, path);
        return plugin;
    };
    // Version 2.0 wins overall although its folder is second. Within major 1, early13 displaces
    // late13, which was confirmed first, because its folder stands earlier in `path`. The lower
    // early12 comes last and changes neither map.
    const auto* late13 = confirm("/x/ofx", 1, 3);
    const auto* only20 = confirm("/x/ofx", 2, 0);
    const auto* early13 = confirm("/x/ofx2", 1, 3);
    const auto* early12 = confirm("/x/ofx2", 1, 2);

    EXPECT_EQ(host.effects.getPluginsByID().at("a"), only20);
    EXPECT_EQ(host.effects.getPluginsByIDMajor().at({"a", 1}), early13);
    EXPECT_EQ(host.effects.getPluginById("a"), only20);
    EXPECT_EQ(host.effects.getPluginById("a", 1), late13);
    EXPECT_EQ(host.effects.getPluginById("a", 1, 2), early12);
    EXPECT_EQ(host.effects.getPluginById("A"), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test
