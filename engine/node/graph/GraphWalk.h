#pragma once

// The walks over a graph. They keep a hashed visited set and their own stack, so they cost linear time on
// stacked diamonds and cannot overflow on long chains. A vertex is any hashable value, usually a NodePtr;
// `successors(vertex)` returns a container of vertices. Vertices that convert to false (null pointers) are skipped.

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Ombrix {

/// Calls `visit(vertex)` once for each vertex reachable from `roots`, depth first, a vertex before those it leads to.
/// `visit` returns the vertices to go on with; none ends that path.
/// With `visited` given, the vertices already in it are left out, with what lies only below them, and every vertex
/// visited is added to it: several walks over one graph then visit each vertex once between them.
template <typename Vertex, typename Visit>
void walkDepthFirst(const std::vector<Vertex>& roots, Visit&& visit, std::unordered_set<Vertex>& visited) {
    std::vector<Vertex> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const Vertex vertex = std::move(pending.back());
        pending.pop_back();
        if (vertex && visited.insert(vertex).second) {
            const auto& next = visit(vertex);
            pending.insert(pending.end(), std::rbegin(next), std::rend(next));
        }
    }
}

template <typename Vertex, typename Visit>
void walkDepthFirst(const std::vector<Vertex>& roots, Visit&& visit) {
    std::unordered_set<Vertex> visited;
    walkDepthFirst(roots, std::forward<Visit>(visit), visited);
}

/// The vertices reachable from `roots`, the roots included, in the order of walkDepthFirst().
template <typename Vertex, typename Successors>
std::vector<Vertex> reachableFrom(const std::vector<Vertex>& roots, Successors&& successors) {
    std::vector<Vertex> reached;
    walkDepthFirst(roots, [&](const Vertex& vertex) {
        reached.push_back(vertex);
        return successors(vertex);
    });
    return reached;
}

/// The vertices reachable from `roots`, each once and after all those it leads to. With a node's inputs as
/// successors, every node comes after its inputs.
template <typename Vertex, typename Successors>
std::vector<Vertex> postOrder(const std::vector<Vertex>& roots, Successors&& successors) {
    struct Step {
        Vertex vertex;
        bool expanded;
    };
    std::vector<Step> pending;
    const auto push = [&pending](const auto& vertices) {
        for (auto it = std::rbegin(vertices); it != std::rend(vertices); ++it) {
            pending.push_back({*it, false});
        }
    };

    std::vector<Vertex> order;
    std::unordered_set<Vertex> visited;
    push(roots);
    while (!pending.empty()) {
        Step step = std::move(pending.back());
        pending.pop_back();
        if (step.expanded) {
            order.push_back(std::move(step.vertex));
        } else if (step.vertex && visited.insert(step.vertex).second) {
            pending.push_back({step.vertex, true});
            push(successors(step.vertex));
        }
    }
    return order;
}

/// The vertices reachable from `roots`, each once and before all those it leads to. With a node's outputs as
/// successors, every node comes after its affected inputs.
template <typename Vertex, typename Successors>
std::vector<Vertex> dependencyOrder(const std::vector<Vertex>& roots, Successors&& successors) {
    std::vector<Vertex> order = postOrder(roots, std::forward<Successors>(successors));
    std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace Ombrix
