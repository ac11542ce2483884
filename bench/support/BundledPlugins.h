#pragma once

// Pointing the plug-in search at the plug-ins bundled with the build, for the benchmarks whose nodes need them.

#include <cstdlib>
#include <filesystem>

namespace Ombrix {

/// Sets the plug-in path to the bundle folder beside the benchmark's own executable; call it before the
/// application manager loads.
inline void useBundledPlugins() {
    const std::filesystem::path bundles =
        std::filesystem::canonical("/proc/self/exe").parent_path() / "../../Plugins/OFX/Ombrix";
    setenv("OFX_PLUGIN_PATH", bundles.lexically_normal().c_str(), 1);
}

}  // namespace Ombrix
