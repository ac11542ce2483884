/*
 * Exercises the engine's access to the operating system: files replaced atomically, streams,
 * memory-mapped files, memory and open file limits, processes and standard folders. Failures are
 * provoked for real, with missing folders and lowered process limits, instead of through fakes. As
 * limits, environment variables and signal handling belong to the whole process, the limits and
 * PATH are put back by scope guards. Files are written into a temporary folder made for each test.
 */
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLocale>
#include <QScopeGuard>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/base/system/AtomicFile.h"
#include "engine/base/system/FStreamsSupport.h"
#include "engine/base/system/MemoryFile.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/base/system/OpenFileLimit.h"
#include "engine/base/system/ProcInfo.h"
#include "engine/base/system/StandardPaths.h"
#include "tests/support/TempDir.h"

namespace Ombrix {
namespace {

namespace fs = std::filesystem;
using Test::readFile;
using Test::TempDir;
using testing::HasSubstr;
using testing::ThrowsMessage;

/// Lowers one of the process's limits until the result is destroyed.
auto lowerLimit(int resource, rlim_t value) {
    rlimit before{};
    getrlimit(resource, &before);
    // Only the soft limit changes. An unprivileged process can't raise a hard limit again, so
    // lowering that would make the restoring call fail.
    const rlimit lowered{value, before.rlim_max};
    setrlimit(resource, &lowered);
    // Copies the old limits, since the locals are gone by the time the guard runs. The caller has
    // to keep the result in a variable, or the limit is restored at once.
    return qScopeGuard([=] { setrlimit(resource, &before); });
}

auto pretendTheDiskFillsAt(rlim_t bytes) {
    // Writing past the file size limit raises this signal, which ends the process by default. Once
    // it is ignored the write fails with an error instead. It stays ignored after the guard has
    // gone.
    std::signal(SIGXFSZ, SIG_IGN);
    return lowerLimit(RLIMIT_FSIZE, bytes);
}

TEST(AtomicFile, ReplacesTheTargetOfALinkAndKeepsItsPermissions) {
    const TempDir folder;
    const std::string path = folder.write("shot", "old");
    // Differs from what a newly created file usually gets, so the check below fails if the
    // replacement doesn't take the mode over.
    fs::permissions(path, fs::perms(0640));
    // The relative target is resolved from the folder of the link, so it leads to `path`.
    fs::create_symlink("shot", folder.file("link"));

    replaceFileAtomically(folder.file("link"), "new");
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
}

TEST(AtomicFile, AFailureLeavesOnlyTheOldFile) {
    const TempDir folder;
    const std::string path = folder.write("shot", "old");
    // The writer's own exception has to come through with its type unchanged.
    EXPECT_THROW(replaceFileAtomically(path, [](std::ostream&) { throw std::logic_error("half way"); }),
                 std::logic_error);
    // 100 bytes against a limit of 10 fail part of the way through. The guard lives inside the
    // block, so the limit is lifted again while the exception leaves it.
    EXPECT_THROW(
        {
            const auto fullDisk = pretendTheDiskFillsAt(10);
            replaceFileAtomically(path, std::string(100, 'x'));
        },
        std::system_error);
    EXPECT_THROW(replaceFileAtomically(folder.file("missing/shot"), "new"), std::system_error);

    EXPECT_EQ(readFile(path), "old");
    // One entry is left after three failures, so no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(FStreamsSupport, OpensOnUtf8PathsWithTheDirectionAddedAndFailsQuietly) {
    const TempDir folder;
    // Accented and Japanese letters, so that a path treated as anything but UTF-8 misses the file.
    const std::string path = folder.write("pr\u00e9r\u00e9glages \u30ce\u30fc\u30c9.xml", "abc");

    std::ifstream in;
    in.setstate(std::ios_base::eofbit);  // left over from an earlier file
    FStreamsSupport::open(&in, path, std::ios_base::binary);
    // Holds only if opening also clears the flag set above; otherwise the read below would yield
    // nothing.
    ASSERT_TRUE(in.good());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");

    std::ofstream out;
    // Appending is asked for without naming output, and the old content has to survive.
    FStreamsSupport::open(&out, path, std::ios_base::app);
    out << "de";
    out.close();
    EXPECT_EQ(readFile(path), "abcde");
    FStreamsSupport::open(&out, path, std::ios_base::binary);  // output alone replaces the content
    out << "x";
    out.close();
    EXPECT_EQ(readFile(path), "x");

    std::ifstream missing;
    // Failure is reported through the stream's state alone, so callers have to test the stream
    // after opening.
    EXPECT_NO_THROW(FStreamsSupport::open(&missing, folder.file("missing.xml")));
    EXPECT_TRUE(missing.fail());
    std::ofstream nowhere;
    FStreamsSupport::open(&nowhere, folder.file("no/such/folder/out.xml"));
    EXPECT_TRUE(nowhere.fail());
}

TEST(MemoryFile, KeepsItsContentsThroughResizingAndReopening) {
    const TempDir folder;
    const std::string path = folder.file("entry");
    {
        MemoryFile file(path, MemoryFile::eFileOpenModeCreateNew);
        // A new file is empty and has nothing to map, so there is no pointer until the first
        // `resize`.
        EXPECT_EQ(file.data(), nullptr);
        file.resize(4);
        std::copy_n("abcd", 4, file.data());
        file.resize(2);
        // Shrinking to 2 and growing to 3 must bring back a zero byte, not the old c.
        file.resize(3);
        EXPECT_TRUE(file.flush(MemoryFile::eFlushTypeSync));
    }
    MemoryFile file(path, MemoryFile::eFileOpenModeOpenExisting);
    // Both strings are built with an explicit length, because the third byte is a NUL that would
    // end a C string.
    EXPECT_EQ(std::string(file.data(), file.size()), std::string("ab\0", 3));
    file.remove();
    // Removing also drops the mapping, so pointers obtained earlier are no longer valid.
    EXPECT_EQ(file.data(), nullptr);
    // The error carries the path, the system's text and its number; 2 is ENOENT.
    EXPECT_THAT([&] { file.open(path, MemoryFile::eFileOpenModeOpenExisting); },
                ThrowsMessage<std::runtime_error>("MemoryFile EXC : Failed to open \"" + path +
                                                  "\": No such file or directory (2)"));
}

TEST(MemoryFile, ReservesItsBlocksSoThatAFullDiskIsAnError) {
    const TempDir folder;
    MemoryFile file(folder.file("entry"), 1 << 20, MemoryFile::eFileOpenModeCreateOrTruncate);
    struct stat status {};
    stat(file.path().c_str(), &status);
    // `st_blocks` counts units of 512 bytes, so 1 MiB takes at least 2048 of them. A file that was
    // merely extended would be sparse and report fewer. On such a file a full disk shows up only
    // when the mapped memory is written, as a fatal signal.
    EXPECT_GE(status.st_blocks * 512, 1 << 20);

    const auto grow = [&] {
        const auto fullDisk = pretendTheDiskFillsAt(1 << 20);
        // Asks for 2 MiB where 1 MiB is allowed.
        file.resize(2 << 20);
    };
    EXPECT_THAT(grow, ThrowsMessage<std::runtime_error>(HasSubstr("Failed to truncate the file")));
    // After a failed `resize` there is no mapping left, not even the old one, so the data pointer
    // has to be checked again.
    EXPECT_EQ(file.data(), nullptr);
}

TEST(MemoryInfo, MeasuresAndPrintsSizes) {
    EXPECT_GT(getAmountFreePhysicalRAM(), 1u << 20);
    EXPECT_LT(getAmountFreePhysicalRAM(), getSystemTotalRAM());

    // Fixes the decimal separator, which would otherwise follow the locale of the machine.
    QLocale::setDefault(QLocale::c());
    // KiB are printed without decimals, MiB with one, GiB with two and TiB with three. 1073741823
    // is one byte short of a GiB, so it keeps the smaller unit and rounds to 1024.0 MiB.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0 byte(s)"},         {1023, "1023 byte(s)"},
                                                           {1536, "1 KiB"},          {1073741823, "1024.0 MiB"},
                                                           {1610612736, "1.50 GiB"}, {1ULL << 40, "1.000 TiB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(printAsRAM(bytes).toStdString(), text);
}

TEST(OpenFileLimit, IsRaised) {
    // Starts from a soft limit low enough that raising it must show. The guard puts the original
    // back even if the check fails.
    const auto restore = lowerLimit(RLIMIT_NOFILE, 64);
    raiseOpenFileLimit();
    EXPECT_GT(getOpenFileLimit(), 64u);
}

TEST(OpenFileLimit, FallsBackTo10240OnlyWhenThatStillRaisesIt) {
    constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
    // Each case gives the soft and hard limits, then the values to try in order. The hard limit
    // comes first if it is above the soft one. 10240 follows only if it lies strictly between
    // them: with 1024 and 10241 both are tried, with 20000 and no hard limit the fallback would
    // lower the value and is left out.
    const std::pair<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::uint64_t>> cases[] = {
        {{1024, 4096}, {4096}},
        {{1024, 10240}, {10240}},
        {{1024, 10241}, {10241, 10240}},
        {{1024, kUnlimited}, {kUnlimited, 10240}},
        {{20000, kUnlimited}, {kUnlimited}},
        {{4096, 4096}, {}},
        {{kUnlimited, kUnlimited}, {}},
    };
    for (const auto& [limits, tried] : cases) {
        EXPECT_EQ(openFileLimitsToTry(limits.first, limits.second), tried) << limits.first << ' ' << limits.second;
    }
}

TEST(ProcInfo, KnowsWhichProcessRunsWhichProgram) {
    const std::string program = ProcInfo::applicationFilePath(nullptr);
    EXPECT_EQ(program, ProcInfo::applicationDirPath(nullptr) + "/test_base");
    EXPECT_TRUE(ProcInfo::checkIfProcessIsRunning(program, ProcInfo::getCurrentProcessPID()));
    // The process exists but runs another program, so an existing pid alone isn't enough.
    EXPECT_FALSE(ProcInfo::checkIfProcessIsRunning("/bin/other", ProcInfo::getCurrentProcessPID()));
    // 1073741824 lies far above the largest pid that Linux hands out, so no process can have it.
    EXPECT_FALSE(ProcInfo::checkIfProcessIsRunning(program, 1LL << 30));
}

TEST(ProcInfo, SearchesThePathForABareName) {
    const TempDir folder;
    // Creates a folder called tool in the first place searched, which has to be passed over.
    folder.write("first/tool/not a program");
    const std::string tool = folder.write("second/tool");
    // The old value is captured when the guard is created, before PATH is changed below.
    const auto restore =
        qScopeGuard([path = ProcInfo::getenv_wrapper("PATH")] { ProcInfo::putenv_wrapper("PATH", path); });
    // The entry between the two colons is empty, and the last one has a dot and a trailing slash.
    // The result must still equal the plain path of the tool.
    ASSERT_TRUE(ProcInfo::putenv_wrapper("PATH", folder.file("first") + "::" + folder.file("./second/")));
    EXPECT_EQ(ProcInfo::resolveProgramPath("tool"), tool);
    EXPECT_EQ(ProcInfo::resolveProgramPath("missing"), "");
}

TEST(StandardPaths, PutsTheApplicationBelowTheUsersFolders) {
    // Both names are process-wide and become the last two folders of the paths below, except for
    // the generic cache, which is shared between applications.
    QCoreApplication::setOrganizationName("Velka");
    QCoreApplication::setApplicationName("Ombrix");
    const std::string home = ProcInfo::getenv_wrapper("HOME");
    const auto locate = [](auto location) { return StandardPaths::writableLocation(location).toStdString(); };
    EXPECT_EQ(locate(StandardPaths::eStandardLocationCache), home + "/.cache/Velka/Ombrix");
    EXPECT_EQ(locate(StandardPaths::eStandardLocationData), home + "/.local/share/Velka/Ombrix");
    EXPECT_EQ(locate(StandardPaths::eStandardLocationGenericCache), home + "/.cache");
}

}  // namespace
}  // namespace Ombrix
