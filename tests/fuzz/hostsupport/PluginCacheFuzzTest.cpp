/*
 * Has one host scan two plug-in folders and write its cache, then lets a fresh host read each
 * damaged copy of that text, which must either load or throw a std::exception.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/fuzz/support/AllocationWatch.h"
#include "tests/fuzz/support/Mutator.h"
#include "tests/hostsupport/FakeHost.h"

namespace Ombrix::Test {
namespace {

constexpr int kCopies = 1000;

TEST(PluginCacheFuzz, DamagedCacheFilesLoadOrFail) {
    const Strings folders = {probeFolder(), faultyFolder()};
    std::string good;
    {
        FakeHost host(folders);
        host.registry().scanPluginFiles();
        std::ostringstream stream;
        host.registry().writePluginCache(stream);
        good = stream.str();
    }
    Mutator mutator(4);
    int loaded = 0;
    // What the loader says of each damage.
    testing::internal::CaptureStderr();
    for (int i = 0; i < kCopies; ++i) {
        const std::string copy = i % 2 ? mutator.mutateNumbers(good) : mutator.mutate(good);
        // A new host for each copy keeps isModified() from reporting a change that an earlier copy
        // caused.
        FakeHost host(folders);
        std::istringstream stream(copy);
        resetAllocationWatch();
        try {
            host.registry().readCache(stream);
            ++loaded;
        } catch (const std::exception&) {
            // A file that cannot be read is described again.
            EXPECT_TRUE(host.registry().isModified()) << "copy " << i;
        }
        // Checked after a failed load too: an oversized request throws std::bad_alloc, which the
        // handler above would otherwise pass off as an ordinary refusal.
        EXPECT_LE(largestAllocationRequest(), kAllocationLimit) << "copy " << i;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, kCopies);
}

}  // namespace
}  // namespace Ombrix::Test
