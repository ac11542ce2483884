// Caches on a disk that fills up: a file the disk cannot hold is refused, and the entry goes on in memory. Writing
// into a mapped file whose blocks the disk never gave raises SIGBUS, so these tests run on a real file system of a few
// pages, in a process of their own; again where the file system cannot reserve blocks, and the cache writes them.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <numeric>

#include "engine/base/system/FileDescriptor.h"
#include "engine/base/system/MemoryFile.h"
#include "tests/engine/cache/CacheFixtures.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

constexpr std::size_t kDiskBytes = 64 << 10;

bool writeProcFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return !file.fail();
}

/// Gives this process mount and user namespaces of its own, in which `folder` is a file system of `kDiskBytes`
/// bytes. Needs no privilege where the system lets users make namespaces. Returns what failed, or nothing.
std::string mountSmallDisk(const std::string& folder) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "the namespace's user map";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("ombrix-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                ("size=" + std::to_string(kDiskBytes)).c_str()) != 0) {
        return std::string("mount: ") + std::strerror(errno);
    }
    return {};
}

/// Runs `body` in a child process whose `folder` is a disk of `kDiskBytes` bytes. The body returns its complaints.
/// The child's end is checked here: a signal, a hang or a complaint fails the test.
void runOnSmallDisk(const std::function<std::string(const std::string& folder)>& body) {
    const TempDir temp;
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(120);
        std::string said = mountSmallDisk(temp.path());
        const int code = said.empty() ? 0 : 2;
        // The child must end here whatever the body does: an escaping exception would run the rest of the tests.
        if (code == 0) {
            try {
                said = body(temp.path());
            } catch (const std::exception& e) {
                said = std::string("the body threw: ") + e.what();
            } catch (...) {
                said = "the body threw";
            }
        }
        if (!said.empty() && ::write(channel[1], said.data(), said.size()) < 0) ::_exit(3);
        ::_exit(said.empty() ? 0 : code == 2 ? 2 : 1);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no small disk here: " << said;
    if (WIFSIGNALED(status)) FAIL() << "killed by signal SIG" << ::sigabbrev_np(WTERMSIG(status)) << '\n' << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

/// Complaints, gathered in the child, where a failed expectation would go unseen.
struct Complaints {
    void expect(bool condition, const std::string& what) {
        if (!condition) text += what + '\n';
    }
    std::string text;
};

/// A file system that cannot reserve blocks, as the C library would report it without its own fallback.
std::atomic<int> gRefusedReserves{0};
int refuseToReserve(int, off_t, off_t) {
    ++gRefusedReserves;
    return EOPNOTSUPP;
}

/// Each case runs on a file system that reserves blocks, and on one where they must be written instead.
class FullDisk : public testing::TestWithParam<bool> {
protected:
    /// Run inside the child: from here on, blocks are reserved as the case's file system does it. Returns a check
    /// for the end of the body that the stand-in was asked.
    std::function<void(Complaints&)> useCaseFileSystem() const {
        if (!GetParam()) return [](Complaints&) {};
        setBlockReserver(&refuseToReserve);
        return [](Complaints& complaints) {
            complaints.expect(gRefusedReserves > 0, "the file system's refusal was never asked");
        };
    }
};

INSTANTIATE_TEST_SUITE_P(, FullDisk, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "BlocksWritten" : "BlocksReserved");
});

TEST_P(FullDisk, AFileGrowsOnlyIntoSpaceTheDiskHasGiven) {
    runOnSmallDisk([this](const std::string& folder) {
        Complaints complaints;
        const auto asked = useCaseFileSystem();
        MemoryFile file(folder + "/entry", kDiskBytes / 2, MemoryFile::eFileOpenModeCreateNew);
        std::memset(file.data(), 1, file.size());
        try {
            file.resize(2 * kDiskBytes);
            std::memset(file.data(), 2, file.size());
            complaints.expect(false, "a file larger than the disk was mapped");
        } catch (const std::runtime_error& error) {
            complaints.expect(std::strstr(error.what(), "No space left on device (28)") != nullptr, error.what());
            complaints.expect(file.data() == nullptr, "a failed resize left a mapping");
        }
        // What the failure had reserved is given back: the disk still holds a file of half its size.
        MemoryFile other(folder + "/other", kDiskBytes / 4, MemoryFile::eFileOpenModeCreateNew);
        std::memset(other.data(), 3, other.size());
        asked(complaints);
        return complaints.text;
    });
}

