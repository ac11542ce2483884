#pragma once

#include <string>
#include <utility>

namespace Ombrix {

/// One entry of a menu.
struct ChoiceOption {
    ChoiceOption() = default;
    explicit ChoiceOption(std::string id) : id(std::move(id)) {}
    ChoiceOption(std::string id, std::string label, std::string tooltip = {})
        : id(std::move(id)), label(std::move(label)), tooltip(std::move(tooltip)) {}

    std::string id;     ///< What projects and scripts store.
    std::string label;  ///< What the menu shows; a parameter replaces an empty one by the id.
    std::string tooltip;
};

}  // namespace Ombrix
