#pragma once

#include <set>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Ombrix {

/// Carries one change to everything that depends on it. All cached results are dropped before any listener is told,
/// so that no handler reads a stale value, and each dimension is told once, whatever cycles or diamonds there are.
class ListenerRefresh {
public:
    static void run(KnobI& source, std::set<int> dimensions, ViewSpec view, ValueChangedReasonEnum reason);

    /// Copies a master's dimension into its slave without starting a refresh: the master's own reaches everybody.
    static void copyFromMaster(KnobI& slave, int dimension, KnobI& master, int masterDimension);

private:
    struct Step {
        KnobIPtr listener;
        KnobIPtr master;
        std::vector<std::pair<int, int>> links;  ///< (listener's, master's) dimensions to copy
        std::set<int> dimensions;                ///< those of the listener to report
    };

    void planListenersOf(const KnobIPtr& master, const std::set<int>& dimensions);

    std::vector<Step> _steps;
    std::set<std::pair<const KnobI*, int>> _reached;
};

}  // namespace Ombrix