TEST_P(FullDisk, ImagesAndTilesThatTheDiskCannotHoldStayInMemory) {
    runOnSmallDisk([this](const std::string& folder) {
        Complaints complaints;
        const auto asked = useCaseFileSystem();
        constexpr int kCount = 40;  // Each needs a page of its own: more than the disk has.
        const RectI bounds(0, 0, 64, 64);
        {
            const CacheDirectory directory(folder, "DiskCache", false, true);
            directory.cleanUpCacheDiskStructure();
            Cache<Image> images(std::uint64_t{1} << 30, 0.);
            images.api()->setCachePath(directory.path());
            std::vector<ImagePtr> kept;
            for (int time = 1; time <= kCount; ++time) {
                images.getOrCreate(imageKey(time), imageParams(eStorageModeMappedFile, 0, bounds), nullptr,
                                   &kept.emplace_back());
                kept.back()->allocateMemory();
                const Image::WriteAccess access(kept.back().get());
                std::memset(kept.back()->data(), time, bounds.area());
            }
            int inMemory = 0;
            for (const ImagePtr& image : kept) {
                inMemory += image->getResidence() == Residence::Memory;
                complaints.expect(*image->pixelAt(63, 63) == image->getTime(), "an image lost its pixels");
            }
            complaints.expect(inMemory > 0 && inMemory < kCount,
                              std::to_string(inMemory) + " images in memory, not some of them");
        }
        {
            Cache<FrameEntry> tiles(std::uint64_t{1} << 30, 0.);
            tiles.api()->setCachePath(folder);
            tiles.setTiled(4 * kTileSize);
            std::vector<FrameEntryPtr> kept;
            for (int time = 1; time <= kCount; ++time) {
                const RectI tile(0, 0, 32, 32);
                tiles.getOrCreate(frameKey(time), std::make_shared<FrameParams>(tile, eImageBitDepthByte, tile),
                                  nullptr, &kept.emplace_back());
                kept.back()->allocateMemory();
                std::memset(kept.back()->data(), time, 4 * kTileSize);
                kept.back()->markConverted();
            }
            int inMemory = 0;
            for (const FrameEntryPtr& frame : kept) inMemory += frame->getResidence() == Residence::Memory;
            complaints.expect(inMemory > 0 && inMemory < kCount,
                              std::to_string(inMemory) + " tiles in memory, not some of them");
            Times all(kCount);
            std::iota(all.begin(), all.end(), 1);
            complaints.expect(cachedTimes(tiles, kCount) == all, "a tile was lost or damaged");
        }
        asked(complaints);
        return complaints.text;
    });
}

TEST(FullDiskFallback, WhereBlocksCannotBeReservedTheyAreWritten) {
    const TempDir temp;
    const BlockReserver previous = setBlockReserver(&refuseToReserve);
    struct Restore {
        BlockReserver reserver;
        ~Restore() { setBlockReserver(reserver); }
    } restore{previous};
    const int asked = gRefusedReserves;
    const auto blocksOf = [](int descriptor) {
        struct stat status;
        return ::fstat(descriptor, &status) == 0 ? static_cast<std::size_t>(status.st_blocks) * 512 : 0;
    };

    // A growing file: the new bytes have their blocks and read as zeros.
    MemoryFile file(temp.file("grown"), 1 << 16, MemoryFile::eFileOpenModeCreateNew);
    ASSERT_NE(file.data(), nullptr);
    EXPECT_EQ(std::count(file.data(), file.data() + file.size(), '\0'), 1 << 16);
    const FileDescriptor grown(::open(file.path().c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_GE(blocksOf(grown.get()), std::size_t{1} << 16);

    // A hole in the middle of a sparse file, as a tile pool has: only its own range is written.
    const FileDescriptor sparse(::open(temp.file("sparse").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::ftruncate(sparse.get(), 1 << 20), 0);
    ASSERT_EQ(::pwrite(sparse.get(), "end", 3, (1 << 20) - 3), 3);
    const std::size_t before = blocksOf(sparse.get());
    EXPECT_EQ(reserveFileSpace(sparse.get(), 1 << 18, 1 << 16), 0);
    EXPECT_GE(blocksOf(sparse.get()), before + (std::size_t{1} << 16));
    EXPECT_LT(blocksOf(sparse.get()), std::size_t{1} << 19) << "more than the range was written";
    char end[3] = {};
    EXPECT_EQ(::pread(sparse.get(), end, 3, (1 << 20) - 3), 3);
    EXPECT_EQ(std::string(end, 3), "end");
    EXPECT_GT(gRefusedReserves, asked);
}

}  // namespace
}  // namespace Ombrix::Test
