#include "gui/nodegraph/ExpressionReads.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

bool isWordCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 128;
}

/// Where the name that ends `out` begins when it is a whole word, `npos` otherwise.
std::size_t wordBefore(const std::string& out, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && isWordCharacter(out[start - 1])) --start;
    return start == end ? std::string::npos : start;
}

/// Where the graph that `out` names at its end, up to `end`, begins: "thisGroup", or one of `graphPaths` written
/// whole ("app1.Group2"); `npos` when it names neither.
std::size_t graphNamedBefore(const std::string& out, std::size_t end, const std::vector<std::string>& graphPaths) {
    const auto startsName = [&](std::size_t at) {
        if (at == 0) return true;
        const std::size_t before = out.find_last_not_of(" \t", at - 1);
        return before == std::string::npos || (out[before] != '.' && !isWordCharacter(out[at - 1]));
    };
    const std::size_t owner = wordBefore(out, end);
    if (owner != std::string::npos && out.compare(owner, end - owner, "thisGroup") == 0 && startsName(owner)) {
        return owner;
    }
    for (const std::string& path : graphPaths) {
        if (path.empty() || path.size() > end) continue;
        const std::size_t at = end - path.size();
        if (out.compare(at, path.size(), path) == 0 && startsName(at)) return at;
    }
    return std::string::npos;
}

/// Walks the names of the text that are read from the graph the expression is evaluated in, alone, after
/// "thisGroup." or after the graph's own full name (one of `graphPaths`), skipping strings, comments, numbers and the
/// attributes of anything else. `visit` gets the text written so far, where the name of its graph begins (`npos`
/// without one), the name and the text after it with the position that follows the name; it answers whether it
/// wrote the name itself, moving the position past what it read.
std::string rewriteNames(
    const std::string& text, const std::vector<std::string>& graphPaths,
    const std::function<bool(std::string& out, std::size_t group, const std::string& name, std::size_t* next)>& visit) {
    std::string out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const std::size_t start = i++;
            while (i < n && text[i] != c) i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, n);
            out.append(text, start, i - start);
            continue;
        }
        if (c == '#') {
            const std::size_t end = std::min(text.find('\n', i), n);
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        if (!isWordCharacter(c)) {
            out += c;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && isWordCharacter(text[i])) ++i;
        const std::string word = text.substr(start, i - start);
        if (std::isdigit(static_cast<unsigned char>(word.front()))) {
            out += word;
            continue;
        }
        std::size_t group = std::string::npos;
        const std::size_t dot = out.find_last_not_of(" \t");
        if (dot != std::string::npos && out[dot] == '.') {
            // An attribute of anything but the expression's graph is no node of that graph.
            const std::size_t end = dot == 0 ? std::string::npos : out.find_last_not_of(" \t", dot - 1);
            group = end == std::string::npos ? end : graphNamedBefore(out, end + 1, graphPaths);
            if (group == std::string::npos) {
                out += word;
                continue;
            }
        }
        if (!visit(out, group, word, &i)) out += word;
    }
    return out;
}

}  // namespace

std::string readingThrough(const std::string& text, const std::set<std::string>& names, const std::string& path,
                           bool dropGroup, const std::vector<std::string>& graphPaths) {
    return rewriteNames(text, graphPaths,
                        [&](std::string& out, std::size_t group, const std::string& name, std::size_t*) {
                            if (!names.count(name)) return false;
                            if (dropGroup && group != std::string::npos) out.erase(group);
                            out += path + '.' + name;
                            return true;
                        });
}

std::string readingByFullNameThrough(const std::string& text, const std::set<std::string>& names,
                                     const std::string& group, const std::vector<std::string>& graphPaths) {
    return rewriteNames(text, graphPaths, [&](std::string& out, std::size_t at, const std::string& name, std::size_t*) {
        if (at == std::string::npos || out.compare(at, 9, "thisGroup") == 0 || !names.count(name)) return false;
        out += group + '.' + name;
        return true;
    });
}

