#pragma once

#include <functional>
#include <string>

#include "tests/probe/bundle/ProbeApi.h"

/// Real OpenFX bundles for tests. Put `probeFolder()` on the search path (OFX_PLUGIN_PATH) to get:
/// - "ombrix.probe.Gain", a float filter that multiplies by its parameter "gain";
/// - "ombrix.probe.Scripted", which does whatever a ProbeScript says, and is otherwise a bare filter.
/// To add a plug-in, add a source like bundle/Gain.cpp.
namespace Ombrix::Test {

inline constexpr char kProbeGainId[] = "ombrix.probe.Gain";
inline constexpr char kProbeScriptedId[] = "ombrix.probe.Scripted";

std::string probeFolder();
std::string probeBinary();

/// Holds "ombrix.faulty.Sound" among plug-ins that each fail to load in their own way.
std::string faultyFolder();

/// While it lives, every action of "ombrix.probe.Scripted" goes to `script`, on the thread of the action.
/// kOfxStatReplyDefault to a describe action leaves that description to the bare filter.
class ProbeScript {
public:
    using Script = std::function<OfxStatus(const Probe::Call&)>;

    explicit ProbeScript(Script script);
    ~ProbeScript();
    ProbeScript(const ProbeScript&) = delete;
    ProbeScript& operator=(const ProbeScript&) = delete;

private:
    Script _script;
    void* _library;
    decltype(&OfxProbeSetScript) _setScript;
};

}  // namespace Ombrix::Test
