/*
 * Refuses waits between renders that would never end. Each thread carries a stack of the engines
 * it serves, which RenderServiceScope pushes to and pops from. One graph for the whole process,
 * behind a single mutex, holds an entry from a served engine to an engine it waits for.
 * RenderWaits::add follows the entries forward from the engine to be awaited, isAwaitedByARenderOf
 * follows them backward from the served engines, and the destructor of RenderWaits takes out what
 * its object added.
 */
#include "engine/output/RenderWaits.h"

#include <algorithm>
#include <mutex>

#include "engine/base/threading/TLSHolder.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"

namespace Ombrix {

namespace {

/// The engines whose renders a thread works for, innermost last.
struct ServedRenders {
    static constexpr bool kInheritedByWorkers = true;
    bool idle() const { return engines.empty(); }

    std::vector<const RenderEngine*> engines;
};

const TLSHolder<ServedRenders>& servedRenders() {
    static const TLSHolder<ServedRenders> holder;
    return holder;
}

// Gives a copy, empty when the thread has no data yet; merely asking creates none.
std::vector<const RenderEngine*> servedByThisThread() {
    const std::shared_ptr<ServedRenders> served = servedRenders().getTLSData();
    return served ? served->engines : std::vector<const RenderEngine*>();
}

/// Which engine's renders wait for which, one entry for each wait of a thread.
struct WaitGraph {
    std::mutex mutex;
    std::multimap<const RenderEngine*, const RenderEngine*> waits;
};

WaitGraph& waitGraph() {
    static WaitGraph graph;
    return graph;
}

}  // namespace

RenderServiceScope::RenderServiceScope(const RenderEngine& engine) {
    servedRenders().getOrCreateTLSData()->engines.push_back(&engine);
}

RenderServiceScope::~RenderServiceScope() {
    // The thread's data may have been dropped meanwhile, with the mark.
    if (const std::shared_ptr<ServedRenders> served = servedRenders().getTLSData(); served && !served->engines.empty())
        served->engines.pop_back();
}

namespace {

bool rendersFor(const OutputEffectInstancePtr& output, const AppInstance& app) {
    return output && output->getApp().get() == &app;
}

}  // namespace

// Every level of the stack counts, not just the innermost engine.
bool isWorkingForARenderOf(const AppInstance& app) {
    const std::vector<const RenderEngine*> served = servedByThisThread();
    return std::any_of(served.begin(), served.end(),
                       [&](const RenderEngine* engine) { return rendersFor(engine->getOutput(), app); });
}

// If this thread serves A, B waits for A and C waits for B, the walk finds B and C, and their
// outputs are compared with `app`.
bool isAwaitedByARenderOf(const AppInstance& app) {
    const std::vector<const RenderEngine*> served = servedByThisThread();
    if (served.empty()) return false;
    std::vector<OutputEffectInstancePtr> waiters;
    {
        WaitGraph& graph = waitGraph();
        const std::lock_guard lock(graph.mutex);
        // The map is keyed by the waiter, so the search for who waits on an engine scans all of
        // it.
        const auto waitersOf = [&](const RenderEngine* waited) {
            std::vector<const RenderEngine*> engines;
            for (const auto& [waiter, other] : graph.waits) {
                if (other == waited) engines.push_back(waiter);
            }
            return engines;
        };
        // A waiting engine is alive: its thread is inside the wait.
        for (const RenderEngine* engine : reachableFrom<const RenderEngine*>(served, waitersOf)) {
            // The output pointers are collected under the lock, while the waits cannot end; they
            // keep the outputs alive for the comparison after it.
            if (std::find(served.begin(), served.end(), engine) == served.end()) waiters.push_back(engine->getOutput());
        }
    }
    return std::any_of(waiters.begin(), waiters.end(),
                       [&](const OutputEffectInstancePtr& output) { return rendersFor(output, app); });
}

// Multimap iterators survive other insertions and removals, so each one erases exactly its own
// entry, even where another thread waits for the same pair.
RenderWaits::~RenderWaits() {
    WaitGraph& graph = waitGraph();
    const std::lock_guard lock(graph.mutex);
    for (const Waits::iterator& wait : _added) graph.waits.erase(wait);
}

RenderWaits::VerdictEnum RenderWaits::add(const RenderEngine& engine) {
    const std::vector<const RenderEngine*> served = servedByThisThread();
    // Without a served engine there is no waiter to enter in the graph, and so no cycle to close.
    if (served.empty()) return eVerdictAdded;
    const auto isServed = [&](const RenderEngine* e) {
        return std::find(served.begin(), served.end(), e) != served.end();
    };
    if (isServed(&engine)) return eVerdictOwnRender;

    WaitGraph& graph = waitGraph();
    // The look and the new waits under one lock, so that of two threads that would close a cycle one is refused.
    const std::lock_guard lock(graph.mutex);
    const auto waitedFor = [&](const RenderEngine* waiter) {
        std::vector<const RenderEngine*> engines;
        const auto [first, last] = graph.waits.equal_range(waiter);
        for (auto wait = first; wait != last; ++wait) engines.push_back(wait->second);
        return engines;
    };
    // If this thread serves A and asks for B while B waits for C and C for A, the walk from B
    // reaches A: a cycle.
    const std::vector<const RenderEngine*> reached = reachableFrom<const RenderEngine*>({&engine}, waitedFor);
    if (std::any_of(reached.begin(), reached.end(), isServed)) return eVerdictCycle;
    // Outer renders are held up as well: serving A and, nested in it, B, a wait for C enters both
    // A to C and B to C.
    for (const RenderEngine* waiter : served) _added.push_back(graph.waits.emplace(waiter, &engine));
    return eVerdictAdded;
}

}  // namespace Ombrix
