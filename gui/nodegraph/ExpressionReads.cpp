#include "gui/nodegraph/ExpressionReads.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>

#include "engine/knobs/core/KnobI.h"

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

/// Walks the names of the text that are read from the graph the expression is evaluated in, alone or after
/// "thisGroup.", skipping strings, comments, numbers and the attributes of anything else. `visit` gets the text
/// written so far, where its "thisGroup." begins (`npos` without one), the name and the text after it with the
/// position that follows the name; it answers whether it wrote the name itself, moving the position past what it
/// read.
std::string rewriteNames(const std::string& text,
                         const std::function<bool(std::string& out, std::size_t group, const std::string& name,
                                                  std::size_t* next)>& visit) {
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
            // An attribute of anything but the expression's group is no node of its graph.
            const std::size_t end = dot == 0 ? std::string::npos : out.find_last_not_of(" \t", dot - 1);
            const std::size_t owner = end == std::string::npos ? end : wordBefore(out, end + 1);
            const bool ofGroup = owner != std::string::npos && out.compare(owner, end + 1 - owner, "thisGroup") == 0 &&
                                 (owner == 0 || out.find_last_not_of(" \t", owner - 1) == std::string::npos ||
                                  out[out.find_last_not_of(" \t", owner - 1)] != '.');
            if (!ofGroup) {
                out += word;
                continue;
            }
            group = owner;
        }
        if (!visit(out, group, word, &i)) out += word;
    }
    return out;
}

}  // namespace

std::string readingThrough(const std::string& text, const std::set<std::string>& names, const std::string& path,
                           bool dropGroup) {
    return rewriteNames(text, [&](std::string& out, std::size_t group, const std::string& name, std::size_t*) {
        if (!names.count(name)) return false;
        if (dropGroup && group != std::string::npos) out.erase(group);
        out += path + '.' + name;
        return true;
    });
}

std::string readingOutOf(const std::string& text, const std::string& group,
                         const std::map<std::string, std::string>& renamed) {
    return rewriteNames(text, [&](std::string& out, std::size_t, const std::string& name, std::size_t* next) {
        if (name != group) return false;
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

void setOutsideReads(const std::list<OutsideRead>& reads, bool moved) {
    for (const OutsideRead& read : reads) {
        const KnobIPtr knob = read.knob.lock();
        if (!knob || knob->getExpression(read.dimension) != (moved ? read.before : read.after)) continue;
        try {
            knob->setExpression(read.dimension, moved ? read.after : read.before, read.hasRetVariable, false);
        } catch (const std::exception&) {
            // The parameter keeps the expression it has, which its warning tells of.
        }
    }
}

}  // namespace Ombrix