std::string readingOutOf(const std::string& text, const std::string& group,
                         const std::map<std::string, std::string>& renamed, const std::vector<std::string>& graphPaths,
                         bool onlyByFullName) {
    return rewriteNames(text, graphPaths,
                        [&](std::string& out, std::size_t at, const std::string& name, std::size_t* next) {
                            if (name != group) return false;
                            if (onlyByFullName && (at == std::string::npos || out.compare(at, 9, "thisGroup") == 0))
                                return false;
                            // The group's node that follows it, past the dot.
                            std::size_t i = text.find_first_not_of(" \t", *next);
                            if (i == std::string::npos || text[i] != '.') return false;
                            i = text.find_first_not_of(" \t", i + 1);
                            if (i == std::string::npos || !isWordCharacter(text[i])) return false;
                            std::size_t end = i;
                            while (end < text.size() && isWordCharacter(text[end])) ++end;
                            const auto node = renamed.find(text.substr(i, end - i));
                            if (node == renamed.end()) return false;
                            out += node->second;
                            *next = end;
                            return true;
                        });
}

std::vector<std::string> graphPathsOf(const NodeCollection& graph) {
    std::vector<std::string> apps{"app"};
    if (const AppInstancePtr app = graph.getApplication()) {
        const std::string own = app->getAppIDString();
        if (!own.empty() && own != apps.front()) apps.push_back(own);
    }
    const auto* group = dynamic_cast<const NodeGroup*>(&graph);
    const NodePtr node = group ? group->getNode() : nullptr;
    if (group && !node) return {};
    const std::string inside = node ? '.' + node->getFullyQualifiedName() : std::string();
    for (std::string& app : apps) app += inside;
    return apps;
}

namespace {

/// The name of `node` now, or `recorded` when it is gone.
std::string nameNow(const NodeWPtr& node, const std::string& recorded) {
    const NodePtr alive = node.lock();
    return alive ? alive->getScriptName() : recorded;
}

}  // namespace

std::vector<std::string> ReadNames::graphPathsNow() const {
    const NodeCollectionPtr alive = graph.lock();
    std::vector<std::string> now = alive ? graphPathsOf(*alive) : graphPaths;
    return now.size() == graphPaths.size() ? now : graphPaths;
}

std::string ReadNames::pathsNow(const std::string& text, const std::vector<std::string>& now) const {
    if (now == graphPaths) return text;
    return rewriteNames(text, graphPaths, [&](std::string& out, std::size_t at, const std::string&, std::size_t*) {
        if (at == std::string::npos || out.compare(at, 9, "thisGroup") == 0) return false;
        for (std::size_t k = 0; k < graphPaths.size(); ++k) {
            if (out.compare(at, graphPaths[k].size(), graphPaths[k]) != 0) continue;
            out.replace(at, graphPaths[k].size(), now[k]);
            break;
        }
        return false;
    });
}

std::string ReadNames::siblingsNow(const std::string& text) const {
    const std::vector<std::string> paths = graphPathsNow();
    const auto visit = [&](std::string& out, std::size_t, const std::string& name, std::size_t*) {
        const auto found = siblings.find(name);
        if (found == siblings.end()) return false;
        out += nameNow(found->second, name);
        return true;
    };
    return rewriteNames(pathsNow(text, paths), paths, visit);
}

std::string ReadNames::groupsNow(const std::string& text) const {
    const std::vector<std::string> paths = graphPathsNow();
    std::string now = pathsNow(text, paths);
    for (const Group& group : groups) {
        const std::string groupName = nameNow(group.node, group.name);
        // Only what was renamed is written again: the rest of the text stays as it is written.
        std::map<std::string, std::string> renamed;
        for (const auto& [name, member] : group.members) {
            const std::string memberName = nameNow(member, name);
            if (groupName != group.name || memberName != name) renamed[name] = groupName + '.' + memberName;
        }
        if (!renamed.empty()) now = readingOutOf(now, group.name, renamed, paths);
    }
    return now;
}

void setOutsideReads(const std::list<OutsideRead>& reads, bool moved, const ReadNames& names, bool intoGroup) {
    // The side of the move that the expression stands on now reads the group's nodes through it, or the others.
    const bool fromGroups = moved != intoGroup;
    const auto now = [&](const std::string& text, bool throughGroups) {
        return throughGroups ? names.groupsNow(text) : names.siblingsNow(text);
    };
    for (const OutsideRead& read : reads) {
        const KnobIPtr knob = read.knob.lock();
        if (!knob || knob->getExpression(read.dimension) != now(moved ? read.before : read.after, fromGroups)) {
            continue;
        }
        try {
            knob->setExpression(read.dimension, now(moved ? read.after : read.before, !fromGroups), read.hasRetVariable,
                                false);
        } catch (const std::exception&) {
            // The parameter keeps the expression it has, which its warning tells of.
        }
    }
}

}  // namespace Ombrix
