/*
 * Collects the plug-ins of the bundle in one list and serves them to the host by index.
 */
#include "tests/probe/bundle/Registry.h"

#include <vector>

namespace {

std::vector<OfxPlugin>& plugins() {
    // Built on first use, so static initialisers in other sources can call addPlugin in any order.
    static std::vector<OfxPlugin> list;
    return list;
}

}  // namespace

void Probe::addPlugin(const OfxPlugin& plugin) {
    plugins().push_back(plugin);
}

int OfxGetNumberOfPlugins() {
    return static_cast<int>(plugins().size());
}

OfxPlugin* OfxGetPlugin(int nth) {
    // The pointer holds only until another plug-in is added, which may move the list.
    return &plugins()[nth];
}
