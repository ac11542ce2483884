#pragma once

#include <string>
#include <vector>

/// Facts about this process and others. Texts are UTF-8.
namespace Ombrix::ProcInfo {

/// The executable's absolute path; empty when it cannot be found. `argv0`, which may be null, is the fall-back.
std::string applicationFilePath(const char* argv0);
/// The same up to its last slash, which is left out.
std::string applicationDirPath(const char* argv0);

/// Where a shell finds the program that it is given as `argv0`; empty when it finds none.
std::string resolveProgramPath(const std::string& argv0);

/// Empty when the variable is not set.
std::string getenv_wrapper(const char* name);
bool putenv_wrapper(const char* name, const std::string& value);

/// Appends the arguments to `utf8Args`.
void ensureCommandLineArgsUtf8(int argc, const char* const* argv, std::vector<std::string>* utf8Args);
void ensureCommandLineArgsUtf8(int argc, const wchar_t* const* argv, std::vector<std::string>* utf8Args);

long long getCurrentProcessPID();

/// Whether process `pid` runs that executable. When its executable is hidden from us, whether it is alive.
bool checkIfProcessIsRunning(const std::string& executablePath, long long pid);
/// Whether process `pid` runs a program from `folder`, as the programs of one installation do. When its executable is
/// hidden from us, whether it is alive.
bool checkIfProcessRunsFrom(const std::string& folder, long long pid);

}  // namespace Ombrix::ProcInfo
