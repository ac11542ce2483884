/*
 * Gives the paths of the test bundles and passes a script to the probe library while a ProbeScript
 * lives.
 */
#include "tests/probe/Probe.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Ombrix::Test {

std::string probeFolder() {
    return PROBE_FOLDER;
}

std::string probeBinary() {
    return PROBE_FOLDER "/Probe.ofx.bundle/Contents/Linux-x86-64/Probe.ofx";
}

std::string faultyFolder() {
    return FAULTY_FOLDER;
}

ProbeScript::ProbeScript(Script script)
    : _script(std::move(script)), _library(dlopen(probeBinary().c_str(), RTLD_NOW)) {
    if (!_library) throw std::runtime_error(dlerror());
    // dlopen of a library already loaded gives that same copy, so the script also reaches a host
    // that uses this file.
    _setScript = reinterpret_cast<decltype(_setScript)>(dlsym(_library, "OfxProbeSetScript"));
    // A lambda without captures converts to a plain function pointer; the script travels as
    // `data`.
    _setScript([](void* script, const Probe::Call& call) { return (*static_cast<Script*>(script))(call); }, &_script);
}

ProbeScript::~ProbeScript() {
    // Cleared first, since `_script` is about to be destroyed.
    _setScript(nullptr, nullptr);
    dlclose(_library);
}

}  // namespace Ombrix::Test
