// Part of every program of the address build. With GCC the undefined-behaviour checks come as a runtime of their
// own beside the address sanitizer's, and each runtime keeps its own report file. The undefined-behaviour runtime
// sets its file from UBSAN_OPTIONS only when it runs alone; beside the address sanitizer the call that would do so
// binds to the address sanitizer's function of the same name, and its reports go to standard error whatever
// log_path says. So the program hands the path to the undefined-behaviour runtime's own function, as it starts.

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// The value of `log_path` in a runtime's option string, "" when there is none. The last one counts, as for the
/// runtime.
std::string logPath(const char* options) {
    std::string path;
    for (const char* at = options; at && *at;) {
        const char* end = std::strchr(at, ':');
        const std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        constexpr const char kName[] = "log_path=";
        if (length >= sizeof kName - 1 && std::strncmp(at, kName, sizeof kName - 1) == 0) {
            path.assign(at + sizeof kName - 1, length - (sizeof kName - 1));
        }
        at = end ? end + 1 : nullptr;
    }
    return path;
}

// Before the static initialisers of the program, which may reach a check too.
__attribute__((constructor(101))) void sendUndefinedBehaviourReportsToTheirLogPath() {
    const std::string path = logPath(std::getenv("UBSAN_OPTIONS"));
    if (path.empty()) return;
    // The undefined-behaviour runtime among the loaded libraries.
    std::string runtimeFile;
    dl_iterate_phdr(
        [](dl_phdr_info* library, std::size_t, void* found) {
            const char* name = library->dlpi_name;
            if (!name || !std::strstr(name, "/libubsan.so")) return 0;
            *static_cast<std::string*>(found) = name;
            return 1;
        },
        &runtimeFile);
    if (runtimeFile.empty()) return;
    void* runtime = dlopen(runtimeFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!runtime) return;
    using SetReportPath = void (*)(const char*);
    if (auto set = reinterpret_cast<SetReportPath>(dlsym(runtime, "__sanitizer_set_report_path"))) set(path.c_str());
    dlclose(runtime);
}

}  // namespace
