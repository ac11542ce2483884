/*
 * Finds out what this and other processes run by reading their entries under /proc, and wraps
 * access to the environment and the command line. The link to a process's executable is the first
 * source. When it cannot be read, this program's own path is worked out from argv0 and PATH, and
 * the checks on other processes settle for the state that the kernel reports.
 */
#include "engine/base/system/ProcInfo.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "engine/base/text/StrUtils.h"

namespace Ombrix::ProcInfo {
namespace {

namespace fs = std::filesystem;

/// Empty when it cannot be read.
std::string executableOf(const std::string& process) {
    // The kernel appends this once the file has been replaced, as by an upgrade.
    constexpr std::string_view kDeleted = " (deleted)";
    std::error_code unreadable;
    std::string path = fs::read_symlink("/proc/" + process + "/exe", unreadable);
    // A program replaced while it runs reads as "/opt/app (deleted)"; cut back to "/opt/app", it
    // still matches the path that callers compare with.
    if (StrUtils::endsWith(path, kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

bool isAlive(const std::string& process) {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "State: S (sleeping)". Z marks a zombie and X a dead process, which
        // may still have an entry but no longer run.
        if (StrUtils::startsWith(line, "State:")) return line.find_first_of("ZX") == std::string::npos;
    }
    return false;
}

std::string cleanAbsolutePath(const fs::path& path) {
    std::error_code noCurrentDirectory;
    return StrUtils::cleanPath(fs::absolute(path, noCurrentDirectory));
}

}  // namespace

std::string applicationFilePath(const char* argv0) {
    // Read once and kept, whereas the fall-back on argv0 is resolved again at each call.
    static const std::string executable = executableOf("self");
    return executable.empty() ? resolveProgramPath(argv0 ? argv0 : "") : executable;
}

std::string applicationDirPath(const char* argv0) {
    const std::string path = applicationFilePath(argv0);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string resolveProgramPath(const std::string& argv0) {
    // A name with a slash is taken relative to the current directory, without a search or a test
    // that the file exists.
    if (argv0.find('/') != std::string::npos) return cleanAbsolutePath(argv0);
    for (const std::string& folder : StrUtils::split(getenv_wrapper("PATH"), ':')) {
        const fs::path candidate = fs::path(folder) / argv0;
        std::error_code missing;
        const fs::file_status status = fs::status(candidate, missing);
        // Passing over directories also covers an empty argv0, for which the candidate is the
        // searched folder itself.
        if (fs::exists(status) && !fs::is_directory(status)) return cleanAbsolutePath(candidate);
    }
    return {};
}

std::string getenv_wrapper(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool putenv_wrapper(const char* name, const std::string& value) {
    // setenv copies the text, so `value` need not outlive the call; the 1 lets it replace an
    // existing variable.
    return ::setenv(name, value.c_str(), 1) == 0;
}

void ensureCommandLineArgsUtf8(int argc, const char* const* argv, std::vector<std::string>* utf8Args) {
    for (int i = 0; i < argc; ++i) utf8Args->emplace_back(argv[i]);
}

void ensureCommandLineArgsUtf8(int argc, const wchar_t* const* argv, std::vector<std::string>* utf8Args) {
    for (int i = 0; i < argc; ++i) utf8Args->push_back(StrUtils::utf16_to_utf8(argv[i]));
}

long long getCurrentProcessPID() {
    return ::getpid();
}

bool checkIfProcessIsRunning(const std::string& executablePath, long long pid) {
    const std::string process = std::to_string(pid);
    const std::string executable = executableOf(process);
    // Comparing paths tells the expected program from another one that has since been given the
    // same process number.
    return executable.empty() ? isAlive(process) : executable == executablePath;
}

bool checkIfProcessRunsFrom(const std::string& folder, long long pid) {
    const std::string process = std::to_string(pid);
    const std::string executable = executableOf(process);
    if (executable.empty()) return isAlive(process);
    const std::size_t slash = executable.rfind('/');
    // The folder must match exactly: "/opt/app/bin/tool" runs from "/opt/app/bin", but not from
    // "/opt/app" or "/opt/app/bin/".
    return slash != std::string::npos && executable.compare(0, slash, folder) == 0 && folder.size() == slash;
}

}  // namespace Ombrix::ProcInfo
