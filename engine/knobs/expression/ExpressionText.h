#pragma once

// What can be learnt from the text of an expression without running it.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Ombrix {

/// Replaces each whole identifier that `names` maps, in one pass: a replacement is never replaced again.
std::string replaceIdentifiers(const std::string& text, const std::map<std::string, std::string>& names);

/// Replaces, in one pass, the names of nodes that sit side by side in one group and took new names together: a name
/// standing alone or read from `thisGroup`, and from `app` when that group is the project's top (`atTopLevel`). A
/// name read from another object, as `Group1.Blur1`, or from `app` inside a group, is that of a node elsewhere and
/// stays.
std::string replaceSiblingNodeNames(const std::string& text, const std::map<std::string, std::string>& names,
                                    bool atTopLevel = true);

/// Replaces the name of one node where the text reads that node: where `oldName` stands alone or is read from an
/// object for which `isItsGroup` answers true, given the object's text ("" for a name standing alone).
std::string replaceNodeName(const std::string& text, const std::string& oldName, const std::string& newName,
                            const std::function<bool(std::string_view object)>& isItsGroup);

/// Every identifier of the text, those in strings and comments included.
std::set<std::string> identifiersOf(const std::string& text);

/// Whether `name` can stand in Python source as a variable or an attribute; a keyword cannot.
bool isUsableIdentifier(const std::string& name);

/// A call that reads a parameter, if its object turns out to be one.
struct AccessorCall {
    std::string object;     ///< the source of the object that the method is called on
    std::string dimension;  ///< the source of the dimension that it reads; "-1" when it names none
};

/// The calls of get, getValue, getValueAtTime, getDerivativeAtTime and getIntegrateFromTimeToTime, in text order.
/// What is not a well-formed method call is skipped.
std::vector<AccessorCall> findAccessorCalls(const std::string& text);

}  // namespace Ombrix
